// Numbered lines, comments, syntax lines, line numbers and the parser's messages with their carets.
#include <gtest/gtest.h>

#include <string>

#include "basic/tree.h"
#include "parser_fixture.h"

namespace {

// Adds nothing to the fixture but a suite name. The tests set fields such as interactive,
// lineOffset and options directly on bic, and within one test such a setting holds for all the
// lines parsed after it.
class ParserLines : public ParserFixture {};

TEST_F(ParserLines, StoreReplaceAndDelete)
{
    parse("20 y = 2");
    parse("10 x = 1");
    parse("10 x = 3");
    EXPECT_EQ(stored_lines(), 2);
    EXPECT_EQ(listed(10), "x = 3");
    // A numbered line goes into the program and leaves no immediate statement behind for the
    // read-eval loop to run.
    EXPECT_EQ(bic->immediateTree, nullptr);
    parse("10");
    EXPECT_EQ(stored_lines(), 1);
    // FindLine can return an entry with another number, so listed() compares the number before it
    // reports a line as present.
    EXPECT_EQ(listed(10), "<no line>");
    parse("   30   ");  // blanks around a lone number: still a delete of a missing line
    EXPECT_EQ(stored_lines(), 1);
    EXPECT_EQ(take_output(), "");
    EXPECT_EQ(bic->errorFlag, 0u);
}

TEST_F(ParserLines, LabelsAndComments)
{
    const struct {
        const char *typed;
        const char *listed;
    } cases[] = {
        {"10 foo:", "foo: "},
        {"10 foo: x = 1", "foo: x = 1"},
        {"10 ! note", "! note"},
        {"10 x = 1   ! note", "x = 1   ! note"},
        {"10 x = 1! note", "x = 1! note"},
        {"10 foo: ! c", "foo: ! c"},
        {"10 foo:! c", "foo: ! c"},
        {"10 foo:   ! c", "foo:   ! c"},
        {"10 rem hello", "rem hello"},
        {"10 REM Hello", "REM Hello"},
        {"10 foo: rem x", "foo: rem x"},
        {"10     x = 1", "     x = 1"},
        {"10\t\tx = 1", "\tx = 1"},
        {"10 if a = 1 then print \"!\" ! real", "if a = 1 then print \"!\" ! real"},
    };
    for (const auto &c : cases) {
        parse(c.typed);
        EXPECT_EQ(listed(10), c.listed) << c.typed;
        // Typed again as listed, the line stays as it is.
        parse(std::string("10\t") + listed(10));
        EXPECT_EQ(listed(10), c.listed) << c.typed;
    }
    EXPECT_EQ(take_output(), "");
}

TEST_F(ParserLines, CommentTraceWithOptionB)
{
    // Options are indexed by their letter; setting the entry has the effect of giving option B.
    bic->options['B'] = 1;
    testing::internal::CaptureStderr();
    parse("10 x = 1 ! traced");
    // The blank before the exclamation mark lies inside the quotes: it is part of the stored
    // comment, which is how the listing can give back the original spacing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "' ! traced'\n");
}

// A numbered line that does not parse is reported and still stored, its text held in an OP_SYNTAX
// node, so that it can be listed and corrected. Lines with type errors are treated otherwise; see
// RejectedLinesAreNeitherStoredNorRun.
TEST_F(ParserLines, SyntaxErrorsStoreTheText)
{
    parse("10 x = = 1");
    EXPECT_EQ(bic->errorFlag, 1u);
    ASSERT_NE(FindLine(10)->statement, nullptr);
    EXPECT_EQ(FindLine(10)->statement->op, OP_SYNTAX);
    EXPECT_EQ(listed(10), "x = = 1");
    // 8 columns for the prompt and 7 for "10 x = " give 15 dashes, with the caret under the second
    // equals sign.
    EXPECT_EQ(take_output(), "---------------^--- parse error\n");
    parse("20 foo: print print ! gone too");
    EXPECT_EQ(listed(20), "foo: print print ! gone too");
    // The label was read before the error, so it is kept as a real label and not as part of the
    // raw text.
    EXPECT_EQ(dump_label(20), "foo");
    take_output();
    // The listing reads back to the same syntax line.
    parse("20\t" + listed(20));
    EXPECT_EQ(listed(20), "foo: print print ! gone too");
    parse("30 if x > 1 then 2 +");
    EXPECT_EQ(listed(30), "if x > 1 then 2 +");
    parse("40 x = (1");
    EXPECT_EQ(listed(40), "x = (1");
    EXPECT_EQ(stored_lines(), 4);
}

TEST_F(ParserLines, SyntaxErrorsInIfBranchesKeepOnlyTheBranch)
{
    // In the third line a parsed else branch would list as "else goto z". It comes back as "else
    // z", so after a bad then branch the text is kept raw to the end of the line.
    const char *const lines[] = {
        "if x > 1 then y = 1 else z = (",
        "if x > 1 then y = = 1 else z = 2",
        "if x > 1 then y = else z",
        "if x > 1 then print print",
    };
    for (const char *line : lines) {
        parse(std::string("50 ") + line);
        EXPECT_EQ(listed(50), line);
        parse("50\t" + listed(50));
        EXPECT_EQ(listed(50), line);
    }
    parse("60 if x > 1 then y = 1 else z = (");
    // Argument 0 is the condition, 1 the then branch and 2 the else branch. The error is in the
    // last one, so the "if" itself remains an ordinary node.
    const TreeNode *branch = FindLine(60)->statement->args[2].tree;
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->op, OP_SYNTAX);
    // The raw text begins at the branch, without "else", which the listing of the "if" supplies;
    // otherwise the word would be listed twice.
    EXPECT_STREQ(branch->args[0].text, "z = (");
}

