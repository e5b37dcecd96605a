// Program files that cannot be read whole (a line longer than the console reads, a line holding a NUL
// byte, a file whose read fails) are refused by every statement that reads a program: `load`,
// `loadsub`, the program named on the command line and the edit cycle. Each names the file and the
// line, and leaves the workspace as it was, so that no `run` after it runs a program with a line
// missing. A line read whole that cannot be stored as its statement is kept as it is written instead,
// and stops the run when reached.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/scratch.h"
#include "support/text_find.h"

using console_harness::in_folder;
using console_harness::RunOptions;
using console_harness::run_piped;

namespace {

// The earlier program: what the workspace holds before the failed load, and what its run prints.
const char kEarlier[] = "10 x = 7\n30 print \"x is \"; x\n";
const char kEarlierListed[] = "   10\tx = 7\n   30\tprint \"x is \"; x\n";
const char kEarlierRun[] = "x is 7\n";

struct BadFile {
    const char *name;
    std::string text;    // written into the test's folder; empty: `path` names a file of the system
    std::string path;
    std::string said;    // what the refusal says after "Cannot load '<path>': "
    std::string before;  // what comes before the refusal, when anything
};

// Line 20 of a program file that sets x to 42, `length` characters long (4091 to 4093): within what the
// console reads, yet listed longer even as written ("   20\t" is wider than the file's "20 ").
std::string line_listed_longer_as_written(size_t length)
{
    std::string line = length % 2 == 0 ? "20 x=00" : "20 x=0";
    while (line.size() + 3 < length)
        line += "+0";
    return line + "+42";
}

std::vector<BadFile> bad_files(const scratch::Dir &dir)
{
    // Each holds the program that prints "x is 42": line 20 sets it.
    std::string long_line = "20 x = 42";
    while (long_line.size() <= 4100)
        long_line += " + 0";
    return {
        // One rule for every line the file holds: stored (as written when its statement lists too long),
        // or the load refused. Before, this line was dropped and the rest ran ("x is 1").
        {"a line that lists too long even as written",
         "10 x = 1\n" + line_listed_longer_as_written(4093) + "\n30 print \"x is \"; x\n", dir / "listed.bas",
         "its line 2 would be listed 4096 characters long even as written, more than 4093; the workspace is left as "
         "it was.\n",
         ""},
        {"a line too long", "10 x = 1\n" + long_line + "\n30 print \"x is \"; x\n", dir / "long.bas",
         "its line 2 is longer than 4093 characters; the workspace is left as it was.\n", "\nInput line too long!\n"},
        {"a NUL byte", std::string("10 x = 1\n20 x = 4") + '\0' + "2\n30 print \"x is \"; x\n", dir / "nul.bas",
         "its line 2 holds a NUL byte at character 9; the workspace is left as it was.\n", ""},
        {"a read that fails", "", "/proc/self/mem",
         "its line 1 cannot be read (Input/output error); the workspace is left as it was.\n", ""},
    };
}

}  // namespace

// load and loadsub: the refusal names the file and its line; list shows the earlier program whole and
// run runs it, never the file's program less its line.
TEST(FailedLoads, ALoadThatCannotReadTheWholeFileLeavesTheWorkspaceAsItWas)
{
    scratch::Dir dir;
    scratch::write_file(dir / "main.bas", kEarlier);
    for (const BadFile &f : bad_files(dir)) {
        if (!f.text.empty())
            scratch::write_file(f.path, f.text);
        const struct {
            const char *reader;
            std::string first;  // the earlier program, typed or loaded
            std::string read;
        } readers[] = {
            {"load", kEarlier, "load \"" + f.path + "\"\n"},
            {"loadsub", "load \"main.bas\"\n", "loadsub \"" + f.path + "\"\n"},
        };
        for (const auto &r : readers) {
            SCOPED_TRACE(std::string(f.name) + ", " + r.reader);
            const auto out =
                run_piped({}, r.first + "print \"<<\"\n" + r.read + "list 1-99999\nrun\n", in_folder(dir.path()));
            const std::string after = out.out.substr(out.out.find("<<\n") + 3);
            EXPECT_EQ(after, f.before + r.read + "Error: Cannot load '" + f.path + "': " + f.said + kEarlierListed +
                                 kEarlierRun)
                << out.out;
        }
    }
}

