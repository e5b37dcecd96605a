// The help and workspace commands typed at the console, run as a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "basic/help.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"

using console_harness::run_piped;
using console_harness::RunOptions;

namespace {

// A scratch folder that lasts as long as the object. A test's sessions run in it, so files that
// one session saves are there for the next one in the same test and gone when the test returns.
// Pass it by reference: a copy would hold the same path, and whichever object died first would
// remove the folder under the other.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // mkdtemp writes the unique name over the six X's in place, so the pattern has to be a
        // writable array and not a pointer to a literal. The assignment to path copies the name
        // out before the array goes out of scope.
        char pattern[] = "/tmp/tinkra_help_XXXXXX";
        path = mkdtemp(pattern);
    }
    // Removes what the sessions wrote as well as the files the test put there. It also runs when a
    // failed ASSERT returns from the test early.
    ~TempDir() { std::filesystem::remove_all(path); }
    // Puts a file into the folder before a session starts and gives back its full path. The
    // sessions run with this folder as their current one, so a test can name the file in BASIC
    // commands without the path.
    std::string write(const std::string &name, const std::string &text) const
    {
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file. A console started on the next line therefore reads the complete text.
        // Binary mode keeps the bytes as given, which the tests comparing whole output rely on.
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

// A session in the folder, with the installation in an empty folder of its own unless given.
console_harness::RunResult session(const TempDir &dir, const std::string &input, const std::string &install = "")
{
    // Every call starts a new console process, so workspace, program name and variables begin
    // afresh. What carries over between two calls with the same dir is only what lies in the
    // folder.
    RunOptions options;
    options.cwd = dir.path.string();
    // Without an install argument the variable names a subfolder that is not created here. A test
    // then sees only the syntax file it wrote into the current folder itself, and its exact output
    // does not depend on a help file found elsewhere.
    options.env = {{"WX_INSTALL_DIR", install.empty() ? (dir.path / "none").string() : install}};
    return run_piped({}, input, options);
}

// A syntax file small enough to state the whole output of a search. The words sqr, sin and dim
// each stand in one line only, so a pattern picks one line or none.
const char kSyntax[] =
    "sqr(x)      square root\n"
    "sin(x)      sine\n"
    "dim a(n)    arrays\n";

// Comparing the whole output also shows that a session fed from a pipe writes no prompt and no
// echo of a command that succeeds. The other exact comparisons here rest on that.
TEST(HelpConsole, SummaryIsWrittenAsItStands)
{
    TempDir dir;
    auto r = session(dir, "help\n");
    EXPECT_EQ(r.out, HELP_SUMMARY);
    // The comparison above follows the constant wherever it goes, so a changed summary would still
    // pass it. This line pins one entry of the text itself, with its column spacing.
    EXPECT_NE(r.out.find("cont [N]             Execute one or N statements in single-step mode\n"),
              std::string::npos);
}

// On a terminal of 24 rows the summary and the prompt after it fit the screen: its first line, the one
// that says how to search, does not scroll away.
TEST(HelpConsole, TheSummaryFitsA24RowTerminalWithItsSearchLineFirst)
{
    TempDir dir;
    const std::string out = session(dir, "help\n").out;
    // 23 line ends put the cursor on row 24, where the prompt goes. One more line would scroll the
    // first one off the screen.
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 23) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "help String          Search for detailed help") << out;
}

// The search takes the pattern as a piece of text in any case, and looks in two places: the lines
// of the syntax file, then the signatures of the built-in functions. The output keeps that order.
TEST(HelpConsole, PatternSelectsSyntaxLinesAndSignatures)
{
    TempDir dir;
    dir.write(SYNTAX_HELP_FILE, kSyntax);
    // The odd case of SqR matches the lower-case sqr. As a mere part of a name it also finds sqrt,
    // so one syntax line is followed by two signatures.
    auto r = session(dir, "help \"SqR\"\n");
    EXPECT_EQ(r.out, "sqr(x)      square root\n"
                     "Real     = sqr( Real )\n"
                     "Real     = sqrt( Real )\n");

    // Signatures: no result, several arguments, optional arguments (one line per count).
    r = session(dir, "help \"movez\"\n");
    // The syntax file written above has no movez line, so only signatures appear. The second
    // argument is optional, which gives one line with one argument and one with two. With no
    // result the left column stays blank but keeps its width, so the names line up.
    EXPECT_EQ(r.out, "           movez( Real )\n"
                     "           movez( Real, Integer )\n");
    r = session(dir, "help \"strrepl\"\n");
    // The pattern was typed without the $ that belongs to the name of a string function. The
    // signature shows the full name.
    EXPECT_EQ(r.out, "String   = strrepl$( String, String, String )\n");
    r = session(dir, "help \"rnd\"\n");
    // A function without arguments is shown without parentheses, as it is written in a program.
    EXPECT_EQ(r.out, "Real     = rnd\n");
}

TEST(HelpConsole, PatternWithAStarIsRefused)
{
    TempDir dir;
    dir.write(SYNTAX_HELP_FILE, kSyntax);
    // The syntax file is in place, so the refusal comes from the star and not from a missing file.
    // The message is the whole output: no search is made for the part before the star.
    auto r = session(dir, "help \"a*\"\n");
    EXPECT_EQ(r.out, "Regular expressions are not supported.\n");
}

TEST(HelpConsole, HelpMoreShowsTheWholeFile)
{
    TempDir dir;
    dir.write(SYNTAX_HELP_FILE, kSyntax);
    auto r = session(dir, "help more\n");
    // The file comes out byte for byte, with no heading before it or line after it.
    EXPECT_EQ(r.out, kSyntax);

    // A second folder is needed because the first one holds a syntax file, which the session would
    // find in its current folder.
    TempDir empty;
    const std::string install = (empty.path / "inst").string();
    // The installation exists but is empty. This is the case of a folder that is there without its
    // help file, and the message must give the full path that was tried.
    std::filesystem::create_directory(install);
    r = session(empty, "help more\n", install);
    EXPECT_NE(r.out.find("Help file " + install + "/TinkraSyntax.txt not available\n"), std::string::npos)
        << r.out;
}

TEST(HelpConsole, ShippedSyntaxFileIsFoundInTheInstallation)
{
    TempDir dir;  // no syntax file in the current folder
    // The open parenthesis has no partner, so it would be an invalid regular expression. It is
    // found because the pattern is compared as plain text, and it narrows the search to uses of
    // inv as a function.
    auto r = session(dir, "help \"inv(\"\n", testpaths::source_dir());
    EXPECT_NE(r.out.find("mat a = inv(b)"), std::string::npos) << r.out;
    r = session(dir, "help \"execute\"\n", testpaths::source_dir());
    // One search has to give both kinds of answer: the line from the shipped file, checked here,
    // and the signature with the result type, checked on the next line.
    EXPECT_NE(r.out.find("execute(cmd$)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Integer  = execute( String )\n"), std::string::npos) << r.out;
}

