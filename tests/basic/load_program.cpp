// Program loading through the read-eval loop, and the loadsub list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <vector>

#include "basic/line_entry.h"
#include "basic/program_text.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "platform/file_open.h"
#include "support/bic_fixture.h"

namespace {

class LoadProgramTest : public BicFixture {
protected:
    void SetUp() override
    {
        BicFixture::SetUp();
        char pattern[] = "/tmp/tinkra_load_XXXXXX";
        dir_ = mkdtemp(pattern);
        bic->lineCapacity = 128;
        AllocFastTab();
    }
    void TearDown() override
    {
        ClearWorkspace();
        FreeFastTab();
        FreeLoadsubFiles();
        BicFixture::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    // Line numbers of the workspace, in order.
    std::vector<int32_t> numbers() const
    {
        std::vector<int32_t> n;
        for (const LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next)
            n.push_back(e->lineNumber);
        return n;
    }
    // The record of the workspace's line at that position (0 the first).
    static const LineEntry &line_at(int32_t position)
    {
        const LineEntry *e = bic->lineFirst;
        for (int32_t i = 0; i < position && e != bic->lineEnd; ++i)
            e = e->next;
        return *e;
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(LoadProgramTest, MainProgramIsStoredAndNamed)
{
    std::string prog = write("main.bas", "10 x = 1\n20 y = 2\n# comment\n30 end\n");
    bic->interactive = 1;
    EXPECT_EQ(LoadProgram(prog.c_str(), 0, 1), 1);
    EXPECT_EQ(bic->interactive, 1);  // restored after the load
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_STREQ(bic->programFile, prog.c_str());
    EXPECT_EQ(bic->changed, 0);
    EXPECT_EQ(output(), "\t'" + prog + "', 3 lines loaded.\n");
    // Where each line came from: the main program file, its input line.
    EXPECT_EQ(line_at(0).fileIndex, 0);
    EXPECT_EQ(line_at(0).sourceLine, 1);
    EXPECT_EQ(line_at(2).sourceLine, 4);
}

TEST_F(LoadProgramTest, LoadingAMainProgramReplacesTheWorkspace)
{
    std::string first = write("a.bas", "10 x = 1\n20 x = 2\n");
    std::string second = write("b.bas", "5 y = 1\n");
    ASSERT_EQ(LoadProgram(first.c_str(), 0, 0), 1);
    ASSERT_EQ(AddLoadsubFile("sub.bas"), 0);
    ASSERT_EQ(LoadProgram(second.c_str(), 0, 0), 1);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{5}));
    EXPECT_EQ(bic->loadsub[0], nullptr);  // the loadsub list starts over
    EXPECT_EQ(output(), "");  // not verbose
}

TEST_F(LoadProgramTest, ErroneousLinesFailTheLoadButKeepEarlierLines)
{
    std::string prog = write("bad.bas", "10 x = 1\n)\n20 x = 2\n");
    EXPECT_EQ(LoadProgram(prog.c_str(), 0, 0), 0);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20}));
}

TEST_F(LoadProgramTest, MissingFileIsReported)
{
    std::string missing = (dir_ / "none.bas").string();
    EXPECT_EQ(LoadProgram(missing.c_str(), 0, 1), 0);
    EXPECT_NE(output().find("Error: Cannot open file '" + missing + "'\n"), std::string::npos) << output();
    EXPECT_EQ(LoadProgram(missing.c_str(), 1, 1), 0);
    EXPECT_EQ(bic->loadsub[0], nullptr);  // a file that cannot be opened takes no slot
}

// A file that cannot be read whole (a line longer than the loop reads, a NUL byte) changes nothing: the
// workspace, the program's name and the loadsub list stay, and no slot is taken. The check is the
// loop's own: a line of 4,093 characters is taken, a CR LF is one line end, and a line led by Ctrl-Z
// ends the file, so what follows it is never read or checked.
TEST_F(LoadProgramTest, AFileThatCannotBeReadWholeChangesNothing)
{
    const std::string main = write("main.bas", "10 x = 1\r\n20 x = 2\r\n");
    ASSERT_EQ(LoadProgram(main.c_str(), 0, 0), 1);
    ASSERT_EQ(AddLoadsubFile("sub.bas"), 0);
    // 4,093 characters, whose listing (the blanks after print not kept) fits a line too.
    const std::string longest = "30 print" + std::string(4093 - 9, ' ') + "1\n";
    const std::string bad_line = "40 rem " + std::string(4093 - 6, 'b') + "\n";
    const std::string fine = write("fine.bas", longest + "\x1a\n" + bad_line);
    const std::string too_long = write("long.bas", longest + bad_line);
    const std::string nul = write("nul.bas", longest + std::string("40 x = 4\0" "2\n", 11));
    for (const std::string &bad : {too_long, nul}) {
        for (const int loadsub : {0, 1}) {
            SCOPED_TRACE(bad + (loadsub ? " loadsub" : " load"));
            bool refused = false;
            EXPECT_EQ(LoadProgram(bad.c_str(), loadsub, 1, &refused), 0);
            EXPECT_TRUE(refused);
            EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20}));
            EXPECT_STREQ(bic->programFile, main.c_str());
            EXPECT_STREQ(bic->loadsub[0], "sub.bas");
            EXPECT_EQ(bic->loadsub[1], nullptr);
            EXPECT_NE(output().find("Error: Cannot load '" + bad + "': its line 2 "), std::string::npos);
        }
    }
    bool refused = true;
    EXPECT_EQ(LoadProgram(fine.c_str(), 1, 0, &refused), 1) << output();
    EXPECT_FALSE(refused);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20, 1030}));
}

