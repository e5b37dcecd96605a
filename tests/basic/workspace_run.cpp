// The line table, listing, saving and renumbering, and the run state kept valid while a stopped
// program is edited.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/symbol.h"
#include "basic/workspace.h"
#include "parser_fixture.h"
#include "platform/break_signal.h"
#include "support/size_limit.h"

namespace {

class WorkspaceRun : public ParserFixture {
protected:
    void TearDown() override
    {
        ClearWorkspace();
        ParserFixture::TearDown();
    }

    // A program whose line 10 sets an on error goto handler, run a single step: its line 20, no
    // break pending.
    static TreeNode *stopped_after_setting_a_handler()
    {
        lines({"10 on error goto 100", "20 x = x + 1", "100 z = errn"});
        ResetRun(0);
        bic->singleStep = 1;
        RunProgram();  // line 10 sets the handler
        pl_break_clear();
        return FindLine(20)->statement;
    }
    static void lines(const std::vector<std::string> &text)
    {
        for (const std::string &t : text)
            ASSERT_EQ(parse(t), 0) << t;
    }

    static std::vector<int32_t> numbers()
    {
        std::vector<int32_t> n;
        for (const LineEntry *e = bic->lineFirst; e != bic->lineEnd; e = e->next)
            n.push_back(e->lineNumber);
        return n;
    }

    static std::string listing(int32_t from = 1, int32_t to = MAX_LINE_NUM)
    {
        char *buf = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buf, &size);
        ListLines(f, from, to);
        std::fclose(f);
        std::string text(buf, size);
        std::free(buf);
        return text;
    }

    static double real(const char *name)
    {
        Symbol *s = FindSymbol(name);
        return s != nullptr && s->value.type == T_REAL_VAR ? s->value.v.real : -12345.0;
    }
};

TEST_F(WorkspaceRun, LinesStaySortedThroughInsertReplaceDeleteAndGrowth)
{
    lines({"50 x = 5", "10 x = 1", "30 x = 3", "20 x = 2", "40 x = 4", "60 x = 6"});  // grows past 4
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(bic->lineEnd->lineNumber, MAX_LINE_NUM);
    lines({"30 y = 3"});
    EXPECT_EQ(listing(30, 30), "   30\ty = 3\n");
    DeleteLine(10);
    DeleteLine(35);  // absent: nothing
    EXPECT_EQ(numbers(), (std::vector<int32_t>{20, 30, 40, 50, 60}));
    EXPECT_EQ(FindLine(45)->lineNumber, 50);
    EXPECT_EQ(FindLine(61), bic->lineEnd);

    // Both ends of the table: the last line and the first go, a line before the first and one past
    // the last come, lines arrive in decreasing and mixed order between others; a tab-led line is
    // numbered past the last line as it now is.
    DeleteLine(60);
    DeleteLine(20);
    lines({"\tx = 8"});
    EXPECT_EQ(numbers(), (std::vector<int32_t>{30, 40, 50, 60}));
    lines({"5 x = 0", "70 x = 7", "48 x = 48", "46 x = 46", "44 x = 44", "47 x = 47", "45 x = 45", "1 x = -1"});
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 5, 30, 40, 44, 45, 46, 47, 48, 50, 60, 70}));
    EXPECT_EQ(listing(44, 48), "   44\tx = 44\n   45\tx = 45\n   46\tx = 46\n   47\tx = 47\n   48\tx = 48\n");
    EXPECT_EQ(FindLine(0)->lineNumber, 1);
    EXPECT_EQ(FindLine(49)->lineNumber, 50);
    for (int32_t n : {1, 70, 46})
        DeleteLine(n);
    lines({"\tx = 9"});
    EXPECT_EQ(numbers(), (std::vector<int32_t>{5, 30, 40, 44, 45, 47, 48, 50, 60, 70}));
    EXPECT_EQ(listing(70, 70), "   70\tx = 9\n");
    EXPECT_EQ(DeleteLines(1, 44), 4);
    EXPECT_EQ(DeleteLines(60, MAX_LINE_NUM), 2);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{45, 47, 48, 50}));
    ClearWorkspace();
    EXPECT_EQ(numbers(), (std::vector<int32_t>{}));
    EXPECT_EQ(FindLine(1), bic->lineEnd);
    lines({"\tx = 1", "20 x = 2"});
    EXPECT_EQ(listing(), "   10\tx = 1\n   20\tx = 2\n");
}