// A line that parses but breaks a type rule is dropped whole, unlike a numbered line with a syntax
// error. For an immediate statement, either kind of error leaves immediateTree null, so there is
// nothing to run.
TEST_F(ParserLines, RejectedLinesAreNeitherStoredNorRun)
{
    parse("10 x = \"a\" + 1");
    EXPECT_EQ(bic->errorFlag, 1u);
    EXPECT_EQ(stored_lines(), 0);
    EXPECT_EQ(take_output(), "Error: Operands of '+' do not match.\n");
    parse("x = \"a\"");
    EXPECT_EQ(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->errorFlag, 1u);
    EXPECT_EQ(take_output(), "Error: Operands of '=' do not match.\n");
    parse("if x > 1 then y = \"s\"");
    EXPECT_EQ(bic->immediateTree, nullptr);
    take_output();
    parse("if x > 1 then print print");  // a reported parse error: not run either
    EXPECT_EQ(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->errorFlag, 1u);
    take_output();
    parse("x = 1 ! comments end numbered lines only");
    EXPECT_EQ(bic->immediateTree, nullptr);
    EXPECT_EQ(bic->errorFlag, 1u);
}

TEST_F(ParserLines, LineNumbers)
{
    // The fraction is reported and cut off, and the line is stored all the same, under number 1.
    parse("1.5 x = 1");
    EXPECT_EQ(take_output(), "Error: You must use integer line numbers.\n");
    EXPECT_EQ(listed(1), "x = 1");
    parse("2147483647 x = 2");
    EXPECT_EQ(take_output(), "Error: Line number 2147483647 too big.\n");
    // A number that is too big is brought down to 10000000, and the line is kept there.
    EXPECT_EQ(listed(10000000), "x = 2");
    parse("goto 2.5");
    EXPECT_EQ(take_output(), "Error: You must use integer line numbers.\n");
    EXPECT_EQ(immediate(), "goto 2");
    // Set after the checks above because it shifts what follows: the line's own number (10 + 2000
    // = 2010) and also the target of a goto, so that jumps inside the shifted lines still meet.
    bic->lineOffset = 2000;
    parse("10 y = 1");
    EXPECT_EQ(listed(2010), "y = 1");
    parse("20 goto 10");
    EXPECT_EQ(listed(2020), "goto 2010");
}

TEST_F(ParserLines, AutomaticLineNumbers)
{
    parse("\tx = 1");
    EXPECT_EQ(listed(10), "x = 1");
    parse("123 y = 2");
    parse("\ty = 3");
    EXPECT_EQ(listed(130), "y = 3");
    EXPECT_EQ(bic->provenance & PROV_NOT_PROGRAM, PROV_NOT_PROGRAM);
    // A loadsub file whose offset is 2000 while the workspace ends at 1500.
    parse("1500 z = 1");
    bic->lineOffset = 2000;
    parse("\tz = 2");
    // The count goes on from the larger of the offset and the last line: 2000 gives 2010, not 1510
    // from the last line, and the offset is not added a second time.
    EXPECT_EQ(listed(2010), "z = 2");
}