// The program named on the command line: refused, the session reads no typed line (the load failed and
// the input is no terminal), so nothing runs; at the terminal the session goes on with nothing loaded.
TEST(FailedLoads, AProgramFileThatCannotBeReadWholeIsNotRun)
{
    scratch::Dir dir;
    for (const BadFile &f : bad_files(dir)) {
        SCOPED_TRACE(f.name);
        if (!f.text.empty())
            scratch::write_file(f.path, f.text);
        const auto out = run_piped({f.path}, "list\nrun\nprint \"read on\"\n", in_folder(dir.path()));
        EXPECT_TRUE(has(out.out, f.before + "\nError: Cannot load '" + f.path + "': " + f.said)) << out.out;
        EXPECT_FALSE(has(out.out, "x is")) << out.out;
        EXPECT_FALSE(has(out.out, "read on")) << out.out;
    }
}

namespace {

// An edit whose editor leaves the text of `text_file`, typed after the earlier program, then `after`:
// what the console said and the files left in `tmp` (the edit's temporary folder).
struct Edited {
    console_harness::RunResult run;
    std::vector<std::filesystem::path> kept;
};

Edited edit_to(const scratch::Dir &dir, const scratch::Dir &tmp, const std::string &text_file, const std::string &after)
{
    const std::string editor = dir / "editor.sh";
    scratch::write_file(editor, "#!/bin/sh\ncat '" + text_file + "' > \"$1\"\n");
    chmod(editor.c_str(), 0755);
    RunOptions options = in_folder(dir.path());
    options.env = {{"VISUAL", ""}, {"EDITOR", editor}, {"TMPDIR", tmp.path()}};
    Edited e{run_piped({}, std::string(kEarlier) + "edit\n" + after, options), {}};
    for (const auto &entry : std::filesystem::directory_iterator(tmp.path()))
        e.kept.push_back(entry.path());
    return e;
}

}  // namespace

// The edit cycle: an editor that leaves a text the console cannot read whole. The workspace stays as
// it was before the edit, and the edited text is kept where the console says, not lost.
TEST(FailedLoads, AnEditThatCannotBeReadWholeKeepsTheWorkspaceAndTheEditedText)
{
    scratch::Dir dir;
    scratch::Dir tmp;
    for (const BadFile &f : bad_files(dir)) {
        if (f.text.empty())
            continue;
        SCOPED_TRACE(f.name);
        scratch::write_file(f.path, f.text);
        const Edited e = edit_to(dir, tmp, f.path, "list 1-99999\nrun\n");
        const auto &out = e.run;
        const auto &kept = e.kept;
        ASSERT_EQ(kept.size(), 1u) << out.out;
        EXPECT_EQ(scratch::read_file(kept[0].string()), f.text);
        EXPECT_EQ(out.out, f.before + "edit\nError: Cannot load '" + kept[0].string() + "': " + f.said +
                               "Error: The edited text is kept in '" + kept[0].string() + "'.\n" + kEarlierListed +
                               kEarlierRun);
        std::filesystem::remove(kept[0]);
    }
}

