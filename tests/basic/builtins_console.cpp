// Built-in functions, arrays and mat statements typed at the console, run as a process.
#include <gtest/gtest.h>

#include <string>

#include "support/console_harness.h"

using console_harness::run_piped;

namespace {

// Types statements and numbered programs into a console process and compares the text it prints
// with the text expected. Table tests join their cases into one input, so a single process runs
// them all and the output must come in table order. State carries over between the lines of a
// session: numbered lines stay stored until replaced or scratched, so the order of lines matters.
// Each call starts a new process, so nothing passes from one call to the next.
std::string immediate(const std::string &input)
{
    return run_piped({}, input).out;
}

// The report of a run-time error in an immediate statement.
std::string error(const std::string &message)
{
    // Callers join these reports and compare the whole output, so even the last newline has to
    // match.
    return "Error:\n" + message + "\n";
}

TEST(BuiltinsConsole, FunctionResults)
{
    struct Case {
        const char *expr, *out;
    };
    // Items parted by semicolons print with nothing between them, so the row from val(".5") to
    // val("-0") gives 0.5, 5, 0, 1000, 1, 1.2 and -0 run together. A comparison prints 1 or 0, as
    // in the row expecting "10": the second half is 0 because 0.1 + 0.2 isn't exactly 0.3 in
    // binary. chr$ drops the fraction and wraps at 256, so 256 + 66 gives B. mod takes the sign of
    // its left side, so -7 mod 4 is -3.
    const Case cases[] = {
        {"abs(-3)", "3"},
        {"int(-2.7)", "-2"},
        {"sgn(-0.5)", "-1"},
        {"sqr(16)", "4"},
        {"exp(0)", "1"},
        {"log(1)", "0"},
        {"lgt(1000)", "3"},
        {"log2(8)", "3"},
        {"max(1, 2)", "2"},
        {"min(1, 2)", "1"},
        {"chr$(65)", "A"},
        {"chr$(256 + 66) & chr$(65.9)", "BA"},
        {"len(chr$(0))", "0"},
        {"num(\"A\")", "65"},
        {"len(\"\")", "0"},
        {"upc$(\"abc\")", "ABC"},
        {"lwc$(\"ABC\")", "abc"},
        {"trim$(\"  a b  \") & \"|\"", "a b|"},
        {"pos(\"abcabc\", \"c\")", "3"},
        {"pos(\"abc\", \"x\")", "0"},
        // An empty text is found at the start, even of an empty text; a longer one nowhere.
        {"pos(\"abc\", \"\")", "1"},
        {"pos(\"\", \"\")", "1"},
        {"pos(\"\", \"a\")", "0"},
        {"pos(\"ab\", \"abc\")", "0"},
        {"pos(\"hello\", \"lox\")", "0"},
        // At the start, at the last place it fits, and behind places where only a part matches.
        {"pos(\"abcab\", \"ab\")", "1"},
        {"pos(\"xyzxy\", \"zxy\")", "3"},
        {"pos(\"abcd\", \"cd\")", "3"},
        {"pos(\"abcabc\", \"cab\")", "3"},
        {"pos(\"aaab\", \"aab\")", "2"},
        {"pos(\"aXbaXc\", \"aXc\")", "4"},
        {"pos(\"ab\", \"bb\")", "0"},
        {"pos(\"abab\", \"b\")", "2"},
        {"strrepl$(\"a-b-c\", \"-\", \"+\")", "a+b-c"},
        {"val(\"12.5e1xyz\")", "125"},
        {"val(\"abc\")", "0"},
        {"val$(2.5)", "2.5"},
        // Whole numbers: an Integer as "%d" writes it, a whole Real as "%g" does.
        {"val$(12345)", "12345"},
        {"val$(-7 mod 4)", "-3"},
        {"val$((-2147483647 - 1) div 1)", "-2147483648"},
        {"val$(-0.0)", "-0"},
        {"val$(999999.0)", "999999"},
        {"val$(-999999.0)", "-999999"},
        {"val$(1000000.0)", "1e+06"},
        // Numbers read as strtod reads them, to the last bit.
        {"val(\".5\"); val(\"5.\"); val(\".\"); val(\"1e3\"); val(\"1e\"); val(\"1.2.3\"); val(\"-0\")", "0.550100011.2-0"},
        {"val(\"00000000000000000001\")", "1"},
        {"val(\"0.3\") = 3 / 10; val(\"2.675\") = 2675 / 1000; val(\"123456789012345\") = 123456789 * 1000000 + 12345",
         "111"},
        {"val(\"1234567890123456\") = 1234567890123 * 1000 + 456; val(\"0.1\") + val(\"0.2\") = val(\"0.3\")", "10"},
        {"date$(0)", "Thu Jan  1 1970"},
        {"time$(3661)", "01:01:01"},
        {"execute(\"\")", "1"},
        {"execute(\"exit 4\")", "4"},
        {"sin(0)", "0"},
    };
    // One session for the whole table: each line prints one result.
    std::string input, expected;
    for (const Case &c : cases) {
        input += std::string("print ") + c.expr + "\n";
        expected += std::string(c.out) + "\n";
    }
    // A row that printed an extra line, such as an error report, would shift everything after it,
    // so look at the first difference.
    EXPECT_EQ(immediate(input), expected);
}

TEST(BuiltinsConsole, FunctionErrors)
{
    // Whole statements are stored here because ofmti, ofmtr and the assignment aren't expressions
    // to print.
    struct Case {
        const char *stmt, *message;
    };
    // exp(1000) fails because a double overflows just above exp(709). chr$(1e10) fails before any
    // wrapping at 256, since its argument must first fit a 32-bit Integer. The format rows break
    // the rule of one conversion of the right kind: "%d%d" would need two values, "%*f" an extra
    // width, and "%d" doesn't suit a Real.
    const Case cases[] = {
        {"print sqr(-1)", "Invalid argument to function 'sqr'."},
        {"print acs(2)", "Invalid argument to function 'acs'."},
        {"print exp(1000)", "Invalid argument to function 'exp'."},
        {"print log(0)", "Invalid argument to function 'log'."},
        {"print strrepl$(\"abc\", \"x\", \"y\")", "String2 not found in String1."},
        {"print chr$(1e10)", "Integer overflow: 10000000000 is out of range -2147483648 to 2147483647."},
        {"x$ = \"a\" & chr$(-1e10)", "Integer overflow: -10000000000 is out of range -2147483648 to 2147483647."},
        {"ofmti(\"%n\")", "Invalid argument to function 'ofmti'."},
        {"ofmti(\"%d%d\")", "Invalid argument to function 'ofmti'."},
        {"ofmti(\"%s\")", "Invalid argument to function 'ofmti'."},
        {"ofmtr(\"%*f\")", "Invalid argument to function 'ofmtr'."},
        {"ofmtr(\"%d\")", "Invalid argument to function 'ofmtr'."},
    };
    std::string input, expected;
    for (const Case &c : cases) {
        input += std::string(c.stmt) + "\n";
        expected += error(c.message);
    }
    // An error ends only its own statement; the session goes on, so each later case still gives
    // its report.
    EXPECT_EQ(immediate(input), expected);
}

TEST(BuiltinsConsole, AngleModeAndFormatsInAProgram)
{
    auto out = immediate("10 deg\n20 print sin(90); \" \"; atn(1)\n30 ofmtr(\"%.2f\")\n40 print 3.14159\n"
                         "50 ofmtr(\"\")\n60 print 3.14159\nrun\nprint sin(90) = sin(90 * 1)\n");
    // In degrees sin(90) is 1 and atn(1) is 45. The empty format brings back the default of six
    // significant digits, hence 3.14159 after 3.14.
    EXPECT_EQ(out, "1 45\n3.14\n3.14159\n1\n");
    // A format set for whole numbers is used for them too.
    out = immediate("10 ofmti(\"%05d\")\n20 ofmtr(\"%.2f\")\n30 print val$(7 mod 8); \" \"; val$(3.0); \" \"; val$(-0.0)\n"
                    "run\n");
    // The kind of the value picks the format, not its size: 7 mod 8 is an Integer and takes
    // "%05d", while 3.0 is a Real and takes "%.2f". val$ follows both formats.
    EXPECT_EQ(out, "00007 3.00 -0.00\n");
    // run puts the angle mode back to radians.
    out = immediate("10 deg\nrun\n20 print atn(1) * 4\n10 rem\nrun\n");
    EXPECT_EQ(out, "3.14159\n");
}

TEST(BuiltinsConsole, RandomizeRepeatsRnd)
{
    auto out = immediate("10 randomize 5\n20 print rnd; \" \"; rnd\nrun\nrun\n");
    // Each run prints one line of the same length if the numbers repeat, so the halves can be
    // compared without knowing the numbers themselves.
    const size_t half = out.size() / 2;
    // Two empty halves would also be equal, so output that is missing or too short has to stop the
    // test here.
    ASSERT_GT(out.size(), 4u);
    EXPECT_EQ(out.substr(0, half), out.substr(half));
}

TEST(MatConsole, InverseDeterminantAndProducts)
{
    auto out = immediate("10 dim a(2,2), b(2,2), c(2,2)\n"
                         "20 mat read a\n"
                         "30 data 4, 7, 2, 6\n"
                         "40 mat b = inv(a)\n"
                         "50 mat c = a * b\n"
                         "60 print det(a)\n"
                         "70 mat print c;\n"
                         "80 mat b = trn(a)\n"
                         "90 mat print b;\n"
                         "100 print sum(a)\n"
                         "run\n");
    // The first 10 is the determinant, 4 * 6 - 7 * 2. The next two lines are the identity matrix,
    // from a times its inverse, printed without spaces. Then come the transpose, 42 and 76, and
    // the sum 4 + 7 + 2 + 6 = 19.
    EXPECT_EQ(out, "10\n10\n01\n42\n76\n19\n");
}

TEST(MatConsole, RowsOfAWidePrint)
{
    auto out = immediate("10 dim a(2,3)\n20 mat read a\n30 data 1,2,3,4,5,6\n40 mat print a,\nrun\n");
    // The comma pads every value to a fixed column, the last one too, so each row ends in blanks.
    EXPECT_EQ(out, "1             2             3             \n"
                   "4             5             6             \n");
}

TEST(MatConsole, InputFillsRowByRow)
{
    // Values are read as typed, several to a line; string elements keep their width.
    auto out = immediate("10 dim a(2,3), s$(2)[3]\n20 mat input a\n30 mat print a;\n40 mat input s$\n"
                         "50 mat print s$;\nrun\n1 2 3\n4,5,6\nabcdef, \"xy\"\n");
    // The lines after run are read by the program, not as statements. Blanks and commas both part
    // the values, and "abcdef" is cut to the declared length of 3.
    EXPECT_EQ(out, "123\n456\nabcxy");
}

TEST(MatConsole, Errors)
{
    struct Case {
        const char *program, *message;
    };
    // The first matrix is singular because 1 * 4 - 2 * 2 = 0. In the product, 2 x 3 times 3 x 4
    // gives 2 x 4, which doesn't fit the 2 x 3 target. For b each dimension is within 10000, but
    // 4000 * 3000 makes 12 million elements, so the total is refused.
    const Case cases[] = {
        {"10 dim s(2,2)\n20 mat read s\n30 data 1,2,2,4\n40 mat s = inv(s)\n", "Matrix 's' is singular."},
        {"10 dim a(2,3)\n20 print det(a)\n", "Matrix 'a' dimensioned 2 x 3 isn't square."},
        {"10 dim a(3,4)\n20 mat a = idn\n", "Matrix 'a' dimensioned 3 x 4 isn't square."},
        {"10 dim a(2,3), b(3,4), c(2,3)\n20 mat c = a * b\n", "Dimensions of 'c' and 'b' disagree."},
        {"10 dim a(3)\n20 print a(4)\n", "Array 'a' subscript: 4 is out of range 1 to 3"},
        {"10 dim a(3)\n20 print a(0)\n", "Array 'a' subscript: 0 is out of range 1 to 3"},
        {"10 dim m(2,2)\n20 m(1,3) = 1\n", "Array 'm' subscript two: 3 is out of range 1 to 2"},
        {"10 dim a(10001)\n", "Array 'a' dimension is greater than maximum of 10000."},
        {"10 dim b(4000, 3000)\n", "Array 'b' dimensions are too big."},
        {"10 mat a = zer\n", "Matrix 'a' not dimensioned."},
    };
    // One session: each program replaces the last one and runs; the reports come in order.
    std::string input;
    for (const Case &c : cases)
        input += std::string("scratch\n") + c.program + "run\n";
    const std::string out = immediate(input);
    size_t at = 0;
    for (const Case &c : cases) {
        // Only the message is searched for, not the whole report. Starting from the last match
        // enforces the order, and since no two messages are alike, the same text can't be found
        // twice.
        const size_t found = out.find(std::string(c.message) + "\n", at);
        EXPECT_NE(found, std::string::npos) << c.program << out;
        // After a miss the position stays where it was, so the remaining cases are still checked.
        if (found != std::string::npos)
            at = found;
    }
}

}  // namespace
