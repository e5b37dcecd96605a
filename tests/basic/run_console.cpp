// Running programs through the console: statements, control flow, run-time errors and their
// reports, on error handlers, breakpoints, single steps and program editing while stopped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/console_harness.h"

using console_harness::Case;
using console_harness::check_case;

namespace {

// Runs whole console sessions from a table: each row holds the options, the text typed and the
// exact output expected. gtest makes one test of every row, and the single test body hands the
// row's Case to check_case. Two sessions stand outside the table, one because its long texts are
// built in a loop, the other because it needs an environment variable. Sessions are compared as
// complete texts, so a changed message, blank or line feed fails a row.
struct Named {
    // Serves as the last part of the gtest test name, so it must be unique in the table and made
    // of letters and digits only.
    const char *name;
    // Filled in the order options, typed text, expected output. A fourth text is optional:
    // StatementCount uses it for the count that -C reports, while its ordinary output stays empty.
    // Typed lines with a number build the program, and those without one run at once, so a row
    // usually ends in "run" or "list".
    Case c;
};

// gtest finds this overload through the type's namespace and uses it wherever it shows a
// parameter. Without it, a failing row would be shown as the raw bytes of the struct.
void PrintTo(const Named &c, std::ostream *os)
{
    *os << c.name;
}

// Needs no state of its own: what a row depends on is in its Case, so rows can be added, moved or
// run alone.
class RunConsole : public ::testing::TestWithParam<Named> {};

// Some rows rest on what a session keeps between commands. After a pause or breakpoint, "run" goes
// on from the stopped statement instead of starting over: in PauseThenRun the second "run" prints
// 3 and 4, not 1 again. A line that does not parse is reported when typed but still stored, so
// SyntaxErrorLineRuns sees a second error when it is run.
TEST_P(RunConsole, Output)
{
    // Values printed with ";" between them stand side by side, so expected numbers must be split
    // by hand. In OnErrorGosubRetriesFailingLine, "510130" is x = 10 / 2 = 5, then errn 101, then
    // errln 30. In NextOfOuterLoopDropsInnerFrames, "23" is n = 2, one pass of the inner body for
    // each i, and i = 3, the value that ended the loop. In StringJoinedToItself, "32901" is the
    // length 32 followed by the characters from position 30 on.
    EXPECT_TRUE(check_case(GetParam().c));
}

// Program text typed at the console, then the commands; the whole output is compared.
const Named kCases[] = {
    {"ForRealStepsAndEndValues",
     {{},
      "10 for i = 1 to 2 step 0.5\n20 print i;\" \";\n30 next i\n40 print i\n"
      "50 for k = 3 to 1\n60 print \"never\"\n70 next k\n80 print k\nrun\n",
      "1 1.5 2 2.5\n3\n"}},
    {"ForIntegerLoop",
     {{}, "10 for i% = 1 to 3\n20 s% = s% + i%\n30 next i%\n40 print s%; i%\nrun\n", "64\n"}},
    {"ForStepZero",
     {{}, "10 for i = 1 to 3 step 0\n20 next i\nrun\n",
      "Error executing line 20\n   20\tnext i\n'step' in 'for' statement is zero.\n"}},
    {"ForWithoutNext",
     {{}, "10 for i = 1 to 3\n20 print i\nrun\n",
      "Error executing line 10\n   10\tfor i = 1 to 3\n'for i' has no corresp 'next i' statement.\n"}},
    {"ForStackOverflow",
     {{},
      "10 for a = 1 to 2\n11 for b = 1 to 2\n12 for c = 1 to 2\n13 for d = 1 to 2\n14 for e = 1 to 2\n"
      "15 for f = 1 to 2\n16 for g = 1 to 2\n17 for h = 1 to 2\n18 for k = 1 to 2\n19 for l = 1 to 2\n"
      "20 for m = 1 to 2\n30 next m\n31 next l\n32 next k\n33 next h\n34 next g\n35 next f\n36 next e\n"
      "37 next d\n38 next c\n39 next b\n40 next a\nrun\n",
      "Error executing line 20\n   20\tfor m = 1 to 2\n'for' stack overflow: too many nested 'for' statements.\n"}},
    {"NextOfOuterLoopDropsInnerFrames",
     {{},
      "10 for i = 1 to 2\n20 for j = 1 to 5\n30 n = n + 1\n40 next i\n50 next j\n60 print n; i\nrun\n",
      "23\n"}},
    {"GosubNestingLimit",
     {{}, "10 gosub 20\n20 n = n + 1\n30 gosub 20\nrun\nprint n\n",
      "Error executing line 30\n   30\tgosub 20\n'gosub' stack overflow: more than 120 gosubs.\n120\n"}},
    {"ReturnWithoutGosub",
     {{}, "10 return\nrun\n",
      "Error executing line 10\n   10\treturn\n'gosub' stack underflow: too many 'return' statements.\n"}},
    {"OnGotoAndGosub",
     {{}, "10 on 2 gosub 100, 200\n20 on 1 goto 300, 100\n100 print 100\n200 print 200\n210 return\n300 end\nrun\n",
      "200\n"}},
    {"OnBelowOne",
     {{}, "10 on 0 goto 20, 30\n20 end\n30 end\nrun\n",
      "Error executing line 10\n   10\ton 0 goto 20, 30\n'on N go' value < 0, N = 0.\n"}},
    {"OnOutOfRange",
     {{}, "10 on 3 goto 20, 30\n20 end\n30 end\nrun\n",
      "Error executing line 10\n   10\ton 3 goto 20, 30\n'on N go' value out of range, N = 3.\n"}},
    {"GotoMissingLine",
     {{}, "10 goto 50\nrun\n", "Error executing line 10\n   10\tgoto 50\nLine number 50 does not exist.\n"}},
    {"BlockIfElseEndif",
     {{},
      "10 for i = 1 to 2\n20 if i = 1 then\n30 print \"one\"\n40 if 1 = 2 then\n50 print \"x\"\n60 endif\n"
      "70 else\n80 print \"two\"\n90 endif\n100 next i\nrun\n",
      "one\ntwo\n"}},
    {"BlockIfWithoutEndif",
     {{}, "10 if 1 = 0 then\n20 print \"in\"\nrun\n",
      "Error executing line 10\n   10\tif 1 = 0 then \n'if then' does not have an 'endif'.\n"}},
    {"SingleLineIfElse",
     {{}, "10 if 1 = 0 then print \"a\" else print \"b\"\n20 if 2 > 1 then 40\n30 print \"skipped\"\n40 end\nrun\n",
      "b\n"}},
    {"ReadDataRepeatAndRestore",
     {{},
      "10 data 3*7, -1, \"s\"\n20 read a, b, c, d, e$\n30 print a; b; c; d; e$\n40 restore\n50 read f\n60 print f\n"
      "70 read g, h, k, l$, m\nrun\n",
      "777-1s\n7\nError executing line 70\n   70\tread g, h, k, l$, m\nNo more data to read.\n"}},
    {"ReadWrongType",
     {{}, "10 data \"text\"\n20 read x\nrun\n",
      "Error executing line 20\n   20\tread x\nRead String when expecting number.\n"}},
    {"Arithmetic",
     {{}, "print 7 DIV 2; -7 DIV 2; -7 MOD 2; 7 / 2; (-8)^3\nprint (3 > 2) and (1 = 1); (1 = 0) or (2 = 2)\n", "3-3-13.5-512\n11\n"}},
    {"DivideByZeroImmediate",
     {{}, "x = 1/0\nprint errn\n", "Error:\nAttempt to divide by zero.\n0\n"}},
    {"InvalidExponentiation",
     {{}, "x = 0^0\n", "Error:\nInvalid exponentiation: 0^0.\n"}},
    {"ExponentiationUnderflowsToZeroLikeExp",
     {{}, "print 10^(-400); exp(-1000); 2^(-1074) > 0\nx = 10^400\nx = 0^(-1)\nx = (-8)^0.5\n",
      "001\nError:\nInvalid exponentiation: 10^400.\nError:\nInvalid exponentiation: 0^-1.\n"
      "Error:\nInvalid exponentiation: -8^0.5.\n"}},
    {"SubstringRanges",
     {{},
      "s$ = \"abcde\"\nprint s$[5]; s$[2;4]; s$[2,3]\nx$ = s$[6]\nx$ = s$[2;5]\nx$ = s$[3,2]\n",
      "ebcdebc\nError:\nSubstring start position 6 is out of range 1 to 5\n"
      "Error:\nSubstring length 5 is out of range 1 to 4\nError:\nSubstring end position 2 is out of range 3 to 5\n"}},
    {"SubstringStoredIntoStrings",
     {{},
      "s$ = \"abcdef\"\ns$ = s$[2;3]\nprint s$\ns$ = \"abcdef\"\ns$ = s$[3]\nprint s$\ns$ = \"abcdef\"\n"
      "s$ = s$[2,4]\nprint s$\ndim k$[2]\nk$ = s$[1;3]\nprint k$\ns$ = s$[4;9]\nprint s$\n"
      "dim a$(2)[5]\na$(1) = \"abcde\"\na$(2) = a$(1)[2;3]\na$(1) = a$(1)[3]\nprint a$(1); a$(2); len(a$(1))\n",
      "bcd\ncdef\nbcd\nbc\nError:\nSubstring start position 4 is out of range 1 to 3\nbcd\ncdebcd3\n"}},
    // A string joined to itself, in front and behind, cut at its capacity; chr$(0) adds nothing.
    {"StringJoinedToItself",
     {{},
      "dim s$[10]\ns$ = \"abc\"\ns$ = s$ & s$\nprint s$\ns$ = s$ & s$\nprint s$; len(s$)\ns$ = s$ & \"x\"\n"
      "print s$\ns$ = \"ab\"\ns$ = \"x\" & s$ & s$\nprint s$\ns$ = \"ab\"\ns$ = s$ & chr$(0) & \"c\"\n"
      "print s$; len(s$)\ns$ = s$ & chr$(0)\ns$ = chr$(0) & s$\nprint s$; len(s$); len(chr$(0))\n"
      "t$ = \"0123456789012345678901234567890123456789\"\nt$ = t$ & \"!\"\nprint len(t$); t$[30]\n",
      "abcabc\nabcabcabca10\nabcabcabca\nxabab\nabc3\nabc30\n32901\n"}},
    {"StringElementsJoinedToThemselves",
     {{},
      "dim a$(3)[5]\na$(1) = \"abc\"\na$(1) = a$(1) & \"defgh\"\na$(2) = a$(1) & \"!\"\n"
      "a$(3) = \"q\" & a$(3)\na$(3) = a$(3) & a$(3)\nprint a$(1); len(a$(1)); a$(2); a$(3)\n",
      "abcde5abcdeqq\n"}},
    // A joined or cut text stored straight into its target still needs the room its temporary would
    // have taken: one character more than the area holds fails as before and leaves the target whole.
    {"StringTargetsCountTheTemporaryTheirTextWouldTake",
     {{},
      "10 dim a$[4095], c$[4095]\n20 a$ = \"0123456789\"\n30 for i = 1 to 9\n40 a$ = a$ & a$\n50 next i\nrun\n"
      "c$ = \"abc\"\nc$ = c$ & (a$[1;4095] & a$[1;4])\nprint len(c$); c$[1;5]\n"
      "c$ = \"abc\"\nc$ = c$ & (a$[1;4095] & a$[1;5])\nprint len(c$); c$\n"
      "c$ = a$[len(a$ & a$) + len(a$ & a$) + len(a$ & a$) - 12284; 4]\nprint c$\n"
      "c$ = a$[len(a$ & a$) + len(a$ & a$) + len(a$ & a$) - 12284; 5]\nprint c$\n",
      "4095abc01\nError:\nToo much string temporary space used.\n3abc\n0123\n"
      "Error:\nToo much string temporary space used.\n0123\n"}},
    // A literal kept as it is, or with its escapes worked out, the same each time its line runs.
    {"LiteralsTheSameEachRun",
     {{}, "10 for i = 1 to 2\n20 print \"plain\"; \"it''s\"; \"a\\tb\"; \"\"; \"q\"\"\"\n30 next i\nrun\n",
      "plainit'sa\tbq\"\nplainit'sa\tbq\"\n"}},
    {"ArraySubscripts",
     {{}, "dim a(3)\na(3) = 5\nprint a(3)\nx = a(4)\nx = a(0)\nx = a(1,1)\nx = b(1)\n",
      "5\nError:\nArray 'a' subscript: 4 is out of range 1 to 3\nError:\nArray 'a' subscript: 0 is out of range 1 to 3\n"
      "Error:\nArray 'a' requires one subscript\nError:\nArray 'b' not dimensioned.\n"}},
    {"UndefinedValueWithOptionU",
     {{"-U"}, "x = y + 1\nprint x\n", "Error:\nValue of 'y' is undefined.\nError:\nValue of 'x' is undefined.\n"}},
    {"ErrorStatementText",
     {{}, "10 error \"50% done %s\"\nrun\n", "50% done %s"}},
    {"OnErrorGosubRetriesFailingLine",
     {{},
      "10 on error gosub 100\n20 d = 0\n30 x = 10 / d\n40 print x; errn; errln\n50 end\n"
      "100 d = 2\n110 print errm$\n120 return\nrun\n",
      "Attempt to divide by zero.\n510130\n"}},
    {"ErrorReturnContinuesBehind",
     {{}, "10 on error gosub 100\n20 x = 1 / 0\n30 print \"after\"; x\n40 end\n100 error return\nrun\n", "after0\n"}},
    {"OnErrorCatchesUserError",
     {{}, "10 on error goto 100\n20 error \"boom\"\n30 end\n100 print errn; errm$\nrun\n", "118boom\n"}},
    {"ErrorInsideHandler",
     {{}, "10 on error gosub 100\n20 error \"boom\"\n30 end\n100 x = 1/0\n110 return\nrun\n",
      "Error during error recovery!\nPrevious: Error, line 20: boom\nNew     : Error executing line 100\n"
      "  100\tx = 1/0\nAttempt to divide by zero.\n"}},
    {"FatalErrorsAreNotCaught",
     {{}, "10 on error goto 100\n20 goto 999\n30 end\n100 print \"caught\"\nrun\n",
      "Error executing line 20\n   20\tgoto 999\nLine number 999 does not exist.\n"}},
    {"OffError",
     {{}, "10 on error goto 100\n20 off error\n30 x = 1/0\n100 end\nrun\n",
      "Error executing line 30\n   30\tx = 1/0\nAttempt to divide by zero.\n"}},
    {"SyntaxErrorLineRuns",
     {{}, "10 x = = 1\nrun\n", "10 x = = 1\n-------^--- parse error\nError executing line 10\n   10\tx = = 1\nSyntax error.\n"}},
    {"BreakpointAndContinue",
     {{},
      "10 for i = 1 to 3\n20 print i\n30 next i\n40 print \"done\"\nbreak 30\nrun\ncontinue\ncontinue 2\nrun\nrun\n",
      "BREAK\nNext statement:\n   30\tnext i\nNext statement:\n   20\tprint i\n1\nNext statement:\n   30\tnext i\n"
      "Next statement:\n   20\tprint i\n2\nBREAK\nNext statement:\n   30\tnext i\nBREAK\nNext statement:\n   30\tnext i\n"}},
    {"StepThroughToStop",
     {{}, "10 x = 1\n20 end\nstep\ncontinue\ncontinue\ncontinue\n",
      "Next statement:\n   10\tx = 1\nNext statement:\n   20\tend\nSTOP\ncontinue\nError: Not in single-step mode.\n"}},
    {"PauseThenRun",
     {{}, "10 print 1\n20 pause\n30 print 3\n40 print 4\nrun\nrun\n", "1\nPAUSE\nNext statement:\n   30\tprint 3\n3\n4\n"}},
    {"ImmediateGosubReturnsToConsole",
     {{}, "10 print \"sub\"\n20 return\ngosub 10\nprint \"back\"\n", "sub\nback\n"}},
    {"StatementCount",
     {{"-C"}, "10 x = 1\n20 y = 2\nrun\n", "", "\n2 statements executed\n"}},
    {"RunEmptyWorkspace", {{}, "run\n", "run\nError: Workspace empty.\n"}},
    {"OptionStatement",
     {{}, "option \"U+\"\nx = zz\noption \"U-\"\nx = zz\nprint x\n", "Error:\nValue of 'zz' is undefined.\n0\n"}},
    {"RenumberRewritesTargets",
     {{}, "10 goto 30\n20 goto 25\n30 end\nrenum 100\nlist\n",
      "  100\tgoto 120\n  110\tgoto 25\n  120\tend\n"}},
    {"RenumberRewritesErrlArguments",
     {{},
      "10 on error goto 100\n20 x = 1/0\n30 end\n100 if errl(20) = 1 then print errl(20)\n110 end\n"
      "run\nrenum 1000\nrun\nlist\n",
      "1\n1\n 1000\ton error goto 1030\n 1010\tx = 1/0\n 1020\tend\n"
      " 1030\tif errl(1010) = 1 then print errl(1010)\n 1040\tend\n"}},
    {"RenumberRefusesPastLargestLine",
     {{}, "10 x = 1\n20 goto 10\nrenum 2147483640\nlist\n",
      "renum 2147483640\nError: Cannot renumber: line numbers would pass 2147483646.\n   10\tx = 1\n   20\tgoto 10\n"}},
};

// The lambda replaces gtest's running index with the row's name, giving for example
// Cases/RunConsole.Output/ForStepZero. A row can so be picked by a filter, and its test keeps its
// name when rows are put in before it.
INSTANTIATE_TEST_SUITE_P(Cases, RunConsole, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Named> &info) { return std::string(info.param.name); });

}  // namespace

