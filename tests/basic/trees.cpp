// Tree helpers, printing details and the type checker's direct interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "basic/keywords.h"
#include "basic/symbol.h"
#include "basic/tree.h"
#include "basic/typecheck.h"
#include "parser_fixture.h"

namespace {

class Trees : public ParserFixture {};

TEST_F(Trees, NumbersPrintSoThatTheyReadBack)
{
    const double values[] = {0.0, 1.0, 1.5, 0.1, 3.14159265, 1e20, 1e-39, 123456789012.0,
                             0.30000000000000004, 2.0 / 3.0, 9.87654321e37, 1234567.0};
    char buf[64];
    for (double v : values) {
        FormatNumber(buf, sizeof buf, v);
        // The comparison is exact on purpose: the printed digits must give back the same double,
        // and 0.30000000000000004 needs 17 significant digits for that.
        EXPECT_EQ(std::strtod(buf, nullptr), v) << buf;
    }
    FormatNumber(buf, sizeof buf, 1.5);
    EXPECT_STREQ(buf, "1.5");  // "%g" when it is exact
    // "%g" alone stops at six digits and would give 3.14159, which reads back as another number,
    // so more digits are printed.
    FormatNumber(buf, sizeof buf, 3.14159265);
    EXPECT_STREQ(buf, "3.14159265");
    // Infinity prints as a word that strtod cannot read, which is why it is checked apart from the
    // table above.
    FormatNumber(buf, sizeof buf, HUGE_VAL);
    EXPECT_STREQ(buf, "maxreal");
}

TEST_F(Trees, DataRepeatCountsAndDimLengths)
{
    // The listing is produced from the stored line, so a repeat count has to survive as a count
    // and not be expanded into 3 zeros.
    parse("10 data 3*0, 1, 2*\"a\"");
    EXPECT_EQ(listed(10), "data 3*0, 1, 2*\"a\"");
    parse("10 dim a$[20], b$");
    EXPECT_EQ(listed(10), "dim a$[20], b$");
}

TEST_F(Trees, TreeNameAndOpHelpers)
{
    TreeNode *id = TypedTree(OP_ID, T_REAL, {ArgText(InternString("alpha"))});
    // The element node takes id as its child, so freeing elem frees id too; a separate
    // FreeTree(id) would free it twice.
    TreeNode *elem = Tree(OP_ELEM1, {ArgTree(id), ArgTree(TypedTree(OP_NUMBER, T_REAL, {ArgNum(1)}))});
    // For an element the name comes from the identifier below it; an op without an identifier,
    // such as end, gives its keyword.
    EXPECT_STREQ(TreeName(elem), "alpha");
    EXPECT_STREQ(TreeName(id), "alpha");
    TreeNode *end = Tree(OP_END, {});
    EXPECT_STREQ(TreeName(end), "end");
    FreeTree(elem);
    FreeTree(end);
    EXPECT_EQ(InternRefCount("alpha"), 0);  // the tree released its name

    EXPECT_EQ(MatOp(OP_PLUS), OP_MAT_ADD);
    EXPECT_EQ(MatOp(OP_MINUS), OP_MAT_SUB);
    EXPECT_EQ(MatOp(OP_TIMES), OP_MAT_MULT);
    EXPECT_EQ(MatOp(OP_DIVIDE), OP_NULL);
    // An op with no matrix form yields OP_NULL and a message; the three valid calls before it must
    // have printed nothing.
    EXPECT_EQ(take_output(), "Error: Wrong operator for matrices.\n");
    EXPECT_EQ(ScalarMatOp(OP_PLUS), OP_MAT_SC_ADD);
    EXPECT_EQ(ScalarMatOp(OP_MINUS), OP_MAT_SC_SUB);
    EXPECT_EQ(ScalarMatOp(OP_TIMES), OP_MAT_SC_MUL);
    EXPECT_EQ(ScalarMatOp(OP_CONCAT), OP_NULL);
    EXPECT_EQ(take_output(), "Error: Wrong operator between scalar and matrix.\n");
    EXPECT_EQ(StringOp(OP_ASSIGN), OP_STRING_ASS);
    EXPECT_EQ(StringOp(OP_EQ), OP_STRING_EQ);
    EXPECT_EQ(StringOp(OP_NE), OP_STRING_NE);
    EXPECT_EQ(StringOp(OP_LT), OP_STRING_LT);
}

TEST_F(Trees, PrintTreeRefusesAnUnknownOp)
{
    TreeNode bad{};
    // OpCount is one past the last valid op, the smallest value that has to be refused.
    bad.op = OpCount;
    EXPECT_EQ(print(&bad), "");
    // The expected text holds the number of ops, so adding or removing one means changing 220
    // here.
    EXPECT_EQ(take_output(), "Error: PrintTree t->op = 220  >=  OpCount = 220\n\n");
    EXPECT_EQ(print(nullptr), "");
}

TEST_F(Trees, BlankOpsAndModeWords)
{
    TreeNode *on = Tree(OP_ON, {});
    EXPECT_EQ(print(on), "on");
    FreeTree(on);
    TreeNode *blank = Tree(OP_BLANK, {});
    EXPECT_EQ(print(blank), "");
    FreeTree(blank);
}

TEST_F(Trees, TypeCheckInternalMessages)
{
    TreeNode *end = Tree(OP_END, {});
    // An op that TypeOf does not handle is reported and then treated as Real, so the caller still
    // gets a usable type.
    EXPECT_EQ(TypeOf(end), T_REAL);
    EXPECT_EQ(take_output(), "Error: Basic Bug!  Forgot TypeOf 18, end.\n");
    EXPECT_EQ(TypeCheck(end), end);
    EXPECT_EQ(take_output(), "Error: Basic Bug!  You forgot about TypeCheck-ing end.\n");
    // FuncCheck returns null for a wrong node but does not free it: end still belongs to the test,
    // which frees it once below.
    EXPECT_EQ(FuncCheck(end), nullptr);
    EXPECT_EQ(take_output(), "Error: Unknown arg to FuncCheck\n");
    FreeTree(end);

    // The second argument is the count found and the third the count wanted; the result is 1 when
    // they agree and 0 after a message.
    EXPECT_EQ(ArgCount(OP_NOT, 0, 1), 0);
    EXPECT_EQ(take_output(), "Error: Too few arguments to function not\n");
    EXPECT_EQ(ArgCount(OP_NEGATE, 2, 1), 0);
    EXPECT_EQ(take_output(), "Error: Too many arguments to function -\n");
    EXPECT_EQ(ArgCount(OP_NOT, 1, 1), 1);

    // The types are, in order, that of the first argument, the one wanted and the one found.
    // T_SAME compares the last with the first, so String against Real fails.
    EXPECT_EQ(FuncArgCheck("f", 2, T_STRING, T_SAME, T_REAL), 0);
    EXPECT_EQ(take_output(), "Error: Function f arg 2 is Real, should be same as first arg\n");
    // Real and Integer count as the same type under T_SAME.
    EXPECT_EQ(FuncArgCheck("f", 2, T_REAL, T_SAME, T_INTEGER), 1);
    EXPECT_EQ(FuncArgCheck("f", 2, T_STRING, T_SAME, T_STRING), 1);
    EXPECT_EQ(FuncArgCheck("f", 1, T_REAL, T_ANY, T_STRING), 1);
    EXPECT_EQ(FuncArgCheck("f", 1, T_BOOLEAN, T_BOOLEAN, T_REAL), 0);
    EXPECT_EQ(take_output(), "Error: Function f arg 1 is Real, should be Boolean\n");
    // T_LINENUM is not a type a function can ask for, so even an equal pair ends in the internal
    // error.
    EXPECT_EQ(FuncArgCheck("f", 1, T_LINENUM, T_LINENUM, T_LINENUM), 0);
    EXPECT_EQ(take_output(), "Error: Basic bug in FuncArgCheck\n");

    // A call whose argument is missing.
    TreeNode *call = Tree(OP_FN1, {ArgFunc(FindKeyword("abs")), ArgNone()});
    EXPECT_EQ(FuncCheck(call), nullptr);
    EXPECT_EQ(take_output(), "Error: Function abs arg 1 is invalid\n");
    FreeTree(call);

    // One Real operand makes the result Real; only two Integers stay Integer.
    EXPECT_EQ(TypeMatch(OP_PLUS, T_INTEGER, T_REAL), T_REAL);
    EXPECT_EQ(TypeMatch(OP_PLUS, T_INTEGER, T_INTEGER), T_INTEGER);
    EXPECT_EQ(NumericCheck(OP_TIMES, T_BOOLEAN), 0);
    EXPECT_EQ(take_output(), "Error: Operand(s) of '*' should be numeric.\n");
    EXPECT_EQ(StringCheck(OP_CONCAT, T_STRING), 1);
}

TEST_F(Trees, CallResultTypes)
{
    parse("x = int(2.5) + abs(-1)");
    ASSERT_NE(bic->immediateTree, nullptr);
    // The right side of the assignment is args[1], and the operands of the sum are the two
    // function calls.
    TreeNode *sum = bic->immediateTree->args[1].tree;
    EXPECT_EQ(sum->args[0].tree->type, T_INTEGER);
    EXPECT_EQ(sum->args[1].tree->type, T_REAL);
    // Integer from int and Real from abs combine to Real, by the same rule as TypeMatch.
    EXPECT_EQ(sum->type, T_REAL);
    parse("mat a = sin(b)");
    ASSERT_NE(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->immediateTree->type, T_REAL);
}

}  // namespace