// A Ctrl-C that comes while a program read whole goes through the console (here a line of the file
// interrupts the console itself) stops what the file runs at once, and the load counts as failed; the
// program's later lines are stored all the same, so the run after it runs the whole program. The
// second Ctrl-C stops everything at once, the load too: it says which lines it did not load.
TEST(FailedLoads, ACtrlCWhileALoadRunsItsLinesStillStoresTheWholeProgram)
{
    scratch::Dir dir;
    const std::string program = "\nprint \"run at once\"\n20 x = 42\n30 print \"x is \"; x\n";
    scratch::write_file(dir / "stop.bas", "10 x = 1\nx% = execute(\"kill -INT $PPID\")" + program);
    const auto out = run_piped({}, "load \"stop.bas\"\nlist 1-99999\nrun\n", in_folder(dir.path()));
    EXPECT_EQ(out.out, "Error:\nProcessing aborted.\n   10\tx = 1\n   20\tx = 42\n   30\tprint \"x is \"; x\nx is 42\n");

    // The second interrupt once the console has taken the first (no longer pending), so that they count two.
    scratch::write_file(dir / "stop2.bas", "10 x = 1\nx% = execute(\"kill -INT $PPID; while grep -q '^ShdPnd:.*[2367abef]$' "
                                           "/proc/$PPID/status; do sleep 0.01; done; kill -INT $PPID\")" + program);
    const auto stopped = run_piped({}, "load \"stop2.bas\"\nlist 1-99999\n", in_folder(dir.path()));
    EXPECT_TRUE(has(stopped.out, "Error:\nProcessing aborted.\nload \"stop2.bas\"\nError: The load of 'stop2.bas' was "
                                 "stopped at its line 3: that line and the lines after it are not loaded.\n   10\tx = 1\n"))
        << stopped.out;
    EXPECT_FALSE(has(stopped.out, "run at once")) << stopped.out;

    // The same text left by an editor: the edit stopped part-way keeps the edited text where it says.
    scratch::Dir tmp;
    const Edited e = edit_to(dir, tmp, dir / "stop2.bas", "list 1-99999\n");
    const auto &edited = e.run;
    const auto &kept = e.kept;
    ASSERT_EQ(kept.size(), 1u) << edited.out;
    EXPECT_EQ(scratch::read_file(kept[0].string()), scratch::read_file(dir / "stop2.bas"));
    EXPECT_TRUE(has(edited.out, "Error: The load of '" + kept[0].string() + "' was stopped at its line 3: that line "
                                "and the lines after it are not loaded.\nError: The edited text is kept in '" +
                                    kept[0].string() + "'.\n   10\tx = 1\n"))
        << edited.out;
    std::filesystem::remove(kept[0]);
}

namespace {

// A program whose line 20 sets x to 42 in a statement that lists longer than it is written (every "&"
// gets its blanks): written, the line fits what the console reads; listed, it would not. `head` is what
// stands between the line number and the statement in the file (indentation, a label), `shown` what the
// listing puts after the line number's tab for it.
struct ListedTooLong {
    std::string line;     // line 20 as the file has it
    std::string kept;     // line 20's listing after its number's tab, kept as written
    size_t listed;        // how long line 20's listing would be, stored as its statement
};

ListedTooLong listed_too_long(const std::string &head, const std::string &shown)
{
    std::string written = "x = 42+0*len(\"a\"", listed = "   20\t" + shown + written;
    for (int i = 0; i < 1000; ++i) {
        written += "&\"a\"";
        listed += " & \"a\"";
    }
    written += ")";
    listed += ")";
    return {"20" + head + written, shown + written, listed.size()};
}

std::string kept_message(const std::string &file, int32_t line, const ListedTooLong &p)
{
    return "Error: '" + file + "', its line 2: line " + std::to_string(line) +
           " is kept as it is written, and a run stops there: its listing would be " + std::to_string(p.listed) +
           " characters long, more than 4093.\n";
}

std::string stopped_at(int32_t line, const std::string &kept)
{
    const std::string number = std::to_string(line);
    return "Error executing line " + number + "\n" + std::string(5 - number.size(), ' ') + number + "\t" + kept +
           "\nLine kept as written: its listing would be longer than 4093 characters.\n";
}

}  // namespace