// A file cut short after it was opened (rewritten by another program meanwhile) ends before the size it
// had then: it is refused whole, saying so, where before the shorter program was loaded with nothing
// said. A file that grew meanwhile is read to its new end.
TEST_F(LoadProgramTest, AFileCutShortWhileItIsReadIsRefused)
{
    std::string text;
    for (int n = 1; n <= 1000; ++n)
        text += std::to_string(n * 10) + " x = x + 1\n";
    const std::string path = write("cut.bas", text);
    FILE *file = pl_fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    const int64_t size = ProgramFileSize(file);
    ASSERT_EQ(size, static_cast<int64_t>(text.size()));
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    std::string read;
    EXPECT_FALSE(ReadProgramText(file, path.c_str(), size, read));
    std::fclose(file);
    EXPECT_EQ(output(), "Error: Cannot load '" + path + "': it ended at byte 100 of the " + std::to_string(size) +
                            " it had when opened (it was cut short while it was read); the workspace is left as it "
                            "was.\n");

    file = pl_fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    const int64_t small = ProgramFileSize(file);
    std::ofstream(path, std::ios::app) << "99990 end\n";
    read.clear();
    EXPECT_TRUE(ReadProgramText(file, path.c_str(), small, read));
    std::fclose(file);
    EXPECT_EQ(read, text.substr(0, 100) + "99990 end\n");
}

TEST_F(LoadProgramTest, LoadsubLinesGoBehindTheWorkspace)
{
    std::string prog = write("main.bas", "10 x = 1\n1520 x = 2\n");
    std::string sub = write("sub.bas", "10 y = 1\n20 y = 2\n");
    ASSERT_EQ(LoadProgram(prog.c_str(), 0, 0), 1);
    EXPECT_EQ(LoadProgram(sub.c_str(), 1, 1), 1);
    // The offset is the last line rounded down to a thousand, plus a thousand.
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 1520, 2010, 2020}));
    EXPECT_EQ(line_at(2).fileIndex, 1);  // loadsub slot 0
    EXPECT_EQ(line_at(3).sourceLine, 2);
    EXPECT_STREQ(bic->loadsub[0], sub.c_str());
    // The count covers the whole workspace, the main program included.
    EXPECT_EQ(output(), "\t'" + sub + "', 4 lines loaded.\n");
}

TEST_F(LoadProgramTest, LoadsubIntoAnEmptyWorkspaceHasNoOffset)
{
    std::string sub = write("sub.bas", "10 y = 1\n");
    EXPECT_EQ(LoadProgram(sub.c_str(), 1, 0), 1);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10}));
}

TEST_F(LoadProgramTest, NestedLoadLeavesTheOuterLineAsItWas)
{
    std::string prog = write("inner.bas", "10 z = 3\n");
    std::strcpy(bic->line, "load \"inner.bas\"\n");
    bic->lexPos = bic->line + 5;
    bic->firstToken = 0;
    bic->lineOffset = 7;
    bic->fileIndex = -1;
    bic->inputLine = 1;
    ASSERT_EQ(LoadProgram(prog.c_str(), 0, 0), 1);
    EXPECT_STREQ(bic->line, "load \"inner.bas\"\n");
    EXPECT_EQ(bic->lexPos, bic->line + 5);
    EXPECT_EQ(bic->firstToken, 0);
    EXPECT_EQ(bic->lineOffset, 7);
    EXPECT_EQ(bic->fileIndex, -1);
    EXPECT_EQ(bic->inputLine, 1);
    EXPECT_EQ(bic->errorFlag, 0u);
}

namespace {

// Line k of a large program, without its number: a literal and a comment of its own.
std::string big_line(int k)
{
    return "print \"line " + std::to_string(k) + " of the program\"; " + std::to_string(k) + " ! note " +
           std::to_string(k);
}

// The workspace's listing.
std::string listing()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    ListLines(f, 0, MAX_LINE_NUM - 1);
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    return out;
}

// What listing() gives for the lines numbered n holding big_line(k), for each n -> k.
std::string expected_listing(const std::map<int32_t, int> &lines)
{
    std::string out;
    char number[16];
    for (const auto &[n, k] : lines) {
        std::snprintf(number, sizeof number, "%5d\t", n);
        out += number + big_line(k) + "\n";
    }
    return out;
}

}  // namespace