// errl's line number grows with the renumber like a goto target's, so it counts in the listing's length.
TEST(RunConsoleRenumber, ErrlArgumentsCountInTheListingLength)
{
    // The same line is built in three forms: as typed, as listed under its old number, and as
    // listed after the renumber to 100. They must grow in step in the loop below.
    std::string line = "10 x = errl(10)";
    // A listing sets the line number right-aligned in five columns and puts a tab behind it, so
    // this differs from the typed text only at the front.
    std::string listed = "   10\tx = errl(10)";
    std::string renumbered = "  100\tx = errl(100)";
    // Starts at 1 because the first errl call is already in the strings, which makes 400 calls in
    // all.
    for (int i = 1; i < 400; ++i) {
        line += "+errl(10)";
        listed += "+errl(10)";
        renumbered += "+errl(100)";
    }
    // Pins the arithmetic behind the limit: 18 characters for the start and 399 times 9 for the
    // added terms make 18 + 3591 = 3609.
    ASSERT_EQ(listed.size(), 3609u);
    // With 1000000 as the new number, the start takes 25 characters and each added term 14, so 25
    // + 399 * 14 = 5611, which is over 4093. If only the line's own number were counted, the
    // result would be 3611 and the renumber would wrongly go through. The refused command appears
    // again ahead of its message, and "list 10" shows that the line kept its old number and
    // arguments. With 100 the length is 19 + 399 * 10 = 4009, which fits, so the second renumber
    // is carried out.
    Case c{{},
           line + "\n20 end\nrenum 1000000\nlist 10\nrenum 100\nlist 100\n",
           "renum 1000000\nError: Cannot renumber: line 10 would be listed 5611 characters long, more than 4093.\n" +
               listed + "\n" + renumbered + "\n"};
    EXPECT_TRUE(check_case(c));
}

// The edit cycle: the workspace goes to a temporary file, the user's editor changes it, and the
// edited text comes back as the program.
TEST(RunConsoleEdit, EditorChangesTheProgram)
{
    console_harness::RunOptions options;
    // sed stands in for an editor that works without a terminal: it changes the file in place and
    // exits. The value holds a command with arguments, not just a program name, so the edit
    // command has to cope with both. Giving -i no suffix is the GNU form of sed.
    options.env = {{"VISUAL", "sed -i s/x/y/"}};
    // The script replaces the first x of each line, and the program's only x is the variable.
    // Seeing y in the listing therefore proves the whole round trip: the program was written out,
    // changed and read back. The edit command itself is expected to print nothing.
    Case c{{}, "10 x = 1\nedit\nlist\n", "   10\ty = 1\n"};
    EXPECT_TRUE(check_case(c, options));
}