TEST_F(WorkspaceRun, ListingRangesAndIndent)
{
    EXPECT_EQ(listing(), "");
    EXPECT_NE(output().find("Workspace empty."), std::string::npos);
    lines({"50 x = 1", "100            y = 2"});
    EXPECT_EQ(listing(50, 5000), "   50\tx = 1\n  100\t    y = 2\n");
    EXPECT_EQ(listing(5000, 6000), "");
    EXPECT_NE(output().find("No lines in range."), std::string::npos);
}

TEST_F(WorkspaceRun, RetypedLineKeepsSingleStepNewLineEndsIt)
{
    lines({"10 x = 1", "20 x = 2"});
    bic->singleStep = 1;
    lines({"10 x = 5"});
    EXPECT_EQ(bic->singleStep, 1);
    lines({"15 x = 7"});
    EXPECT_EQ(bic->singleStep, 0);
    EXPECT_EQ(bic->changed, 1);
}

TEST_F(WorkspaceRun, RenumberMapsTargetsAndRefusesOverlaps)
{
    lines({"10 goto 30", "20 goto 10", "30 goto 99"});
    Renumber(1, MAX_LINE_NUM, 10);
    EXPECT_EQ(listing(), "   10\tgoto 30\n   20\tgoto 10\n   30\tgoto 99\n");
    Renumber(10, 20, 100);  // 30 follows the range and is at most 100 + 10 * 3
    EXPECT_NE(output().find("Cannot overlap lines in renumber."), std::string::npos);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20, 30}));
    Renumber(20, 30, 100);
    EXPECT_EQ(listing(), "   10\tgoto 110\n  100\tgoto 10\n  110\tgoto 99\n");
}

TEST_F(WorkspaceRun, RenumberNeverPassesTheLargestLineNumber)
{
    lines({"10 x = 1", "20 x = 2", "30 x = 3"});
    bic->changed = 0;
    Renumber(1, MAX_LINE_NUM, MAX_LINE_NUM - 20);  // the third line would be MAX_LINE_NUM itself
    EXPECT_NE(output().find("Cannot renumber: line numbers would pass 2147483646."), std::string::npos);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(bic->changed, 0);
    Renumber(1, MAX_LINE_NUM, MAX_LINE_NUM - 21);  // the last one fits
    EXPECT_EQ(numbers(), (std::vector<int32_t>{MAX_LINE_NUM - 21, MAX_LINE_NUM - 11, MAX_LINE_NUM - 1}));
}

TEST_F(WorkspaceRun, SaveThatCannotBeWrittenKeepsTheChangedFlag)
{
    std::vector<std::string> program;
    for (int n = 10; n <= 1000; n += 10)
        program.push_back(std::to_string(n) + " x = " + std::to_string(n));
    lines(program);
    ASSERT_EQ(bic->changed, 1);
    char path[] = "/tmp/tinkra_save_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // No room for the listing (a file-size limit, as a full disk; the message still fits): the save
    // fails, says why, and the program stays marked as changed.
    const int32_t failed = size_limit::run(512, [&] {
        const bool said = SaveProgram(path, 0) == 1 &&
                          output().find(std::string("Cannot write file '") + path + "': File too large") !=
                              std::string::npos;
        return said && bic->changed == 1 ? 1 : 0;
    });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(bic->changed, 1);

    EXPECT_EQ(SaveProgram(path, 0), 0);
    EXPECT_EQ(bic->changed, 0);
    std::remove(path);
}

TEST_F(WorkspaceRun, ReadIntoFloatTargetStoresTheValue)
{
    float field = 0.0f;
    Symbol *s = CreateSymbol("f.x", 1);
    s->bound = 1;
    s->value.type = T_FLOAT_PTR;
    s->value.v.ptr = &field;
    lines({"10 data 2.5", "20 read f.x"});
    ASSERT_EQ(RunCommand(), 0) << output();
    EXPECT_EQ(field, 2.5f) << output();
}

