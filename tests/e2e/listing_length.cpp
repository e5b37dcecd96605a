// Saved programs read back whole: a line whose listing would not fit an input line is refused
// when typed or loaded (a loaded one is kept as it is written where that fits), and a renumber that
// would make one is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/scratch.h"

using console_harness::RunOptions;
using console_harness::run_piped;

namespace {

RunOptions run_in_with_editor(const scratch::Dir &dir)
{
    RunOptions options;
    options.cwd = dir.path();
    options.env = {{"VISUAL", ""}, {"EDITOR", "true"}};
    return options;
}

// An assignment of a sum whose listing "   10\tx = a+a+...+a" is length long (the last term is
// "aa" when the length is even).
std::string sum_line_listed_as(size_t length)
{
    std::string line = "x = a";
    while (line.size() + 6 + 2 <= length)
        line += "+a";
    if (line.size() + 6 < length)
        line += "a";
    return line;
}
}  // namespace

TEST(ListingLength, ConcatenationThatListsTooLongIsRefusedWhenTyped)
{
    scratch::Dir dir;
    std::string line = "10 print \"a\"";
    for (int i = 0; i < 1000; ++i)
        line += "&\"a\"";
    ASSERT_EQ(line.size(), 4012u);
    auto r = run_piped({}, line + "\nsave \"p.bas\"\nlist\n", run_in_with_editor(dir));
    EXPECT_EQ(r.out, line + "\n" +  // the line in error is shown first, as with every piped line
              "Error: Line 10 is not stored: its listing would be 6015 characters long, more than 4093.\n"
              "save \"p.bas\"\nError: No program to save.\n"
              "list\nError: Workspace empty.\n");
}

TEST(ListingLength, LongestListingSavesLoadsAndEditsBack)
{
    scratch::Dir dir;
    const std::string longest = sum_line_listed_as(4093);
    const std::string listed = "   10\t" + longest + "\n";
    auto r = run_piped({}, "10 " + longest + "\nsave \"p.bas\"\nscratch\nload \"p.bas\"\nlist 10\nedit\nlist 10\n",
                       run_in_with_editor(dir));
    EXPECT_EQ(r.out, "\t'p.bas', 1 lines\n" + listed + listed);
    EXPECT_EQ(scratch::read_file(dir / "p.bas"), listed);

    // One character more is refused, typed (the line stored before stays) or read from a file: kept as it
    // is written, the line would list as long, its number's column being wider than the file's "20 ", so
    // the load is refused whole, naming the file and its line (the workspace stays).
    const std::string too_long = sum_line_listed_as(4094);
    scratch::write_file(dir / "q.bas", "20 " + too_long + "\n");
    auto refused =
        run_piped({}, "20 print 1\n20 " + too_long + "\nlist\nload \"q.bas\"\nlist\n", run_in_with_editor(dir));
    EXPECT_EQ(refused.out, "20 " + too_long +
                               "\nError: Line 20 is not stored: its listing would be 4094 characters long, more than "
                               "4093.\n   20\tprint 1\nload \"q.bas\"\nError: Cannot load 'q.bas': its line 1 would be "
                               "listed 4094 characters long even as written, more than 4093; the workspace is left as it "
                               "was.\n   20\tprint 1\n");
}

TEST(ListingLength, RenumberThatWouldListTooLongIsRefused)
{
    scratch::Dir dir;
    std::string line = "10 on x goto 10";
    for (int i = 0; i < 799; ++i)
        line += ",10";
    ASSERT_EQ(line.size(), 2412u);
    std::string listed = "   10\ton x goto 10";
    for (int i = 0; i < 799; ++i)
        listed += ", 10";
    auto r = run_piped({}, line + "\n20 end\nrenum 1000000\nlist 10\nrenum 100\nlist 100\n", run_in_with_editor(dir));
    std::string renumbered = "  100\ton x goto 100";
    for (int i = 0; i < 799; ++i)
        renumbered += ", 100";
    EXPECT_EQ(r.out, "renum 1000000\nError: Cannot renumber: line 10 would be listed 7216 characters long, more than 4093.\n" +
                         listed + "\n" + renumbered + "\n");
}

// A program longer than a piece of the listing (the listing goes out 256 lines at a time, each piece
// a held write of its own): every line is listed once, in order, on the output and in the log file,
// whether the listing starts at the first line or within the program and whatever piece a line
// falls in. Before this row no test listed more than a piece and compared the text.
TEST(ListingLength, AProgramOfSeveralPiecesListsEveryLineOnce)
{
    scratch::Dir dir;
    constexpr int kLines = 600;
    std::string typed, listed;
    std::vector<std::string> lines(kLines + 1);
    for (int n = 1; n <= kLines; ++n) {
        typed += std::to_string(n) + " x = " + std::to_string(n) + "\n";
        lines[size_t(n)] = std::string(n < 10 ? "    " : n < 100 ? "   " : "  ") + std::to_string(n) + "\tx = " +
                           std::to_string(n) + "\n";
    }
    const auto listing = [&lines](int from, int to) {
        std::string text;
        for (int n = from; n <= to; ++n)
            text += lines[size_t(n)];
        return text;
    };
    const std::string expected = listing(1, kLines) + listing(250, 260) + listing(200, kLines);
    auto r = run_piped({}, typed + "logfile is \"log.txt\"\nlist\nlist 250-260\nlist 200-600\n", run_in_with_editor(dir));
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes of " << expected.size() << "\n" << r.out;
    // The log file has each listing too, after the line that asked for it.
    const std::string log = scratch::read_file(dir / "log.txt");
    size_t at = 0;
    for (const std::string &each : {listing(1, kLines), listing(250, 260), listing(200, kLines)}) {
        at = log.find(each, at);
        ASSERT_NE(at, std::string::npos) << log;
        at += each.size();
    }
}