TEST_F(ParserLines, ParseErrorCaretColumns)
{
    bic->interactive = 0;  // a file: the line is echoed once, no prompt width
    parse("x = = 1");
    EXPECT_EQ(take_output(), "x = = 1\n----^--- parse error\n");
    parse("x\t= = 1");
    // A tab counts up to the next multiple of 8: x is in column 0, the first equals sign in column
    // 8 and the second in column 10, hence 10 dashes.
    EXPECT_EQ(take_output(), "x\t= = 1\n----------^--- parse error\n");
    parse("10\tprint\t((1");
    // The error is the end of the line, so the caret stands one past the last character: "print"
    // starts at 8, "((1" at 16, and the end is at 19.
    EXPECT_EQ(take_output(), "10\tprint\t((1\n-------------------^--- parse error\n");
    bic->interactive = 1;  // at the terminal: the prompt "Tinkra> " is counted
    parse("x\t= = 1");
    EXPECT_EQ(take_output(), "------------------^--- parse error\n");
    parse("x = = 1");
    EXPECT_EQ(take_output(), "------------^--- parse error\n");
}

// When a file is loaded, the line is shown before its first message so that the reader can tell
// which line is meant. The second case gives two messages under a single echo.
TEST_F(ParserLines, EchoOnceWhenLoading)
{
    bic->interactive = 0;
    parse("10 x = 2147483648 +");
    EXPECT_EQ(take_output(), "10 x = 2147483648 +\n-------------------^--- parse error\n");
    parse("1.5 x = \"a\" + 1");
    EXPECT_EQ(take_output(),
              "1.5 x = \"a\" + 1\nError: You must use integer line numbers.\n"
              "Error: Operands of '+' do not match.\n");
}

TEST_F(ParserLines, SemanticMessages)
{
    // The stored flag separates messages that reject the line from those that merely report: a
    // wrong object of "if" and an exponent past the limit leave the line in the program. In the
    // caret cases the dashes include the 8 columns of the prompt, so "10 dim a$[0]" has 8 + 11 =
    // 19, with the caret under the closing bracket.
    const struct {
        const char *line;
        const char *output;
        bool stored;  // for numbered lines: the line is kept
    } cases[] = {
        {"10 sin(1)", "Error: Function sin return value is ignored.\n", false},
        {"10 x = deg", "Error: Function deg does not return a value.\n", false},
        {"10 if a = 1 then dim b(3)", "Error: Invalid object of if statement.\n", true},
        {"10 if a = 1 then for i = 1 to 2", "Error: Invalid object of if statement.\n", true},
        {"10 if a = 1 then next i", "Error: Invalid object of if statement.\n", true},
        {"10 if a = 1 then data 1", "Error: Invalid object of if statement.\n", true},
        {"10 data 3/4", "Error: Invalid data statement.\n", false},
        {"10 data 1, 2&3", "Error: Invalid data statement.\n", false},
        {"10 data 1e30*5", "Error: Invalid data statement.\n", false},
        {"10 data 1, 3e9*5", "Error: Invalid data statement.\n", false},
        {"10 mat a = b / c", "Error: Wrong operator for matrices.\n", false},
        {"10 mat a = (2) / b", "Error: Wrong operator between scalar and matrix.\n", false},
        {"10 dim a(3)[10]", "----------------------^--- String length only allowed for strings.\n", false},
        {"10 dim a$[2.5]", "---------------------^--- Length of string should be integer.\n", false},
        {"10 dim a$[5000]", "----------------------^--- String length greater than maximum of 4095.\n", false},
        {"10 dim a$[0]", "-------------------^--- String length must be positive.\n", false},
        {"10 dim a", "----------------^--- Dimensions missing.\n", false},
        {"10 dim x$, a[10]", "--------------------^--- Dimensions missing.\n", false},
        {"10 wi llc sin", "--------------------^--- This function not allowed here.\n", false},
        {"10 x = sin(1, 2)", "Error: Function sin passed 2 args, needs 1\n", false},
        {"10 x = sin", "Error: Function sin passed 0 arg, needs 1\n", false},
        {"10 x = sin()", "Error: Function sin passed 0 arg, needs 1\n", false},
        {"10 movez(1, 2, 3)", "Error: Function movez passed 3 args, needs 1 to 2\n", false},
        {"10 s$ = chr$(\"a\")", "Error: Function chr$ arg 1 is String, should be Integer\n", false},
        {"10 x = pos(\"a\", 1)", "Error: Function pos arg 2 is Real, should be String\n", false},
        {"10 mat a = chr$(b)", "Error: MAT function chr$ does not return Real\n", false},
        {"10 mat a = date$", "Error: Function date$ passed 0 arg, needs 1\n", false},
        {"10 if 1 and a = b then 5", "Error: Left operand of and should be boolean.\n", false},
        {"10 if a = b or 1 then 5", "Error: Right operand of or should be boolean.\n", false},
        {"10 x = 1 = 2", "Error: Operands of '=' do not match.\n", false},
        {"10 s$ = 1 & 2", "Error: Operand(s) of '&' should be strings.\n", false},
        {"10 s$ = a$ - b$", "Error: Operand(s) of '-' should be numeric.\n", false},
        {"10 x = a$ ^ 2", "Error: Operands of '^' do not match.\n", false},
        {"10 for i = \"a\" to 2", "Error: initial value should be numeric.\n", false},
        {"10 for i = 1 to \"b\"", "Error: final value should be numeric.\n", false},
        {"10 for i% = 1 to 2 step s$", "Error: step value should be numeric.\n", false},
        {"10 if 1 then 5", "Error: Condition in 'if' should be boolean.\n", false},
        {"10 if not (a = b) then 5", "Error: Operand(s) of 'not' should be numeric.\n", false},
        {"10 x = -a$", "Error: Operand(s) of '-' should be numeric.\n", false},
        {"10 x = a(\"s\")", "Error: Subscript 1 of a should be numeric.\n", false},
        {"10 x = a(1, \"s\")", "Error: Subscript 2 of a should be numeric.\n", false},
        {"10 a$(1, 2, s$) = \"\"", "Error: Subscript 3 of a$ should be numeric.\n", false},
        {"10 s$ = a[1]", "Error: Operand(s) of '<substr>' should be strings.\n", false},
        {"10 s$ = a$[\"x\"]", "Error: Operand(s) of '<substr>' should be numeric.\n", false},
        {"10 s$ = a$[1, \"x\"]", "Error: Operand(s) of '<substr_P>' should be numeric.\n", false},
        {"10 s$ = a$[1; b$]", "Error: Operand(s) of '<substr_N>' should be numeric.\n", false},
        {"10 x = maxreal + 1e39", "Error: Exponent too large: 39\n", true},
    };
    for (const auto &c : cases) {
        parse(c.line);
        EXPECT_EQ(take_output(), c.output) << c.line;
        // The number is compared because the entry returned may belong to another line when 10 is
        // absent.
        EXPECT_EQ(FindLine(10)->lineNumber == 10, c.stored) << c.line;
        if (!c.stored) {
            EXPECT_EQ(bic->errorFlag, 1u) << c.line;
        }
        // Without this, a line kept by one case would still be there for the next, and a rejected
        // line would look stored.
        DeleteLine(10);
    }
}