// The DATA list being read is replaced while the program is paused: reading starts again at
// that line instead of walking freed nodes.
TEST_F(WorkspaceRun, RetypingTheDataLineWhilePausedRestartsReading)
{
    lines({"10 data 1, 2, 3", "20 read a", "30 pause", "40 read b"});
    RunCommand();
    ASSERT_EQ(bic->singleStep, 1);
    EXPECT_EQ(real("a"), 1.0);
    lines({"10 data 7, 8"});
    EXPECT_NE(output().find("Note: Line 10 changed"), std::string::npos);
    RunProgram();
    EXPECT_EQ(real("b"), 7.0);
}

// Lines deleted, inserted, replaced and renumbered while the program is paused between two
// restores: each restore reads the first DATA line the program has then.
TEST_F(WorkspaceRun, RestoreFindsTheFirstDataLineAsTheProgramNowIs)
{
    lines({"10 restore", "20 read a", "30 pause", "40 goto 10", "100 x = 0", "110 data 1", "120 data 9"});
    RunCommand();
    ASSERT_EQ(bic->singleStep, 1);
    EXPECT_EQ(real("a"), 1.0);
    auto again = [](double expected) {
        bic->singleStep = 0;
        RunProgram();
        ASSERT_EQ(bic->singleStep, 1) << "paused again";
        EXPECT_EQ(real("a"), expected);
    };
    again(1.0);                        // nothing changed
    lines({"50 data 2"});              // a DATA line before the first one
    again(2.0);
    lines({"50 data 3, 4"});           // that line replaced
    again(3.0);
    DeleteLine(50);                    // and deleted
    again(1.0);
    lines({"110 rem no data"});        // the first DATA line is no longer one
    again(9.0);
    lines({"100 data 5"});             // a line that was not DATA becomes the first
    again(5.0);
    Renumber(1, MAX_LINE_NUM, 1000);   // the same line under another number
    again(5.0);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1000, 1010, 1020, 1030, 1040, 1050, 1060}));
    EXPECT_EQ(DeleteLines(1040, 1060), 3);   // no DATA left
    bic->singleStep = 0;
    RunProgram();
    EXPECT_EQ(bic->errn, BE_EOF);
    EXPECT_STREQ(bic->errm, "No more data to read.");
}

// The DATA line being read is deleted while the program is paused: reading goes on with the DATA
// after it.
TEST_F(WorkspaceRun, DeletingTheDataLineWhilePausedGoesOnWithTheNextOne)
{
    lines({"10 data 1, 2", "20 data 3", "30 read a", "40 pause", "50 read b", "60 restore", "70 read c"});
    RunCommand();
    ASSERT_EQ(bic->singleStep, 1);
    EXPECT_EQ(real("a"), 1.0);
    DeleteLine(10);
    EXPECT_NE(output().find("Note: Line 10 changed: READ goes on with the DATA from line 10 on."), std::string::npos);
    RunProgram();
    EXPECT_EQ(real("b"), 3.0);
    EXPECT_EQ(real("c"), 3.0);
}

// A return whose line was deleted while the subroutine was paused goes on at the line after it.
TEST_F(WorkspaceRun, ReturnToADeletedLineGoesOnAtTheNextOne)
{
    lines({"10 gosub 100", "20 y = 2", "30 z = 3", "40 end", "100 pause", "110 return"});
    RunCommand();
    ASSERT_EQ(bic->singleStep, 1);
    DeleteLine(20);
    RunProgram();
    EXPECT_EQ(FindSymbol("y"), nullptr);
    EXPECT_EQ(real("z"), 3.0);
}

TEST_F(WorkspaceRun, DeletingTheOnErrorLineKeepsTheHandler)
{
    lines({"10 on error goto 100", "20 pause", "30 x = 1/0", "100 y = 9"});
    RunCommand();
    ASSERT_EQ(bic->singleStep, 1);
    lines({"10 rem gone"});
    DeleteLine(10);
    bic->singleStep = 0;
    RunProgram();
    EXPECT_EQ(bic->errn, 101);
    EXPECT_EQ(real("y"), 9.0);
}