// A line the file holds within the length the console reads, whose statement would list longer than
// that, is kept as it is written, as a line that does not parse is: every statement that reads a
// program says so, naming the file and the line, and counts the load as failed; `list` shows the line
// as the file has it, indentation and label too, and `run` stops when it reaches it, never printing
// what the program without the line would.
TEST(FailedLoads, ALineThatWouldListTooLongIsKeptAsWrittenAndStopsTheRun)
{
    scratch::Dir dir;
    scratch::write_file(dir / "main.bas", kEarlier);
    const struct {
        const char *head, *shown;
    } heads[] = {{" ", ""}, {"   ", "   "}, {"\t\tfoo: ", "\tfoo: "}};
    for (const auto &h : heads) {
        const ListedTooLong p = listed_too_long(h.head, h.shown);
        const std::string &listed = p.kept;
        const std::string path = dir / "kept.bas";
        const std::string text = "10 x = 1\n" + p.line + "\n30 print \"x is \"; x\n";
        scratch::write_file(path, text);
        SCOPED_TRACE(h.head);

        const auto loaded = run_piped({}, std::string(kEarlier) + "print \"<<\"\nload \"kept.bas\"\nlist 1-99999\nrun\n",
                                      in_folder(dir.path()));
        EXPECT_EQ(loaded.out.substr(loaded.out.find("<<\n") + 3),
                  p.line + "\n" + kept_message("kept.bas", 20, p) + "   10\tx = 1\n   20\t" + listed +
                      "\n   30\tprint \"x is \"; x\n" + stopped_at(20, listed))
            << loaded.out;

        // A loadsub file's lines go behind the program's: the kept line is 1020.
        const auto merged = run_piped({}, "load \"main.bas\"\nprint \"<<\"\nloadsub \"kept.bas\"\nlist 1-99999\nrun\n",
                                      in_folder(dir.path()));
        EXPECT_EQ(merged.out.substr(merged.out.find("<<\n") + 3),
                  p.line + "\n" + kept_message("kept.bas", 1020, p) + kEarlierListed + " 1010\tx = 1\n 1020\t" +
                      listed + "\n 1030\tprint \"x is \"; x\n" + kEarlierRun + stopped_at(1020, listed))
            << merged.out;

        // The edited text: the editor leaves the file's program.
        const std::string editor = dir / "editor.sh";
        scratch::write_file(editor, "#!/bin/sh\ncat '" + path + "' > \"$1\"\n");
        chmod(editor.c_str(), 0755);
        RunOptions options = in_folder(dir.path());
        options.env = {{"VISUAL", ""}, {"EDITOR", editor}};
        const auto edited = run_piped({}, std::string(kEarlier) + "edit\nlist 1-99999\nrun\n", options);
        const std::string edit_file = edited.out.substr(edited.out.find("Error: '") + 8);
        EXPECT_EQ(edited.out, p.line + "\n" + kept_message(edit_file.substr(0, edit_file.find('\'')), 20, p) +
                                  "   10\tx = 1\n   20\t" + listed + "\n   30\tprint \"x is \"; x\n" +
                                  stopped_at(20, listed));

        // The program named on the command line: the load failed and the input is no terminal, so
        // nothing runs.
        const auto named = run_piped({path}, "list\nrun\n", in_folder(dir.path()));
        EXPECT_EQ(named.out, p.line + "\n" + kept_message(path, 20, p));
    }
}

// The kept line saves as the file had it, and the saved program loads back to the same workspace.
TEST(FailedLoads, ALineKeptAsWrittenSavesAndLoadsBack)
{
    scratch::Dir dir;
    const ListedTooLong p = listed_too_long(" ", "");
    scratch::write_file(dir / "kept.bas", "10 x = 1\n" + p.line + "\n30 print \"x is \"; x\n");
    const std::string program = "   10\tx = 1\n   20\t" + p.kept + "\n   30\tprint \"x is \"; x\n";
    const auto out = run_piped(
        {}, "load \"kept.bas\"\nsave \"back.bas\"\nprint \"<<\"\nload \"back.bas\"\nlist 1-99999\nrun\n",
        in_folder(dir.path()));
    EXPECT_EQ(scratch::read_file(dir / "back.bas"), program);
    EXPECT_EQ(out.out.substr(out.out.find("<<\n") + 3),
              "   20\t" + p.kept + "\n" + kept_message("back.bas", 20, p) + program + stopped_at(20, p.kept))
        << out.out;
}