TEST_F(ParserLines, FileNameChecks)
{
    parse("load \"a*b\"");
    EXPECT_EQ(take_output(), "Error: File name contains invalid character '*'.\n");
    EXPECT_EQ(bic->errorFlag, 1u);
    parse("save \"\"");
    EXPECT_EQ(take_output(), "Error: File name is null.\n");
    parse("loadsub \"a\x01\"");
    // A character that cannot be printed is named by its code, where the star above is shown as
    // itself.
    EXPECT_EQ(take_output(), "Error: File name contains invalid character 0x01.\n");
}

TEST_F(ParserLines, ImmediateCommandsRunInsideTheParse)
{
    parse("quit");
    EXPECT_EQ(bic->quitRequested, 1);
    EXPECT_EQ(bic->errorFlag, 0u);
    // Cleared so that the next check proves that the short form "exi" sets the request again.
    bic->quitRequested = 0;
    parse("exi");
    EXPECT_EQ(bic->quitRequested, 1);
    parse("help map");
    parse("dumptree 10-20");
    parse("");
    EXPECT_EQ(take_output(), "");
    EXPECT_EQ(bic->errorFlag, 0u);
    // A command keeps the rest of its line intact, whatever it does to the line buffer.
    parse("list 10-20");
    EXPECT_EQ(bic->errorFlag, 0u);
    parse("list %");
    EXPECT_EQ(bic->errorFlag, 0u);
    parse("renum 100 in 10-20");  // "in" is a command word only: not a renum argument
    EXPECT_EQ(bic->errorFlag, 1u);
}

// As a numbered line, "option" is a syntax error and is stored as raw text. The immediate form
// lists its letter without the quotes it was typed with.
TEST_F(ParserLines, OptionOnlyAsAnImmediateStatement)
{
    parse("option \"F\"");
    EXPECT_EQ(immediate(), "option F");
    parse("10 option \"F\"");
    EXPECT_EQ(bic->errorFlag, 1u);
    EXPECT_EQ(FindLine(10)->statement->op, OP_SYNTAX);
}

}  // namespace