TEST_F(WorkspaceRun, NextLineAndForFramesFollowTableGrowth)
{
    lines({"10 for i = 1 to 3", "20 pause", "30 next i"});
    RunCommand();  // the for moves to 30, next loops back to 20, pause
    ASSERT_EQ(bic->singleStep, 1);
    ASSERT_EQ(bic->forCount, 1);
    lines({"40 x = 1", "50 x = 2", "60 x = 3", "70 x = 4", "80 x = 5"});  // the buffer moves
    bic->singleStep = 1;
    EXPECT_EQ(bic->nextLine, FindLine(bic->nextLineNum));
    EXPECT_EQ(bic->forStack[0].loopEntry, FindLine(static_cast<int32_t>(bic->forStack[0].loopLine)));
    while (!bic->stopped) {  // the pause stops every pass
        bic->singleStep = 0;
        RunProgram();
    }
    EXPECT_EQ(real("i"), 4.0);
    EXPECT_EQ(real("x"), 5.0);
}

// A program halted inside a FOR loop (by `stop` or by `pause`), then a range of lines above the
// loop deleted at once (`del 1-20`): the rest of the table moves down in one move, and the next line
// and the loop's frame move with it, so the run entered again goes on where it halted and the loop
// runs its last pass. (At the console a deletion ends single-step mode: this is the run state that
// the run loop meets when it is entered again.)
TEST_F(WorkspaceRun, DeletingARangeAboveAHaltedLoopKeepsTheNextLineAndTheLoop)
{
    for (const char *halt : {"stop", "pause"}) {
        SCOPED_TRACE(halt);
        ClearWorkspace();
        lines({"10 x = 100", "20 y = 0", "30 for i = 1 to 3", "40 x = x + i", std::string("50 if i = 2 then ") + halt,
               "60 next i", "70 y = 1"});
        RunCommand();
        ASSERT_EQ(real("x"), 103.0) << output();
        ASSERT_EQ(bic->forCount, 1);
        ASSERT_EQ(bic->nextLineNum, 60);
        ASSERT_EQ(DeleteLines(1, 20), 2);
        ASSERT_EQ(numbers(), (std::vector<int32_t>{30, 40, 50, 60, 70}));
        bic->stopped = 0;
        bic->singleStep = 0;
        RunProgram();
        EXPECT_EQ(real("x"), 106.0) << output();
        EXPECT_EQ(real("i"), 4.0);
        EXPECT_EQ(real("y"), 1.0);
    }
}

// A program halted inside a FOR loop, then a range of lines deleted that holds the line the run goes on
// at: the run entered again goes on at the first line after the range (as a single deletion of that line
// has it), never at the deleted line's record, which the table takes back for lines stored later.
TEST_F(WorkspaceRun, DeletingARangeThatHoldsAHaltedRunsNextLineGoesOnAfterTheRange)
{
    const struct {
        const char *name;
        int32_t from, to;   // the range deleted; the run halts before line 50
        std::vector<int32_t> left;
        double y, z;        // the passes through lines 50 and 60: a deleted one ran only before the halt
    } rows[] = {
        {"the next line alone", 50, 50, {10, 20, 30, 40, 60, 70, 80}, 1, 3},
        {"the next line and the one after it", 45, 65, {10, 20, 30, 40, 70, 80}, 1, 1},
        {"the halting line and the next line", 35, 55, {10, 20, 30, 60, 70, 80}, 1, 3},
    };
    for (const char *halt : {"stop", "pause"}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(halt) + ", " + row.name);
            ClearWorkspace();
            lines({"10 x = 100", "20 for i = 1 to 3", "30 x = x + i", std::string("40 if i = 2 then ") + halt,
                   "50 y = y + 1", "60 z = z + 1", "70 next i", "80 w = 1"});
            RunCommand();
            ASSERT_EQ(real("x"), 103.0) << output();
            ASSERT_EQ(bic->nextLineNum, 50);
            ASSERT_EQ(DeleteLines(row.from, row.to), static_cast<int32_t>(8 - row.left.size()));
            ASSERT_EQ(numbers(), row.left);
            bic->stopped = 0;
            bic->singleStep = 0;
            RunProgram();
            EXPECT_EQ(real("x"), 106.0) << output();
            EXPECT_EQ(real("i"), 4.0);
            EXPECT_EQ(real("y"), row.y);
            EXPECT_EQ(real("z"), row.z);
            EXPECT_EQ(real("w"), 1.0);
        }
    }
}