namespace {

// A program that prints "x is 42" once its line 20, written last, sets x: before that line come twelve
// lines that do not parse (in a part the run never reaches) and after it a line that does not parse, one
// its check refuses, a tab-led line and lines that would run at once. Line 40 ends the run, or jumps to
// the refused line 300.
std::string many_errors_program(bool to_300)
{
    std::string text = std::string("10 x = 1\n30 print \"x is \"; x\n40 ") + (to_300 ? "goto 300" : "end") + "\n";
    for (int n = 500; n <= 511; ++n)
        text += std::to_string(n) + " print ))\n";
    return text + "20 x = 42\n300 a$ = 1\n310 print ((\n\tprint \"tab-led\"\nprint \"run at once\"\n!echo shell at once\n";
}

// A line as `list` shows it, its number moved by `offset` (a loadsub file's).
std::string listed(int32_t n, int32_t offset, const std::string &statement)
{
    const std::string number = std::to_string(n + offset);
    return std::string(5 - number.size(), ' ') + number + "\t" + statement + "\n";
}

std::string many_errors_listing(bool to_300, int32_t offset)
{
    std::string lines = listed(10, offset, "x = 1") + listed(20, offset, "x = 42") +
                        listed(30, offset, "print \"x is \"; x") +
                        listed(40, offset, to_300 ? "goto " + std::to_string(300 + offset) : "end") +
                        listed(300, offset, "a$ = 1") + listed(310, offset, "print ((");
    for (int n = 500; n <= 511; ++n)
        lines += listed(n, offset, "print ))");
    return lines + listed(520, offset, "print \"tab-led\"");
}

}  // namespace

// A program file with more erroneous lines than are reported: the reports stop at the limit, naming the
// file and its line, and the load counts as failed; but every numbered line of the file is stored all
// the same (a line that does not parse, or one its check refuses, kept to stop the run when reached), and
// the lines that would run at once are not run. So `list` shows the whole program, and `run` runs it, or
// stops at a bad line it reaches: never a program with its later lines missing ("x is 1").
TEST(FailedLoads, AProgramWithTooManyErrorsIsStillStoredWhole)
{
    scratch::Dir dir;
    scratch::write_file(dir / "main.bas", kEarlier);
    for (const bool to_300 : {false, true}) {
        scratch::write_file(dir / "errors.bas", many_errors_program(to_300));
        const struct {
            const char *reader;
            std::string first;    // what the workspace holds before
            int32_t offset;       // added to the file's line numbers
            std::string listed;   // the earlier program's listing and run, before the file's
            std::string ran;
        } readers[] = {
            {"load", kEarlier, 0, "", ""},
            {"loadsub", "load \"main.bas\"\n", 1000, kEarlierListed, kEarlierRun},
        };
        for (const auto &r : readers) {
            SCOPED_TRACE(std::string(to_300 ? "goto 300, " : "end, ") + r.reader);
            const auto out = run_piped({}, r.first + r.reader + " \"errors.bas\"\nlist 1-99999\nrun\n",
                                       in_folder(dir.path()));
            // The eleventh bad line (the file's line 14) is the last reported; the twelfth is not.
            EXPECT_TRUE(has(out.out, "510 print ))\n")) << out.out;
            EXPECT_FALSE(has(out.out, "511 print ))\n")) << out.out;
            const size_t limit = out.out.find("\nToo many errors!\n");
            ASSERT_NE(limit, std::string::npos) << out.out;
            const std::string stopped = "Error executing line " + std::to_string(300 + r.offset) + "\n" +
                                        listed(300, r.offset, "a$ = 1") + "Syntax error.\n";
            EXPECT_EQ(out.out.substr(limit),
                      "\nToo many errors!\nError: 'errors.bas', its line 14: no more errors are reported; the lines "
                      "after it are stored, not run.\n" +
                          r.listed + many_errors_listing(to_300, r.offset) + r.ran + "x is 42\n" +
                          (to_300 ? stopped : ""))
                << out.out;
        }
    }
}

