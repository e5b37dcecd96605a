// The help and workspace commands typed at the console, run as a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basic/help.h"
#include "support/console_harness.h"
#include "support/paths.h"

using console_harness::run_piped;
using console_harness::RunOptions;

namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        char pattern[] = "/tmp/tinkra_help_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
};

// A session in the folder, with the installation in an empty folder of its own unless given.
console_harness::RunResult session(const TempDir &dir, const std::string &input, const std::string &install = "")
{
    RunOptions options;
    options.cwd = dir.path.string();
    options.env = {{"WX_INSTALL_DIR", install.empty() ? (dir.path / "none").string() : install}};
    return run_piped({}, input, options);
}

const char kSyntax[] =
    "sqr(x)      square root\n"
    "sin(x)      sine\n"
    "dim a(n)    arrays\n";

TEST(HelpConsole, SummaryIsWrittenAsItStands)
{
    TempDir dir;
    auto r = session(dir, "help\n");
    EXPECT_EQ(r.out, HELP_SUMMARY);
    EXPECT_NE(r.out.find("cont [N]             Execute one or N statements in single-step mode\n"),
              std::string::npos);
}

TEST(HelpConsole, PatternSelectsSyntaxLinesAndSignatures)
{
    TempDir dir;
    dir.write(SYNTAX_HELP_FILE, kSyntax);
    auto r = session(dir, "help \"SqR\"\n");
    EXPECT_EQ(r.out, "sqr(x)      square root\n"
                     "Real     = sqr( Real )\n"
                     "Real     = sqrt( Real )\n");

    // Signatures: no result, several arguments, optional arguments (one line per count).
    r = session(dir, "help \"movez\"\n");
    EXPECT_EQ(r.out, "           movez( Real )\n"
                     "           movez( Real, Integer )\n");
    r = session(dir, "help \"strrepl\"\n");
    EXPECT_EQ(r.out, "String   = strrepl$( String, String, String )\n");
    r = session(dir, "help \"rnd\"\n");
    EXPECT_EQ(r.out, "Real     = rnd\n");
}

TEST(HelpConsole, PatternWithAStarIsRefused)
{
    TempDir dir;
    dir.write(SYNTAX_HELP_FILE, kSyntax);
    auto r = session(dir, "help \"a*\"\n");
    EXPECT_EQ(r.out, "Regular expressions are not supported.\n");
}

TEST(HelpConsole, HelpMoreShowsTheWholeFile)
{
    TempDir dir;
    dir.write(SYNTAX_HELP_FILE, kSyntax);
    auto r = session(dir, "help more\n");
    EXPECT_EQ(r.out, kSyntax);

    TempDir empty;
    const std::string install = (empty.path / "inst").string();
    std::filesystem::create_directory(install);
    r = session(empty, "help more\n", install);
    EXPECT_NE(r.out.find("Help file " + install + "/TinkraSyntax.txt not available\n"), std::string::npos)
        << r.out;
}

TEST(HelpConsole, ShippedSyntaxFileIsFoundInTheInstallation)
{
    TempDir dir;  // no syntax file in the current folder
    auto r = session(dir, "help \"inv(\"\n", testpaths::source_dir());
    EXPECT_NE(r.out.find("mat a = inv(b)"), std::string::npos) << r.out;
    r = session(dir, "help \"execute\"\n", testpaths::source_dir());
    EXPECT_NE(r.out.find("execute(cmd$)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Integer  = execute( String )\n"), std::string::npos) << r.out;
}

// The shipped line of the error statement shows the form the statement takes: run as it stands
// (with its text in s$), it raises error 118 with that text; a number is refused.
TEST(HelpConsole, TheShippedErrorLineShowsTheFormTheStatementTakes)
{
    TempDir dir;
    auto r = session(dir, "help \"Raise error\"\n", testpaths::source_dir());
    const std::string form = r.out.substr(0, r.out.find("  "));
    ASSERT_EQ(form, "error s$") << r.out;
    r = session(dir, "10 on error goto 40\n20 s$ = \"stop here\"\n30 " + form + "\n35 end\n40 print errn; \" \"; errm$\nrun\n");
    EXPECT_EQ(r.out, "118 stop here\n");
    r = session(dir, "error 7\n");
    EXPECT_NE(r.out.find("String value expected."), std::string::npos) << r.out;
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
    auto r = session(dir, program + "del 10-20\nlist\n");
    EXPECT_EQ(r.out, "\t3 lines deleted.\n   25\tprint 25\n");
    r = session(dir, program + "del 15\ndel 30\n");
    EXPECT_EQ(r.out, "\t1 line deleted.\ndel 30\nError: No lines in range.\n");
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
    EXPECT_EQ(r.out.find("x\n"), r.out.rfind("x\n")) << r.out;  // one run only
}

TEST(CommandsConsole, QuitEndsTheSession)
{
    TempDir dir;
    auto r = session(dir, "print 1\nquit\nprint 2\n");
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
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "   10\tprint 7\n");

    r = session(dir, "save\n");
    EXPECT_EQ(r.out, "save\nError: No program to save.\n");
    r = session(dir, "10 print 1\nsave\n");
    EXPECT_EQ(r.out, "save\nError: No file name specified.\n");
    r = session(dir, "load\n");
    EXPECT_EQ(r.out, "load\nError: No file name specified.\n");
    r = session(dir, "loadsub \"p.bas\"\n");
    EXPECT_EQ(r.out, "loadsub \"p.bas\"\nError: No main program.\n");

    // After a loadsub the program's own file is not overwritten by a save without a name.
    dir.write("sub.bas", "100 print 100\n");
    r = session(dir, "load \"p.bas\"\nloadsub \"sub.bas\"\nsave\n");
    EXPECT_NE(r.out.find("Error: Saving to the default filename 'p.bas'\n\tmay produce unintended results.\n"),
              std::string::npos)
        << r.out;

    r = session(dir, "load \"p.bas\"\nscratch\nlist\nload\n");
    EXPECT_NE(r.out.find("Error: Workspace empty.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error: No file name specified.\n"), std::string::npos) << r.out;
}

TEST(CommandsConsole, ListShowsTheProgramName)
{
    TempDir dir;
    dir.write("p.bas", "10 print 1\n20 print 2\n");
    auto r = session(dir, "load \"p.bas\"\nlist\nlist 20\n");
    EXPECT_NE(r.out.find("p.bas:\n   10\tprint 1\n   20\tprint 2\n   20\tprint 2\n"), std::string::npos) << r.out;
}

}  // namespace
