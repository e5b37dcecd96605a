// The read-eval loop driven through the console: line limit, shell escapes, comments, error count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/console_harness.h"
#include "support/scratch.h"

using console_harness::run_piped;

namespace {

// A scratch folder that writes named files into itself.
struct TempDir : scratch::Dir {
    std::string write(const std::string &name, const std::string &text) const
    {
        scratch::write_file(*this / name, text);
        return *this / name;
    }
};

// The longest line the loop takes: 4,093 characters before the line feed.
constexpr size_t kLongestLine = 4093;

}  // namespace

TEST(ReadEvalLoop, LineOfTheLongestLengthIsProcessed)
{
    // A comment of the longest length, then a line that shows the loop went on.
    std::string line = "#" + std::string(kLongestLine - 1, 'x') + "\n";
    auto r = run_piped({}, line + "!echo next\n");
    EXPECT_EQ(r.out, "next\n");
}

TEST(ReadEvalLoop, LongerLineIsRejectedWithItsRemainder)
{
    // One character too many; the remainder, which would otherwise run as a shell escape,
    // is skipped with it.
    std::string line = "#" + std::string(kLongestLine, 'x') + "!echo leaked\n";
    auto r = run_piped({}, line + "!echo next\n");
    EXPECT_EQ(r.out, "\nInput line too long!\nnext\n");

    // Far longer lines, and one with no line feed at the end of input.
    std::string huge = std::string(20000, 'y') + "\n";
    auto r2 = run_piped({}, huge + "!echo after\n" + std::string(5000, 'z'));
    EXPECT_EQ(r2.out, "\nInput line too long!\nafter\n\nInput line too long!\n");
    EXPECT_EQ(r2.status, 1);
}

// Typed (or piped) lines that are too long are skipped and do not count as errors. A program file is
// read whole before anything of it runs: one with a line too long is refused at that line, and
// nothing of it runs.
TEST(ReadEvalLoop, LongLinesDoNotCountAsErrors)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 15; ++i)
        text += std::string(kLongestLine + 1, 'q') + "\n";
    text += "!echo reached\n";
    auto typed = run_piped({}, text);
    EXPECT_EQ(typed.out.find("Too many errors!"), std::string::npos);
    EXPECT_NE(typed.out.find("reached\n"), std::string::npos);
    std::string prog = dir.write("long.bas", text);
    auto r = run_piped({prog}, "");
    EXPECT_NE(r.out.find("Error: Cannot load '" + prog + "': its line 1 is longer than 4093 characters"),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("reached\n"), std::string::npos) << r.out;
}

TEST(ReadEvalLoop, ShellEscapesFromPipedInputAndFiles)
{
    TempDir dir;
    std::string prog = dir.write("shell.bas",
                                 "!echo from file\n"
                                 "!   exit 3   \n"
                                 "!\n"
                                 "!  \t \n"
                                 "!echo 'quoted  text' > " + (dir / "made.txt") + "\n");
    auto r = run_piped({prog}, "!echo typed\n!false\n");
    EXPECT_EQ(r.status, 1);
    // Blanks around the command are trimmed; an empty escape does nothing; a failing command
    // run from the file or from piped input is reported.
    EXPECT_EQ(r.out,
              "from file\n"
              "\nShell escape '!exit 3' failed\n"
              "typed\n"
              "\nShell escape '!false' failed\n");
    std::ifstream made(dir / "made.txt");
    std::string content;
    std::getline(made, content);
    EXPECT_EQ(content, "quoted  text");
}

TEST(ReadEvalLoop, ShellEscapeTakesAWholeLine)
{
    std::string word(kLongestLine - 10, 'w');
    auto r = run_piped({}, "!echo " + word + "\n");
    EXPECT_EQ(r.out, word + "\n");
}

TEST(ReadEvalLoop, CarriageReturnsBeforeLineFeedsAreDropped)
{
    // A longest line written with CR LF is still within the limit.
    std::string line = "#" + std::string(kLongestLine - 1, 'x') + "\r\n";
    auto r = run_piped({}, line + "!echo crlf\r\n");
    EXPECT_EQ(r.out, "crlf\n");
}

TEST(ReadEvalLoop, CommentLinesAndCtrlZ)
{
    using console_harness::Case;
    const Case cases[] = {
        // Comment lines are ignored, whatever follows the "#".
        {{}, "#!echo hidden\n# text\n#\n!echo shown\n", "shown\n", ""},
        // Ctrl-Z at the start of a line ends piped input like the end of the stream.
        {{}, "!echo before\n\x1a rest\n!echo after\n", "before\n", ""},
        // A last line without a line feed is taken as if it had one.
        {{}, "!echo last", "last\n", ""},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(console_harness::check_case(c)) << c.input;
}

TEST(ReadEvalLoop, TooManyErrorsStopsAFileAndStandardInputIsNotRead)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 11; ++i)
        text += ")\n";
    text += "!echo after the errors\n";
    std::string prog = dir.write("bad.bas", text);
    auto r = run_piped({prog}, "!echo stdin was read\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\nToo many errors!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("after the errors"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stdin was read"), std::string::npos) << r.out;
}

TEST(ReadEvalLoop, TenErrorsAreNotTooMany)
{
    TempDir dir;
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += ")\n";
    text += "!echo still loading\n";
    std::string prog = dir.write("bad10.bas", text);
    auto r = run_piped({"-p", prog}, "!echo stdin\n");
    EXPECT_EQ(r.out.find("Too many errors!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("still loading\n"), std::string::npos) << r.out;
    // The load counted erroneous lines: it failed, so piped standard input is not read, and no
    // prompt is shown even with option p.
    EXPECT_EQ(r.out.find("stdin"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Tinkra> "), std::string::npos) << r.out;
}

TEST(ReadEvalLoop, PipedInputStopsAfterElevenErrors)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += ")\n";
    auto r = run_piped({}, text + "!echo survived\n");
    EXPECT_NE(r.out.find("\nToo many errors!\n"), std::string::npos);
    EXPECT_EQ(r.out.find("survived"), std::string::npos);
}