// The lengths where a line fits what the console reads but not, listed, even as written: 4091 to 4093
// characters refuse the load whole, naming the file and the line, and the workspace stays; one of 4090
// lists in 4093 as written and is kept so, stopping the run when reached.
TEST(FailedLoads, ALineThatListsTooLongEvenAsWrittenRefusesTheWholeLoad)
{
    scratch::Dir dir;
    for (size_t length = 4090; length <= 4093; ++length) {
        SCOPED_TRACE(length);
        const std::string line = line_listed_longer_as_written(length);
        ASSERT_EQ(line.size(), length);
        scratch::write_file(dir / "p.bas", "10 x = 1\n" + line + "\n30 print \"x is \"; x\n");
        const auto out = run_piped({}, std::string(kEarlier) + "print \"<<\"\nload \"p.bas\"\nlist 1-99999\nrun\n",
                                   in_folder(dir.path()));
        const std::string after = out.out.substr(out.out.find("<<\n") + 3);
        if (length == 4090) {
            // Listed as its statement: "x = " with its blanks, and "00" as "0".
            const size_t listed = 6 + line.size() - 3 + 2 - (length % 2 == 0 ? 1 : 0);
            EXPECT_EQ(after, line + "\nError: 'p.bas', its line 2: line 20 is kept as it is written, and a run stops "
                                    "there: its listing would be " +
                                    std::to_string(listed) + " characters long, more than 4093.\n   10\tx = 1\n   20\t" +
                                    line.substr(3) + "\n   30\tprint \"x is \"; x\nError executing line 20\n   20\t" +
                                    line.substr(3) +
                                    "\nLine kept as written: its listing would be longer than 4093 characters.\n")
                << after;
        } else {
            EXPECT_EQ(after, "load \"p.bas\"\nError: Cannot load 'p.bas': its line 2 would be listed " +
                                 std::to_string(length + 3) +
                                 " characters long even as written, more than 4093; the workspace is left as it was.\n" +
                                 kEarlierListed + kEarlierRun)
                << after;
        }
    }
}

// NUL bytes that only pad a file's end after its last line (as some editors and copies leave them, a
// block's worth or a few) end its text there: the program loads and runs whole, also when its last line
// has no line feed before them. NUL bytes followed by anything else are still a line holding a NUL byte.
// Before, every such file was refused whole.
TEST(FailedLoads, NulBytesThatPadAFilesEndAreTakenAsItsEnd)
{
    scratch::Dir dir;
    const std::string program = "10 x = 42\n20 print \"x is \"; x";
    const struct {
        const char *name;
        std::string text;
        std::string said;   // what the load and the run print
    } files[] = {
        {"a few after the last line", program + "\n" + std::string(3, '\0'), "x is 42\n"},
        {"a block's worth after the last line", program + "\n" + std::string(8192, '\0'), "x is 42\n"},
        {"after a last line without its line feed", program + std::string(100, '\0'), "x is 42\n"},
        {"followed by a line feed", program + "\n" + std::string(3, '\0') + "\n",
         "load \"pad.bas\"\nError: Cannot load 'pad.bas': its line 3 holds a NUL byte at character 1; the workspace "
         "is left as it was.\nx is 7\n"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        scratch::write_file(dir / "pad.bas", f.text);
        const auto out = run_piped({}, std::string(kEarlier) + "print \"<<\"\nload \"pad.bas\"\nrun\n", in_folder(dir.path()));
        EXPECT_EQ(out.out.substr(out.out.find("<<\n") + 3), f.said) << out.out;
    }
}