TEST_F(WorkspaceRun, RenumberWhileStoppedMapsTheRunState)
{
    lines({"10 gosub 100", "20 y = 2", "30 end", "100 pause", "110 return"});
    RunCommand();
    ASSERT_EQ(bic->singleStep, 1);
    Renumber(1, MAX_LINE_NUM, 1000);
    bic->singleStep = 0;
    RunProgram();
    EXPECT_EQ(real("y"), 2.0);
    EXPECT_EQ(numbers(), (std::vector<int32_t>{1000, 1010, 1020, 1030, 1040}));
}

// An expression nested so deep that its operands no longer fit on the 40-cell value stack fails
// exactly where it always did, however its operands are evaluated.
TEST_F(WorkspaceRun, DeepExpressionsOverflowTheValueStackAtFortyCells)
{
    auto nested = [](int depth, const char *leaf, const char *op) {
        std::string e = leaf;
        for (int i = 0; i < depth; ++i)
            e = std::string(leaf) + op + "(" + e + ")";
        return e;
    };
    lines({"10 x = " + nested(39, "1", " + "), "20 y = " + nested(40, "1", " + ")});
    EXPECT_NE(RunCommand(), 0);
    EXPECT_EQ(real("x"), 40.0);
    EXPECT_EQ(FindSymbol("y"), nullptr);
    EXPECT_EQ(bic->errn, BE_ABORT);
    EXPECT_STREQ(bic->errm, "Stack overflow (PushReal).  Basic bug!");

    lines({"10 s$ = " + nested(39, "\"a\"", " & "), "20 t$ = " + nested(40, "\"a\"", " & ")});
    EXPECT_NE(RunCommand(), 0);
    EXPECT_STREQ(bic->errm, "Stack overflow (PushString).  Basic bug!");
}

// Every run frees the variables: names cached in the program's trees are looked up again.
TEST_F(WorkspaceRun, CachedNamesFollowTheVariablesFromRunToRun)
{
    lines({"10 for i = 1 to 3", "20 x = x + i", "30 next i", "40 dim a(2)", "50 a(2) = x"});
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(RunCommand(), 0) << output();
        EXPECT_EQ(real("x"), 6.0);
        EXPECT_EQ(static_cast<double *>(FindSymbol("a")->value.v.ptr)[1], 6.0);
    }
}

TEST_F(WorkspaceRun, BreakCountBeforeAStatement)
{
    pl_break_clear();
    pl_break_add();
    EXPECT_TRUE(raises([] { CheckBreak(); }, BE_BREAK, "Processing aborted."));
    pl_break_add();
    pl_break_add();
    EXPECT_TRUE(raises([] { CheckBreak(); }, BE_FATAL, "Processing aborted."));
    EXPECT_EQ(pl_break_count(), 0u);
}

TEST_F(WorkspaceRun, OneBreakIsCaughtByTheHandlerTwoStop)
{
    TreeNode *stmt = stopped_after_setting_a_handler();
    pl_break_add();
    EXPECT_EQ(ExecStmt(stmt), STMT_CAUGHT);
    EXPECT_EQ(bic->errn, BE_BREAK);
    SetRecoveryDepth(0);
    pl_break_add();
    pl_break_add();
    EXPECT_EQ(ExecStmt(stmt), STMT_FATAL);
    EXPECT_EQ(bic->errn, BE_FATAL);
    EXPECT_EQ(FindSymbol("x"), nullptr);  // neither statement ran
}

// Once a handler has taken a break, the next single break is the fatal one, in the handler too: a
// handler that goes back to the work would otherwise catch every break. A new run starts afresh.
TEST_F(WorkspaceRun, OnceAHandlerTookABreakTheNextIsFatal)
{
    TreeNode *stmt = stopped_after_setting_a_handler();
    pl_break_add();
    EXPECT_EQ(ExecStmt(stmt), STMT_CAUGHT);
    EXPECT_EQ(bic->errn, BE_BREAK);
    EXPECT_TRUE(BreakTakenByHandler());
    // Inside the handler one break is due at once.
    pl_break_add();
    EXPECT_TRUE(BreakDue());
    EXPECT_EQ(ExecStmt(FindLine(100)->statement), STMT_FATAL);
    EXPECT_EQ(bic->errn, BE_FATAL);
    // A command that runs the program again forgets it: one break is error 300 again.
    ForgetBreakTakenByHandler();
    ResetRun(0);
    pl_break_add();
    EXPECT_TRUE(raises([] { CheckBreak(); }, BE_BREAK, "Processing aborted."));
}

}  // namespace