TEST_F(LoadProgramTest, LargeProgramsLoadMergeAndEditInAnyOrder)
{
    // Lines arriving in increasing order (a saved program), in decreasing order, and shuffled; each
    // time a loadsub file is merged behind it, and lines are typed, replaced and deleted.
    constexpr int kLines = 3000;
    struct Case {
        const char *name;
        std::vector<int> order;  // the order in which line k (number 10 * (k + 1)) comes
    };
    std::vector<int> increasing(kLines), decreasing(kLines), shuffled(kLines);
    for (int k = 0; k < kLines; ++k) {
        increasing[k] = k;
        decreasing[k] = kLines - 1 - k;
        shuffled[k] = static_cast<int>((static_cast<int64_t>(k) * 1783) % kLines);  // 1783 is prime to 3000
    }
    for (const Case &c : {Case{"increasing", increasing}, Case{"decreasing", decreasing}, Case{"shuffled", shuffled}}) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int k : c.order)
            text += std::to_string(10 * (k + 1)) + " " + big_line(k) + "\n";
        std::string prog = write("big.bas", text);
        std::string sub = write("sub.bas", "10 " + big_line(-1) + "\n5 " + big_line(-2) + "\n");
        const uint32_t before = LineTableGeneration();
        ASSERT_EQ(LoadProgram(prog.c_str(), 0, 0), 1) << output();
        EXPECT_NE(LineTableGeneration(), before);
        ASSERT_EQ(WorkspaceLines(), kLines);
        std::map<int32_t, int> want;
        for (int k = 0; k < kLines; ++k)
            want[10 * (k + 1)] = k;
        EXPECT_EQ(listing(), expected_listing(want));
        // Every line keeps where it came from.
        const LineEntry *e = bic->lineFirst;
        for (int32_t i = 0; i < kLines; ++i, e = e->next) {
            ASSERT_EQ(e->fileIndex, ORIGIN_MAIN);
            ASSERT_EQ(e->sourceLine, static_cast<int32_t>(std::find(c.order.begin(), c.order.end(), i) - c.order.begin()) + 1);
        }

        // Merged behind the program: the last line 30000 rounded to a thousand, plus a thousand.
        ASSERT_EQ(LoadProgram(sub.c_str(), 1, 0), 1) << output();
        want[31005] = -2;
        want[31010] = -1;
        EXPECT_EQ(listing(), expected_listing(want));

        // Typed: a new line in front, one in the middle, a replacement, and deletions (one absent).
        std::string typed = "1 " + big_line(-3) + "\n15 " + big_line(-4) + "\n20 " + big_line(-5) +
                            "\n30\n31005\n12345\ndel 100-20000\n";
        FILE *in = fmemopen(typed.data(), typed.size(), "r");
        const uint32_t generation = LineTableGeneration();
        EXPECT_EQ(ReadEvalLoop(in, ORIGIN_TYPED, 0), 0) << output();
        std::fclose(in);
        EXPECT_NE(LineTableGeneration(), generation);
        want[1] = -3;
        want[15] = -4;
        want[20] = -5;
        want.erase(30);
        want.erase(31005);
        want.erase(want.lower_bound(100), want.upper_bound(20000));
        EXPECT_EQ(listing(), expected_listing(want));
        EXPECT_EQ(line_at(0).fileIndex, ORIGIN_TYPED);
        EXPECT_EQ(FindLine(31010)->lineNumber, 31010);
        EXPECT_EQ(FindLine(25)->lineNumber, 40);
        ClearWorkspace();
        FreeLoadsubFiles();
        output();
    }
}

using LoadsubList = BicFixture;

TEST_F(LoadsubList, SlotsAreReusedAndLimited)
{
    EXPECT_EQ(AddLoadsubFile("a.bas"), 0);
    EXPECT_EQ(AddLoadsubFile("b.bas"), 1);
    EXPECT_EQ(AddLoadsubFile("a.bas"), 0);  // the same name, the same slot
    EXPECT_EQ(AddLoadsubFile("A.bas"), 2);  // names compare exactly
    for (int i = 3; i < LOADSUB_SLOTS; ++i)
        EXPECT_EQ(AddLoadsubFile(("f" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(AddLoadsubFile("one.too.many"), -1);
    EXPECT_NE(output().find("Error: Too many loadsub files\n"), std::string::npos) << output();
    EXPECT_EQ(AddLoadsubFile("b.bas"), 1);  // names already listed still resolve

    std::free(bic->loadsub[1]);
    bic->loadsub[1] = nullptr;
    EXPECT_EQ(AddLoadsubFile("new.bas"), 1);  // the first free slot
    FreeLoadsubFiles();
    for (char *slot : bic->loadsub)
        EXPECT_EQ(slot, nullptr);
}