// A console built outside its source tree (its program's folder not beside the help file: the folder
// above it, taken for the installation, holds none) finds the syntax help file of the source it was
// built from; WX_INSTALL_DIR, when set, names the installation instead.
TEST(HelpConsole, AConsoleBuiltOutsideItsSourceFindsTheSourcesHelpFile)
{
    // The program goes into bin and the session runs in work. Neither of these folders, nor the
    // one above them, holds a syntax file, so the only way left to find one is the path of the
    // source tree.
    TempDir dir;
    std::filesystem::create_directory(dir.path / "bin");
    std::filesystem::create_directory(dir.path / "work");
    // An ASSERT, since without the program in bin the sessions below have nothing to run.
    ASSERT_TRUE(testpaths::console_alone((dir.path / "bin").string()));
    RunOptions options;
    options.exe = (dir.path / "bin/tinkra").string();
    options.cwd = (dir.path / "work").string();
    options.env = {{"WX_INSTALL_DIR", ""}, {"WX_SIM", ""}};
    auto r = run_piped({}, "help \"inv(\"\nhelp more\n", options);
    // Two commands are sent in one session because they read the file in different ways: the
    // search must find its line, and help more must show the file from its title on. The third
    // check makes sure that neither reported the file missing.
    EXPECT_NE(r.out.find("mat a = inv(b)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Tinkra BASIC syntax summary."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not available"), std::string::npos) << r.out;

    // Now the variable names a folder that does not exist. The console must keep to it and report
    // the path in it. Falling back to the source tree would hide a wrongly set installation from
    // the user.
    const std::string install = (dir.path / "none").string();
    options.env = {{"WX_INSTALL_DIR", install}, {"WX_SIM", ""}};
    r = run_piped({}, "help \"inv(\"\nhelp more\n", options);
    EXPECT_EQ(r.out.find("mat a = inv(b)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Help file " + install + "/TinkraSyntax.txt not available\n"), std::string::npos) << r.out;
}

// The help line that sends a user to ofmtr for more digits on a channel says that a format set so takes
// the place of the comma's 14-column zones, and shows one that holds its separator: used as shown, it
// gives the numbers apart, with more digits than the six of no format.
TEST(HelpConsole, TheHelpOnOutputWithOfmtrShowsAFormatHoldingItsSeparator)
{
    // The test takes the format out of the help text instead of repeating it here. If the help
    // line is changed to show another format, that new format is the one tried out below.
    TempDir dir;
    const std::string help = session(dir, "help \"ofmtr\"\n", testpaths::source_dir()).out;
    // The line of output and ofmtr that speaks of the zones and the separator, and the format it shows.
    const std::regex says(R"re(output[^\n]*ofmtr[^\n]*zone[^\n]*separator[^\n]*\("([^"]+)"\))re");
    // The match keeps iterators into the searched string, which is why help is a named variable
    // that outlives it. The pattern uses [^\n]* between the words so that all of them, and the
    // quoted format after them, must stand in one line of the help.
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(help, shown, says)) << help;
    // Group 1 is the text between the quotes of the example, without the quotes, ready to be put
    // into a program and into snprintf.
    const std::string format = shown[1];
    // Runs a program that writes two numbers to a file under the given format, opens the file
    // again for reading and prints its first line. What reached the channel thus comes back in the
    // session's output. Mode "w" starts the file anew, so the second call does not read the line
    // of the first.
    const auto written = [&](const std::string &fmt) {
        return session(dir, "10 assign @f to \"o.txt\" \"w\"\n20 ofmtr(\"" + fmt + "\")\n30 output @f; 1 / 3, 2 / 3\n"
                            "40 assign @f to \"o.txt\"\n50 enterline @f; l$\n60 print l$\nrun\n").out;
    };
    // The expected text is made with the C library from the same format, one number at a time. The
    // format must therefore take exactly one double, and its result must fit in 64 bytes with the
    // closing zero.
    char first[64], second[64];
    std::snprintf(first, sizeof first, format.c_str(), 1.0 / 3);
    std::snprintf(second, sizeof second, format.c_str(), 2.0 / 3);
    // Six digits give 0.333333, which is 8 characters. The format shown has to give a longer text
    // than that to be of use to someone looking for more digits.
    EXPECT_GT(std::strlen(first), std::strlen("0.333333")) << format;
    // The format is applied to both numbers, so its separator also follows the second one, before
    // the line end. Padding from the comma's zones would show up here as extra blanks.
    EXPECT_EQ(written(format), std::string(first) + second + "\n");
    // Without a separator in it the two numbers run together, as the line warns.
    EXPECT_EQ(written("%.9g"), "0.3333333330.666666667\n");
}

// The shipped line of the error statement shows the form the statement takes: run as it stands
// (with its text in s$), it raises error 118 with that text; a number is refused.
TEST(HelpConsole, TheShippedErrorLineShowsTheFormTheStatementTakes)
{
    TempDir dir;
    auto r = session(dir, "help \"Raise error\"\n", testpaths::source_dir());
    // A help line is a form, a gap of at least two blanks and a description. Cutting at the first
    // double blank leaves the form, and the single blank inside "error s$" stays.
    const std::string form = r.out.substr(0, r.out.find("  "));
    // The form is pasted into a program below, so the test stops here if the line has changed.
    // Otherwise the next failure would be about a program nobody wrote.
    ASSERT_EQ(form, "error s$") << r.out;
    r = session(dir, "10 on error goto 40\n20 s$ = \"stop here\"\n30 " + form + "\n35 end\n40 print errn; \" \"; errm$\nrun\n");
    EXPECT_EQ(r.out, "118 stop here\n");
    // The wrong type is tried as a typed statement. The message must name the problem with the
    // value, not call it a syntax error.
    r = session(dir, "error 7\n");
    EXPECT_NE(r.out.find("String value expected."), std::string::npos) << r.out;
}

// Where a form of the help file is run: a plain session, the simulated Dunlin instrument (the demo's
// own), or the simulated HVT instrument, whose serial board answers the board statements.
enum class Where { Plain, Dunlin, Hvt };

// Ties a line of the help file to an input that uses it and to the output this must give. Fields
// are filled by position, and those after expect may be left out. Rows with the same where run in
// one session in table order, so files and breakpoints made by one row are still there for later
// ones.
struct FormRow {
    // Must match the start of the help line letter for letter, up to the double blank before the
    // description.
    const char *form;     // the help line's form, as the shipped file shows it
    Where where;
    // Has to end with a line end, since the scratch that opens the following row is appended
    // directly to it. A row that asks for input also supplies the answer here, as the line after
    // the command.
    const char *input;    // the form used as the help shows it, typed or as program lines and run
    // Looked for anywhere in the row's output. An empty text is found in any output, so a row with
    // "" is held only to its other fields and to the ban on interpreter errors.
    const char *expect;   // what the output holds: the form's effect, or the clear error it is refused with
    const char *absent = nullptr;   // what it must not hold
    const char *also = nullptr;     // a second text the output holds
    // Words the help line's description says (in any case), where the line tells what the form does not
    // do, which the form's effect alone cannot show: a description that said otherwise would pass.
    std::vector<const char *> says = {};
};

// One row per form line of the shipped help file.
const FormRow kFormRows[] = {
    // commands
    {"help", Where::Plain, "help\n", "help String          Search for detailed help\n"},
    {"help \"text\"", Where::Plain, "help \"dot(a\"\n", "dot(a, b)                     Scalar product of two vectors\n"},
    {"help more", Where::Plain, "help more\n", "Tinkra BASIC syntax summary."},
    {"help do [\"text\"]", Where::Plain, "10 print 1 !! how to\n20 print 2 !! why\nhelp do\nhelp do \"why\"\n",
     "\t   how to\n\t   why\n\t   why\n"},
    {"list [LineNumRange]", Where::Plain, "10 print 1\n20 print 2\nlist\nlist 20\nlist 10-20\nlist %\n",
     "   10\tprint 1\n   20\tprint 2\n   20\tprint 2\n   10\tprint 1\n   20\tprint 2\n   10\tprint 1\n   20\tprint 2\n"},
    {"del LineNumRange", Where::Plain, "10 print 1\n20 print 2\n30 print 3\ndel 20\ndel 10-30\n",
     "\t1 line deleted.\n\t2 lines deleted.\n"},
    {"renum [n]", Where::Plain, "10 print 1\n20 goto 10\nrenum 100\nlist\nrenum\nlist\n",
     "  100\tprint 1\n  110\tgoto 100\n   10\tprint 1\n   20\tgoto 10\n"},
    {"load [\"file\"]", Where::Plain, "10 print \"loaded\"\nsave \"l.bas\"\nscratch\nload \"l.bas\"\nload\nrun\n", "loaded\n"},
    {"loadsub \"file\"", Where::Plain,
     "10 print \"sub\"\n20 return\nsave \"sub.bas\"\nscratch\n10 print \"main\"\nsave \"main.bas\"\nload \"main.bas\"\n"
     "loadsub \"sub.bas\"\nlist\n",
     "   10\tprint \"main\"\n 1010\tprint \"sub\"\n 1020\treturn\n"},
    // (a session from a pipe is no terminal: its own file is refused as the help says)
    {"save [\"file\"]", Where::Plain, "10 print 1\nsave \"s.bas\"\n20 print 2\nsave\nscratch\nload \"s.bas\"\nrun\n",
     "Error: Saving to the default filename 's.bas'\n\tmay produce unintended results.\n1\n"},
    {"scratch", Where::Plain, "10 print 1\nscratch\nlist\n", "Error: Workspace empty.\n"},
    {"edit | vi", Where::Plain, "10 print \"edited\"\nedit\nvi\nrun\n", "edited\n"},
    {"run", Where::Plain, "10 print \"ran\"\nrun\n", "ran\n"},
    {"run loop n", Where::Plain, "10 print \"x\"\nrun loop 3\n", "x\nx\nx\n"},
    {"step", Where::Plain, "10 print \"a\"\n20 print \"b\"\nstep\n", "Next statement:\n   10\tprint \"a\"\n", "a\n"},
    {"(empty line)", Where::Plain, "10 print \"a\"\n20 print \"b\"\nstep\n\n", "a\nNext statement:\n   20\tprint \"b\"\n"},
    {"cont [n] | continue [n]", Where::Plain,
     "10 print \"a\"\n20 print \"b\"\n30 print \"c\"\n40 print \"d\"\nstep\ncont\ncontinue 2\n",
     "a\nNext statement:\n   20\tprint \"b\"\nb\nNext statement:\n   30\tprint \"c\"\nc\nNext statement:\n   40\tprint \"d\"\n"},
    // (lines no other row has: the break stays set for the rows after it)
    {"break LineNum", Where::Plain, "7 print \"a\"\n8 print \"b\"\nbreak 8\nrun\n", "a\nBREAK\nNext statement:\n    8\tprint \"b\"\n"},
    {"option \"letters\"", Where::Plain, "option \"U\"\nprint undefined_name\n", "Value of 'undefined_name' is undefined."},
    {"quit | exit", Where::Plain, "quit\nprint \"not run\"\n", "", "not run"},
    {"! command", Where::Plain, "! echo shell ran\n", "shell ran\n"},
    {"# text", Where::Plain, "# print \"not run\"\nprint \"run\"\n", "run\n", "not run"},
    // program lines
    {"n statement [! comment]", Where::Plain, "10 print 7 ! seven\nlist\nrun\n", "   10\tprint 7 ! seven\n7\n"},
    {"<tab>statement", Where::Plain, "10 print 1\n\tprint 5\n\tquit\nlist\nprint \"still here\"\n",
     "parse error\n   10\tprint 1\n   20\tprint 5\n   30\tquit\nstill here\n", nullptr, nullptr,
     {"program line", "never a command"}},
    {"n label: statement", Where::Plain, "10 gosub sub\n20 end\n30 sub: print \"at sub\"\n40 return\nrun\n", "at sub\n"},
    {"rem text", Where::Plain, "10 rem print \"not run\"\n20 print \"after\"\nrun\n", "after\n", "not run"},
    // assignment and variables
    {"[let] var = expr", Where::Plain, "let x = 2\ny% = 3\ns$ = \"t\"\nprint x; y%; s$\n", "23t\n"},
    {"dim a(n1[,n2]), s$[w], t$(n)[w]", Where::Plain,
     "10 dim a(3), b(2,2), s$[5], t$(2)[4]\n20 a(3) = 1\n30 b(2,2) = 2\n40 s$ = \"abcdefg\"\n50 t$(2) = \"xyzuvw\"\n"
     "60 print a(3); b(2,2); s$; t$(2)\nrun\n",
     "12abcdexyzu\n"},
    {"x(i) x(i,j)", Where::Plain, "10 dim a(3), b(2,2)\n20 a(2) = 5\n30 b(1,2) = 6\n40 print a(2); b(1,2)\nrun\n", "56\n"},
    {"s$[i]  s$[i;n]  s$[i,j]", Where::Plain, "s$ = \"abcdef\"\nprint s$[3]; \"|\"; s$[2;3]; \"|\"; s$[2,4]\n",
     "cdef|bcd|bcd\n"},
    // control flow
    {"goto LineNum", Where::Plain, "10 goto 30\n20 print \"not run\"\n30 print \"there\"\nrun\n", "there\n", "not run"},
    {"gosub LineNum / return", Where::Plain, "10 gosub 40\n20 print \"back\"\n30 end\n40 print \"sub\"\n50 return\nrun\n",
     "sub\nback\n"},
    {"on expr goto|gosub L1, L2 ...", Where::Plain,
     "10 on 2 goto 30, 50\n30 print \"one\"\n40 end\n50 print \"two\"\n60 on 1 gosub 80, 30\n70 end\n80 print \"g\"\n"
     "90 return\nrun\n",
     "two\ng\n", "one"},
    {"if cond then stmt [else stmt]", Where::Plain,
     "10 x = 2\n20 if x > 1 then print \"big\" else print \"small\"\n30 if x < 1 then print \"big\" else print \"small\"\nrun\n",
     "big\nsmall\n"},
    {"if cond then / else / endif", Where::Plain,
     "10 x = 0\n20 if x = 1 then\n30 print \"one\"\n40 else\n50 print \"other\"\n60 endif\nrun\n", "other\n", "one"},
    {"if cond goto LineNum", Where::Plain, "10 if 1 < 2 goto 30\n20 print \"not run\"\n30 print \"jumped\"\nrun\n", "jumped\n",
     "not run"},
    {"for v = a to b [step c] / next v", Where::Plain, "10 for v = 1 to 5 step 2\n20 print v;\n30 next v\n40 print\nrun\n",
     "135\n"},
    {"end", Where::Plain, "10 print \"a\"\n20 end\n30 print \"not run\"\nrun\n", "a\n", "not run"},
    {"stop [expr]", Where::Plain, "10 print \"a\"\n20 stop 7\n30 print \"not run\"\nrun\n", "a\n", "not run"},
    {"pause", Where::Plain, "10 pause\n20 print \"resumed\"\nrun\ncont\n", "PAUSE\nNext statement:\n   20\tprint \"resumed\"\nresumed\n"},
    {"wait seconds", Where::Plain, "10 wait 0.01\n20 print \"waited\"\nrun\n", "waited\n"},
    {"on error goto|gosub LineNum", Where::Plain,
     "10 on error goto 40\n20 error \"first\"\n30 end\n40 print errm$\n50 off error\n60 on error gosub 90\n70 error \"second\"\n"
     "80 end\n90 print errm$\n100 error return\nrun\n",
     "first\nsecond\n"},
    // goto back to the loop's next finds no loop and goes on past it; with gosub the loop runs on.
    {"on error goto in a for loop", Where::Plain,
     "10 on error goto 100\n20 for i = 1 to 3\n30 error \"boom\"\n40 next i\n50 print \"done\"; i\n60 end\n"
     "100 print \"handler\"; i\n110 goto 40\nrun\n"
     "10 on error gosub 200\n200 print \"handler\"; i\n210 error return\nrun\n",
     "handler1\ndone1\nhandler1\nhandler2\nhandler3\ndone4\n"},
    {"error s$", Where::Plain, "10 on error goto 40\n20 error \"boom\"\n30 end\n40 print errn; errm$\nrun\n", "118boom\n"},
    {"error return", Where::Plain, "10 on error gosub 50\n20 error \"x\"\n30 print \"returned\"\n40 end\n50 error return\nrun\n",
     "returned\n"},
    {"randomize [seed]", Where::Plain, "randomize 5\na = rnd\nrandomize 5\nb = rnd\nrandomize\nprint a - b\n", "0\n"},
    // data
    {"data item, n*item, ...", Where::Plain, "10 data 1, 2*5, \"s\"\n20 read a, b, c, d$\n30 print a; b; c; d$\nrun\n", "155s\n"},
    {"read var, ...", Where::Plain, "10 data 4, 5\n20 read a, b\n30 print a + b\nrun\n", "9\n"},
    {"restore", Where::Plain, "10 data 4, 5\n20 read a\n30 restore\n40 read b\n50 print a; b\nrun\n", "44\n"},
    // input and output
    {"print [expr, | expr; ...]", Where::Plain, "print 1, 2; 3\n", "1             23\n"},
    {"output @id; expr, ...", Where::Plain,
     "10 assign @f to \"o.txt\" \"w\"\n20 output @f; 1; 2; 1 / 3\n30 ofmtr(\"%.9g\")\n40 output @f; 1 / 3\n"
     "50 assign @f to \"o.txt\"\n60 enterline @f; l$\n70 enterline @f; k$\n80 print l$\n90 print k$\nrun\n",
     "120.333333\n0.333333333\n"},
    {"input [\"prompt\",] var, ...", Where::Plain, "input \"n? \", a, b\n3, 4\nprint a + b\n", "n? 7\n"},
    {"enter @id; var, ...", Where::Plain,
     "assign @f to \"e.txt\" \"w\"\noutput @f; \"5, 6\"\nassign @f to \"e.txt\"\nenter @f; a, b\nprint a * b\n", "30\n"},
    {"enterline @id; s$", Where::Plain,
     "assign @f to \"l.txt\" \"w\"\noutput @f; \"a, b\"\nassign @f to \"l.txt\"\nenterline @f; s$\nprint \"[\"; s$; \"]\"\n",
     "[a, b]\n"},
    {"assign @id to \"name\" [\"mode\"]", Where::Plain,
     "assign @f to \"m.txt\" \"w\"\noutput @f; \"one\"\nassign @f to \"m.txt\" \"a\"\noutput @f; \"two\"\nassign @f to \"m.txt\"\n"
     "enterline @f; a$\nenterline @f; b$\nprint a$; b$\n",
     "onetwo\n"},
    {"printer is \"name\"", Where::Plain,
     "printer is \"p.txt\"\nprint \"to the printer\"\nprinter is \"\"\nassign @f to \"p.txt\"\nenterline @f; s$\nprint \"[\"; s$; \"]\"\n",
     "[to the printer]\n"},
    {"logfile is \"name\"", Where::Plain,
     "logfile is \"log.txt\"\nprint \"logged\"\nlogfile is \"\"\nassign @f to \"log.txt\"\nenterline @f; a$\nenterline @f; b$\n"
     "print \"[\"; b$; \"]\"\n",
     "logged\n[logged]\n"},
    // matrices
    {"mat a = b", Where::Plain, "dim a(2), b(2)\nb(1) = 1\nb(2) = 2\nmat a = b\nprint a(1); a(2)\n", "12\n"},
    {"mat a = b + c | b - c", Where::Plain,
     "dim a(2), b(2), c(2)\nmat b = (3)\nmat c = (1)\nmat a = b + c\nprint a(1);\nmat a = b - c\nprint a(2)\n", "42\n"},
    {"mat a = b * c", Where::Plain, "dim a(2,2), b(2,2), c(2,2)\nmat b = (2)\nmat c = idn\nmat a = b * c\nprint a(1,2)\n", "2\n"},
    {"mat a = (x) | (x)+b | (x)-b | (x)*b", Where::Plain,
     "dim a(2), b(2)\nmat b = (1)\nmat a = (5)\nprint a(1);\nmat a = (5)+b\nprint a(1);\nmat a = (5)-b\nprint a(1);\n"
     "mat a = (5)*b\nprint a(1)\n",
     "5645\n"},
    {"mat a = trn(b)", Where::Plain, "dim a(2,2), b(2,2)\nb(1,2) = 7\nmat a = trn(b)\nprint a(2,1)\n", "7\n"},
    {"mat a = idn | zer", Where::Plain, "dim a(2,2)\nmat a = idn\nprint a(1,1); a(1,2);\nmat a = zer\nprint a(1,1)\n", "100\n"},
    {"mat a = inv(b)", Where::Plain, "dim a(2,2), b(2,2)\nmat b = idn\nb(1,1) = 2\nmat a = inv(b)\nprint a(1,1)\n", "0.5\n"},
    {"mat a = f(b) | mat a = rnd", Where::Plain,
     "dim a(2), b(2)\nmat b = (4)\nmat a = sqr(b)\nprint a(1);\nmat a = rnd\nprint (a(1) < 1) and (a(2) < 1)\n", "21\n"},
    {"mat input a, ... | mat read a, ...", Where::Plain,
     "10 dim a(2), b(2)\n20 mat input a\n30 mat read b\n40 data 3, 4\n50 print a(1); a(2); b(1); b(2)\nrun\n1, 2\n",
     "1234\n"},
    {"mat enter @id; a, ...", Where::Plain,
     "assign @f to \"me.txt\" \"w\"\noutput @f; \"8, 9\"\nassign @f to \"me.txt\"\ndim a(2)\nmat enter @f; a\nprint a(1); a(2)\n",
     "89\n"},
    {"mat print a[, | ;] ...", Where::Plain, "dim a(2), b(2)\nmat a = (1)\nmat b = (2)\nmat print a; b,\n", "11\n2             2"},
    {"mat output @id; a[, | ;] ...", Where::Plain,
     "assign @f to \"mo.txt\" \"w\"\ndim a(2), b(2)\nmat a = (3)\nmat b = (4)\nmat output @f; a; b,\nassign @f to \"mo.txt\"\n"
     "enterline @f; l$\nenterline @f; k$\nprint \"[\"; l$; \"]\"; k$\n",
     "[33]4             4"},
    {"det(a)", Where::Plain, "dim a(2,2)\nmat a = idn\na(2,2) = 3\nprint det(a)\n", "3\n"},
    {"dot(a, b)", Where::Plain, "dim a(2)\nmat a = (2)\nprint dot(a, a)\n", "8\n"},
    {"sum(a)", Where::Plain, "dim a(3)\nmat a = (2)\nprint sum(a)\n", "6\n"},
    // operators
    {"+ - * / ^", Where::Plain, "print 1 + 2 * 3 - 4 / 2 ^ 2\n", "6\n"},
    {"div mod", Where::Plain, "print 7 div 2; 7 mod 2\n", "31\n"},
    {"= <> < <= > >=", Where::Plain,
     "10 if (1 = 1) and (1 <> 2) and (1 < 2) and (2 <= 2) and (3 > 2) and (3 >= 3) then print \"numbers\"\n"
     "20 if \"a\" < \"b\" then print \"strings\"\nrun\n",
     "numbers\nstrings\n"},
    {"and or", Where::Plain,
     "a = 1\nb = -1\nif (a > 0) and (b > 0) then print \"both\" else print \"not both\"\nif (a > 0) or (b > 0) then print \"one\"\n",
     "not both\none\n"},
    {"not n", Where::Plain, "print not 0; not 5\n", "10\n"},
    {"&", Where::Plain, "print \"ab\" & \"cd\"\n", "abcd\n"},
    // functions
    {"abs(x) int(x) sgn(x)", Where::Plain, "print abs(-2); int(-2.5); sgn(-3)\n", "2-2-1\n"},
    {"sqr(x) sqrt(x) exp(x)", Where::Plain, "print sqr(9); sqrt(16); exp(0)\n", "341\n"},
    {"log(x) lgt(x) log2(x)", Where::Plain, "print log(1); lgt(100); log2(8)\n", "023\n"},
    {"sin(x) cos(x) tan(x)", Where::Plain, "print sin(0); cos(0); tan(0)\n", "010\n"},
    {"asn(x) acs(x) atn(x) atn2(y,x)", Where::Plain, "print asn(0); acs(1); atn(0); atn2(0, 1)\n", "0000\n"},
    {"sinh(x) cosh(x) tanh(x)", Where::Plain, "print sinh(0); cosh(0); tanh(0)\n", "010\n"},
    {"deg / rad", Where::Plain, "10 deg\n20 print sin(90);\n30 rad\n40 print sin(0)\nrun\n", "10\n"},
    {"max(a,b) min(a,b)", Where::Plain, "print max(1, 2); min(1, 2)\n", "21\n"},
    {"rnd", Where::Plain, "print (rnd >= 0) and (rnd < 1)\n", "1\n"},
    {"len(s$)", Where::Plain, "print len(\"abc\")\n", "3\n"},
    {"pos(s$, t$)", Where::Plain, "print pos(\"abc\", \"c\"); pos(\"abc\", \"x\")\n", "30\n"},
    {"chr$(n) num(s$)", Where::Plain, "print chr$(65); num(\"B\")\n", "A66\n"},
    {"upc$(s$) lwc$(s$) trim$(s$)", Where::Plain, "print upc$(\"a\"); lwc$(\"B\"); \"[\"; trim$(\"  c  \"); \"]\"\n", "Ab[c]\n"},
    {"val(s$) val$(x)", Where::Plain, "print val(\"12\") + 1; \"|\"; val$(2.5)\n", "13|2.5\n"},
    {"strrepl$(s$, old$, new$)", Where::Plain, "print strrepl$(\"abcb\", \"b\", \"x\")\n", "axcb\n"},
    {"strerror$(n)", Where::Plain, "print strerror$(2)\n", "No such file or directory\n"},
    // time, errors and system
    {"timedate", Where::Plain, "print timedate > 1000000000\n", "1\n"},
    {"date$(t) time$(t)", Where::Plain, "print date$(0); \"|\"; time$(0)\n", "Thu Jan  1 1970|00:00:00\n"},
    {"errn errln errm$", Where::Plain, "10 on error goto 30\n20 error \"e\"\n30 print errn; errln; errm$\nrun\n", "11820e\n"},
    {"errl(LineNum)", Where::Plain, "10 on error goto 30\n20 error \"e\"\n30 print errl(20); errl(10)\nrun\n", "10\n"},
    {"execute(cmd$)", Where::Plain, "print execute(\"exit 3\")\n", "3\n"},
    {"ofmti(fmt$) ofmtr(fmt$)", Where::Plain,
     "10 ofmti(\"%5d\")\n20 ofmtr(\"%.3f\")\n30 n% = 7\n40 print n%; 3.14159\n50 ofmtr(\"\")\n60 print 3.14159\nrun\n",
     "    73.142\n3.14159\n"},
    // A format typed ends with its line; one set in a program stays for the prints typed after the run
    // until a typed line holding a name or a text ends.
    {"ofmti ofmtr typed at the prompt", Where::Plain,
     "ofmtr(\"%.3f\")\nprint 3.14159\nofmti(\"%5d\")\nn% = 7\nprint n%\n10 ofmtr(\"%.3f\")\nrun\nprint 3.14159\n"
     "print 2.5; \"|\"\nprint 3.14159\n",
     "3.14159\n7\n3.142\n2.500|\n3.14159\n", nullptr, nullptr, {"no effect"}},
    // instrument statements
    {"reset default|n [\"calfile\"]", Where::Dunlin, "reset 0 \"dunlin.cal\"\nreset default \"dunlin.cal\"\nreset 1 \"dunlin.cal\"\n",
     "Primary camera type        = XC77CE\n", nullptr, "reset default: no calibration file \""},
    {"reset inst n | reset inst motion | reset motion", Where::Dunlin, "reset inst 1\nreset inst motion\nreset motion\n",
     "Motion Controller Firmware version"},
    {"reset inst ramp", Where::Hvt, "reset inst ramp\n", ""},
    {"read inst power|status|llc [status]|ramp [status]|addr", Where::Hvt,
     "read inst power\nri status\nread inst llc\nread inst llc status\nselect ramp 1\nread inst ramp\nread inst ramp status\n"
     "read inst 4096\n",
     "INST STATUS:\n"},
    {"write inst status", Where::Hvt, "write inst status\n", ""},
    {"write inst llc n|man|auto|auto_hi|knob|bright|dark|min|max|best", Where::Dunlin,
     "write inst llc 1000\nread inst llc\nwi llc man\nwrite inst llc max\nread inst llc status\nwrite inst llc 1000\n",
     "LLC = 0x3e8 = 1000\n", nullptr, "LLC = 4095  Mode = Manual\n"},
    {"write inst ramp n|default|on|off|conn|conn_xr|disc", Where::Hvt,
     "select ramp 1\nwrite inst ramp 2000\nread inst ramp\nwrite inst ramp default\nwrite inst ramp on\nwrite inst ramp conn\n",
     "Gain = 2000\n"},
    {"write inst ramp g1 g2 g3 | write inst ramp offset n", Where::Hvt,
     "select ramp 1\nwrite inst ramp 100 200 300\nwrite inst ramp offset 5\n", "ERR_WRONG_INSTR_BOARD"},
    {"write inst addr value", Where::Hvt, "write inst 4096 7\nread inst 4096\n", "Read 0x1000 = 0x07 = 7\n"},
    {"read inst turret | write inst turret n", Where::Hvt, "read inst turret\nwrite inst turret 1\n",
     "Basic interpreter error:\nStmt ri_turret (166) handling missing\n", nullptr,
     "Basic interpreter error:\nStmt wi_turret (192) handling missing\n", {"not available"}},
    {"load inst ramp [pmi|swli] n | del inst ramp n|all", Where::Dunlin,
     "load inst ramp 2\nload inst ramp pmi 7\nload inst ramp swli 1\ndel inst ramp 2\ndel inst ramp all\n",
     "Loading ramp 2"},
    {"acquire sw_llc ramp_cal", Where::Dunlin, "window default\nacquire 0 0\nprint \"acquired\"\n", "acquired\n"},
    {"grab w | copy grab | copy live", Where::Dunlin,
     "window default\nsi.rampIndex = -1\nw = 1\ngrab w\ncopy grab\nprint \"grabbed\"\nfg_grab_live(1)\ncopy live\n"
     "print \"copied\"\nfg_grab_live(0)\nselect ramp 1\ngrab w\n",
     "grabbed\ncopied\nError:\nCannot wait when ramp starts grab\n"},
    {"window [x y w h] | window default", Where::Dunlin, "window 10 10 100 100\nwindow\nwindow default\n",
     "current window:  x =   10  y =   10  w =  100  h =  100\n"},
    {"connect | fit | ptov | remove | calvert | convert", Where::Dunlin,
     "select ramp 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\nconvert\nconnect\nfit\nremove\nptov\ncalvert\n",
     "Fit RMS = ", nullptr, "PV = "},
    {"magvert mode [var]", Where::Dunlin, "magvert 0\nmagvert 1 m\nprint m > 0\n", "Average magnitude 0 = ", nullptr, "\n1\n"},
    {"copy from to | subtract a b", Where::Dunlin, "copy gl.data_mat gl.ref_mat\nsubtract gl.data_mat gl.ref_mat\n", ""},
    {"write grab [\"file\"] | write data [\"file\"]", Where::Dunlin, "write grab \"g.fb\"\nwrite data \"d.dat\"\n",
     "Writing fb_mat file g.fb\nWriting data file d.dat\n"},
    {"calfile \"statement\"", Where::Dunlin, "calfile \"Light HeNe 0.6328\"\nprint \"applied\"\n", "applied\n"},
    {"read calfile [\"file\"] | write calfile [\"file\"]", Where::Dunlin, "write calfile \"copy.cal\"\nread calfile \"copy.cal\"\n",
     "Reading system calibration file: \"./copy.cal\"\n"},
    {"read ramp \"file\" | write ramp [\"file\"] | select ramp n", Where::Dunlin,
     "select ramp 1\nwrite ramp \"r.rmp\"\nread ramp \"r.rmp\"\n", ""},
    {"print ramp [n] | print ramps | print pmi ramps | print swli ramps", Where::Dunlin,
     "print ramp 1\nprint ramps\nprint pmi ramps\nprint swli ramps\n", "PMI Ramps"},
    {"cursor clear | cursor circ|rect x y w h [c]", Where::Dunlin, "cursor circ 10 10 20 20\ncursor rect 5 5 30 30 3\ncursor clear\n",
     ""},
    {"cursor angle pos [c]", Where::Dunlin, "cursor 0 10\ncursor 90 10 2\na = -45\ncursor a 10\n", ""},
    {"status | test cursor ram [n] | test data ram [n]", Where::Dunlin, "status\ntest cursor ram\ntest data ram 3\n",
     "System board = Pulsar\n"},
    {"map default|n | map ram n | config lca [\"file\"]", Where::Dunlin, "map default\nmap 1\nmap ram 1\nconfig lca \"x.lca\"\n",
     "ERR_CANT_READ_FILE"},
    {"readb|reads|readl [loop] addr | writeb|writes|writel [loop] addr value", Where::Dunlin,
     "readb 0\nreads 0\nreadl 0\nwriteb 0 1\nwrites 0 1\nwritel 0 1\n", ""},
};

// Whether the line is one of the forms the help file shows: not a heading, title or notation line, not
// blank, and not the continuation of one.
bool is_form_line(const std::string &line)
{
    // Forms start with a small letter or a sign, as in "(empty line)", "# text" or
    // "<tab>statement". A title such as "Tinkra BASIC syntax summary." is left out by its capital,
    // a continuation by its leading blank. A new form starting with a capital would be passed over
    // without a failure.
    return !line.empty() && line[0] != ' ' && !(line[0] >= 'A' && line[0] <= 'Z');
}

bool line_shows(const std::string &line, const std::string &form)
{
    // The two blanks after the form keep a short form from claiming a longer one: "help" fits the
    // start of "help more", but a blank and an m follow. The second compare throws if it starts
    // beyond the end of the line. It is reached only when the first has matched, which means the
    // line is at least as long as the form.
    return line.compare(0, form.size(), form) == 0 && line.compare(form.size(), 2, "  ") == 0;
}

// Whether the description holds the words, in any case.
bool says_words(const std::string &description, const std::string &words)
{
    const auto lower = [](std::string text) {
        // tolower is defined only for values of unsigned char and EOF. A byte above 127 may be
        // negative as a plain char, hence the cast before the call.
        for (char &c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    return lower(description).find(lower(words)) != std::string::npos;
}

// The output of the rows run one after the other in one session, each after a line of its own.
std::vector<std::string> run_rows(const std::vector<const FormRow *> &rows, const console_harness::RunOptions &options,
                                  const std::string &first, std::string *all)
{
    // The rows share one process, which is much quicker than a start for each. The text in first
    // is typed before the first mark, so what it prints belongs to no row and is seen only in all.
    std::string input = first;
    // scratch removes the program lines of the row before, then a printed mark shows where this
    // row's output begins.
    for (size_t i = 0; i < rows.size(); ++i)
        input += "scratch\nprint \"<<row " + std::to_string(i) + ">>\"\n" + rows[i]->input;
    const auto r = console_harness::run_piped({}, input, options);
    *all = r.out;
    std::vector<std::string> outs(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The line end right after >> makes the mark match printed output only. If the console
        // echoed the print command, a closing quote would stand between them. The >> also keeps
        // row 1 from matching row 11.
        const std::string mark = "<<row " + std::to_string(i) + ">>\n";
        const size_t at = r.out.find(mark);
        // A session that ended early has no mark for the remaining rows. Their output stays empty,
        // and the caller's checks then report them instead of this loop failing.
        if (at == std::string::npos)
            continue;
        const size_t from = at + mark.size();
        // The last row has no mark after it, so its output runs to the end of the session. The
        // same happens to the row in which a session broke off, which keeps the final messages
        // with the row that caused them.
        const size_t next = r.out.find("<<row " + std::to_string(i + 1) + ">>\n", from);
        outs[i] = r.out.substr(from, next == std::string::npos ? std::string::npos : next - from);
    }
    return outs;
}

// Every form the shipped help file shows, used as it shows it (typed, or as program lines run), runs
// or is refused with a clear error: never a parse error or an interpreter error unless the help line
// says that is what the form gives. Each form line of the file has its row here, and each row its
// line, so that the help cannot show a form the console does not take.
TEST(HelpConsole, EveryFormTheShippedHelpShowsRunsAsItShows)
{
    std::ifstream file(testpaths::source_dir() + "/" + SYNTAX_HELP_FILE);
    // Without this the list of lines would be empty, and the test would report each row as missing
    // from the help instead of the file that could not be read.
    ASSERT_TRUE(file.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // First direction: from the file to the table. EXPECT is used so that one run names all help
    // lines that still need a row.
    for (const std::string &line : lines) {
        if (!is_form_line(line))
            continue;
        bool has_row = false;
        for (const FormRow &row : kFormRows)
            has_row = has_row || line_shows(line, row.form);
        EXPECT_TRUE(has_row) << "no row runs the form of the help line\n" << line;
    }

    // The rows are sorted by the session they need. The pointers refer to the table itself, which
    // lives as long as the program.
    std::vector<const FormRow *> plain, dunlin, hvt;
    for (const FormRow &row : kFormRows) {
        bool shown = false;
        // Second direction: from the table to the file. The loop does not stop at the first match,
        // so if several lines show the same form, each of them must say the row's words.
        for (const std::string &line : lines) {
            if (!line_shows(line, row.form))
                continue;
            shown = true;
            // The search for words starts behind the form. A word that occurs in the form itself
            // does not count as being said by the description.
            const std::string description = line.substr(std::strlen(row.form));
            for (const char *words : row.says) {
                EXPECT_TRUE(says_words(description, words)) << "the help line does not say \"" << words << "\"\n" << line;
            }
        }
        EXPECT_TRUE(shown) << "the help shows no line of the form " << row.form;
        (row.where == Where::Plain ? plain : row.where == Where::Dunlin ? dunlin : hvt).push_back(&row);
    }
    // quit ends the session: its row goes last.
    std::stable_partition(plain.begin(), plain.end(), [](const FormRow *row) { return std::string(row->form) != "quit | exit"; });

    TempDir dir;
    console_harness::RunOptions plain_options;
    plain_options.cwd = dir.path.string();
    // These settings make the results repeatable. The command true stands in as the editor and
    // returns at once with the file untouched, so the edit row still runs its program. UTC makes
    // time 0 print as Thu Jan  1 1970 and 00:00:00 on any machine.
    plain_options.env = {{"WX_INSTALL_DIR", testpaths::source_dir()}, {"EDITOR", "true"}, {"VISUAL", "true"}, {"TZ", "UTC"}};
    DemoCopy dunlin_demo;
    DemoCopy hvt_demo("scenarios/hvt.toml");
    // Here rows is a reference, so the sessions use the lists filled and reordered above. The two
    // instrument sessions load a calibration file and reset the instrument before their first row.
    const struct {
        const char *name;
        const std::vector<const FormRow *> &rows;
        console_harness::RunOptions options;
        std::string first;   // what the rows of the session need before them
    } sessions[] = {
        {"plain", plain, plain_options, ""},
        {"Dunlin", dunlin, dunlin_demo.options(), "reset 1 \"dunlin.cal\"\nreset inst 1\n"},
        {"HVT", hvt, hvt_demo.options(), "reset 1 \"hvt.cal\"\nreset inst 1\n"},
    };
    for (const auto &session : sessions) {
        // Adds the session's name to each failure reported inside the loop, which otherwise could
        // not be told apart, since the same checks serve all three.
        SCOPED_TRACE(session.name);
        std::string all;
        const std::vector<std::string> outs = run_rows(session.rows, session.options, session.first, &all);
        for (size_t i = 0; i < session.rows.size(); ++i) {
            const FormRow &row = *session.rows[i];
            const std::string &out = outs[i];
            // The trace holds the form, its input and the output it gave. The short messages on
            // the checks below are enough because of it.
            SCOPED_TRACE(std::string("the form ") + row.form + ", run as\n" + row.input + "gave\n" + out);
            const std::string expect = row.expect;
            EXPECT_NE(out.find(expect), std::string::npos) << "the form's effect or its clear error";
            if (row.also != nullptr) {
                EXPECT_NE(out.find(row.also), std::string::npos) << "also";
            }
            if (row.absent != nullptr) {
                EXPECT_EQ(out.find(row.absent), std::string::npos);
            }
            // A row may give one of these messages only when its own expect holds that message.
            // The turret row expects "Basic interpreter error" and is excused from that one, yet
            // would still fail on "parse error". Text in also gives no such leave. The search
            // minds case, so both spellings of the last message are listed.
            for (const char *unsound : {"parse error", "Basic interpreter error", "Basic bug", "Basic Bug"}) {
                if (expect.find(unsound) == std::string::npos) {
                    EXPECT_EQ(out.find(unsound), std::string::npos) << unsound;
                }
            }
        }
        // The last mark proves that the session lived through all its rows. Without it, a row that
        // expects nothing would pass even if the console had already gone. In the plain session
        // quit comes last, and its mark is printed before it is typed.
        EXPECT_NE(all.find("<<row " + std::to_string(session.rows.size() - 1) + ">>\n"), std::string::npos) << all;
    }
}

TEST(HelpConsole, HelpCommentsOfTheProgram)
{
    TempDir dir;
    const std::string program = "10 print 1 !! first help\n"
                                "20 print 2 ! plain comment\n"
                                "30 print 3 !!\tsecond HELP text\n";
    auto r = session(dir, program + "help do\n");
    EXPECT_EQ(r.out, "\t   first help\n\t   second HELP text\n");
    r = session(dir, program + "help do \"second\"\n");
    EXPECT_EQ(r.out, "\t   second HELP text\n");
}

TEST(CommandsConsole, DeleteRanges)
{
    TempDir dir;
    const std::string program = "10 print 10\n15 print 15\n20 print 20\n25 print 25\n";
    // Both ends belong to the range: 10, 15 and 20 go, which makes three, and only 25 is left to
    // list.
    auto r = session(dir, program + "del 10-20\nlist\n");
    EXPECT_EQ(r.out, "\t3 lines deleted.\n   25\tprint 25\n");
    // A range that holds no line is an error, not a deletion of nothing. A command that fails is
    // echoed before its message, so "del 30" appears in the output while the successful "del 15"
    // does not.
    r = session(dir, program + "del 15\ndel 30\n");
    EXPECT_EQ(r.out, "\t1 line deleted.\ndel 30\nError: No lines in range.\n");
    // The % stands for the whole program. After it, list has nothing to show and fails with its
    // own message.
    r = session(dir, program + "del %\nlist\n");
    EXPECT_EQ(r.out, "\t4 lines deleted.\nlist\nError: Workspace empty.\n");
    // The DATA being read goes with its line, as when the line alone is deleted.
    r = session(dir, "10 data 1,2\n20 data 3\n30 read a\n40 stop\n50 print a\nrun\ndel 5-20\nlist\n");
    EXPECT_EQ(r.out, "Note: Line 10 changed: READ goes on with the DATA from line 10 on.\n\t2 lines deleted.\n"
                     "   30\tread a\n   40\tstop \n   50\tprint a\n");
}

TEST(CommandsConsole, ContinueOutsideSingleStepMode)
{
    TempDir dir;
    // Both spellings are refused, with and without a count, and each is echoed as it was typed.
    // The second answer shows that the first error did not end the session.
    auto r = session(dir, "cont\ncontinue 3\n");
    EXPECT_EQ(r.out, "cont\nError: Not in single-step mode.\ncontinue 3\nError: Not in single-step mode.\n");
}

TEST(CommandsConsole, StepContinueAndRun)
{
    TempDir dir;
    const std::string program = "10 print \"a\"\n20 print \"b\"\n30 print \"c\"\n40 print \"d\"\n";
    // step shows the first line; the empty line and cont run one statement each; run finishes.
    auto r = session(dir, program + "step\n\ncont\nrun\n");
    EXPECT_NE(r.out.find("a\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b\n"), std::string::npos) << r.out;
    const size_t c = r.out.find("c\n");
    ASSERT_NE(c, std::string::npos) << r.out;
    // From the c on, the output is just c and d. So run went on from where single-stepping stood,
    // without starting over and without announcing further statements.
    EXPECT_EQ(r.out.substr(c), "c\nd\n");

    r = session(dir, program + "step\ncont 2\n");
    EXPECT_NE(r.out.find("b\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("c\n"), std::string::npos) << r.out;

    r = session(dir, "step\n");
    EXPECT_EQ(r.out, "step\nError: Workspace empty.\n");
}

TEST(CommandsConsole, RunLoopRepeatsAndStopsAtAFailure)
{
    TempDir dir;
    auto r = session(dir, "10 print \"x\"\nrun loop 3\n");
    EXPECT_EQ(r.out, "x\nx\nx\n");
    r = session(dir, "10 print \"x\"\n20 print sqr(-1)\nrun loop 3\n");
    // The first and the last place of the text are the same when it was printed once. A second
    // round would move the last one further on.
    EXPECT_EQ(r.out.find("x\n"), r.out.rfind("x\n")) << r.out;  // one run only
}

TEST(CommandsConsole, QuitEndsTheSession)
{
    TempDir dir;
    auto r = session(dir, "print 1\nquit\nprint 2\n");
    // The rest of the input is left unread after quit, so the 2 is never printed. The second
    // session shows the same for exit, which writes nothing of its own.
    EXPECT_EQ(r.out, "1\n");
    r = session(dir, "exit\nprint 2\n");
    EXPECT_EQ(r.out, "");
}

TEST(CommandsConsole, SaveLoadAndScratch)
{
    TempDir dir;
    // save with a name gives the program its name; load without a name reloads it.
    auto r = session(dir, "10 print 7\nsave \"p.bas\"\nscratch\nload \"p.bas\"\nrun\n");
    EXPECT_NE(r.out.find("7\n"), std::string::npos) << r.out;
    std::ifstream saved(dir.path / "p.bas");
    // The extra parentheses around the first iterator are needed. Without them the line would be
    // read as the declaration of a function named text.
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // The file holds the program as list shows it: the number right-aligned in five places, a tab,
    // then the statement.
    EXPECT_EQ(text, "   10\tprint 7\n");

    // These four sessions each begin with an empty workspace and no program name, so they meet the
    // refusals one at a time. The check for a program comes before the check for a name: with
    // neither, save complains about the program.
    r = session(dir, "save\n");
    EXPECT_EQ(r.out, "save\nError: No program to save.\n");
    r = session(dir, "10 print 1\nsave\n");
    EXPECT_EQ(r.out, "save\nError: No file name specified.\n");
    r = session(dir, "load\n");
    EXPECT_EQ(r.out, "load\nError: No file name specified.\n");
    // The file p.bas exists from the first session, so the message can only be about the
    // workspace: loadsub adds to a program and needs one to add to.
    r = session(dir, "loadsub \"p.bas\"\n");
    EXPECT_EQ(r.out, "loadsub \"p.bas\"\nError: No main program.\n");

    // After a loadsub the program's own file is not overwritten by a save without a name.
    dir.write("sub.bas", "100 print 100\n");
    // The workspace now holds lines of two files while its name is still p.bas. A plain save would
    // put the subroutine into the main program's file, so it is refused and the name is given in
    // the message.
    r = session(dir, "load \"p.bas\"\nloadsub \"sub.bas\"\nsave\n");
    EXPECT_NE(r.out.find("Error: Saving to the default filename 'p.bas'\n\tmay produce unintended results.\n"),
              std::string::npos)
        << r.out;

    // scratch clears the name together with the lines. If the name were kept, the load without a
    // name would bring p.bas back instead of failing.
    r = session(dir, "load \"p.bas\"\nscratch\nlist\nload\n");
    EXPECT_NE(r.out.find("Error: Workspace empty.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error: No file name specified.\n"), std::string::npos) << r.out;
}

TEST(CommandsConsole, ListShowsTheProgramName)
{
    TempDir dir;
    dir.write("p.bas", "10 print 1\n20 print 2\n");
    auto r = session(dir, "load \"p.bas\"\nlist\nlist 20\n");
    // The expected text is one unbroken piece, so it also shows that the name heads only the full
    // listing. The line from "list 20" follows directly, without a second heading.
    EXPECT_NE(r.out.find("p.bas:\n   10\tprint 1\n   20\tprint 2\n   20\tprint 2\n"), std::string::npos) << r.out;
}

}  // namespace
