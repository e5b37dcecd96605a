// The console on a terminal: banner, prompt, shell escapes, Ctrl-C and end of input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/console_harness.h"
#include "support/paths.h"
#include "support/proc_wait.h"
#include "support/scratch.h"

using console_harness::PtySession;
using console_harness::run_piped;

namespace {

std::string build_date()
{
    std::string line = run_piped({"-v"}, "").out;  // "Tinkra created <date>\n"
    const std::string head = "Tinkra created ";
    if (line.rfind(head, 0) != 0 || line.empty())
        return "";
    return line.substr(head.size(), line.size() - head.size() - 1);
}

}  // namespace

TEST(Terminal, BannerConfigDirectoryAndPrompt)
{
    std::string date = build_date();
    ASSERT_FALSE(date.empty());
    PtySession s({});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.expect("Welcome to Tinkra version of " + date + "\nType 'help' if you need it.\n"))
        << s.output();
    ASSERT_TRUE(s.expect("Config directory: ")) << s.output();
    ASSERT_TRUE(s.expect("\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
}

TEST(Terminal, ShellEscapeRunsAndThePromptReturns)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> "));
    s.send("!echo hel''lo\n");
    ASSERT_TRUE(s.expect("\nhello\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    // A failing command at the terminal is not reported.
    s.send("!false\n");
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    EXPECT_EQ(s.output().find("failed"), std::string::npos);
}

TEST(Terminal, EmptyShellEscapeStartsTheShell)
{
    console_harness::RunOptions options;
    options.env = {{"SHELL", "/bin/sh"}};
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> "));
    s.send("!\n");
    s.send("echo in-sub''shell\n");
    ASSERT_TRUE(s.expect("in-subshell\n")) << s.output();
    s.send("exit\n");
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
}

// `!` alone with SHELL naming a program that is not there says so, as the editor's start does, and
// the session goes on.
TEST(Terminal, EmptyShellEscapeWithAMissingShellSaysSo)
{
    console_harness::RunOptions options;
    options.env = {{"SHELL", "/nonexistent/shell"}};
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> "));
    s.send("!\n");
    ASSERT_TRUE(s.expect("Error: Cannot run the shell '/nonexistent/shell': No such file or directory\n"))
        << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("!echo still''here\n");
    ASSERT_TRUE(s.expect("\nstillhere\n")) << s.output();
}

// `help` on a terminal whose PAGER cannot be run: the shell says why, and the text comes on the
// output all the same (a search longer than the terminal, and the whole syntax file).
TEST(Terminal, HelpWithAPagerThatCannotBeRunWritesTheTextToTheOutput)
{
    console_harness::RunOptions options;
    options.env = {{"PAGER", "/nonexistent/pager"}};
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> "));
    for (const char *input : {"help \"e\"\n", "help more\n"}) {
        SCOPED_TRACE(input);
        s.send(input);
        ASSERT_TRUE(s.expect("not found")) << s.output();
        ASSERT_TRUE(s.expect("output @id; expr, ...         Print on a channel")) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    }
}

// A console on the terminal in a folder of its own, the help file found in the checkout, with PAGER
// as given ("": none).
console_harness::RunOptions help_options(const scratch::Dir &dir, const std::string &pager)
{
    console_harness::RunOptions options;
    options.cwd = dir.path();
    options.env = {{"WX_INSTALL_DIR", testpaths::source_dir()}, {"PAGER", pager}, {"TERM", "xterm"}};
    return options;
}

// A pager that marks that it ran and shows its text as it comes.
std::string marking_pager(const scratch::Dir &dir)
{
    scratch::write_file(dir / "pager.sh", "#!/bin/sh\n: > '" + (dir / "paged") + "'\ncat\n");
    std::filesystem::permissions(dir / "pager.sh", std::filesystem::perms::owner_all);
    return dir / "pager.sh";
}

// Help that fits the terminal is written straight, whatever the pager; a longer one goes through the
// pager: PAGER's when it is set, else one that leaves at the end of its text (paged through with the
// space bar). Either way the line typed next runs. Before, every help went through `more`, which
// stays at the end of a text it reads from a pipe and took the typed line.
TEST(Terminal, HelpThatFitsTheTerminalIsWrittenStraightALongerOneIsPagedAndTheNextLineRuns)
{
    const struct {
        const char *help;
        bool fits;
    } helps[] = {{"help \"printer\"\n", true}, {"help \"e\"\n", false}};
    for (const auto &h : helps) {
        for (const bool marking : {false, true}) {
            SCOPED_TRACE(std::string(h.help) + (marking ? "PAGER set" : "no PAGER"));
            scratch::Dir dir;
            PtySession s({}, help_options(dir, marking ? marking_pager(dir) : ""));
            ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
            s.send(h.help);
            // A space for each screen, until the prompt is back (one typed after the pager has left
            // only begins the console's next line).
            bool back = false;
            for (int tries = 0; tries < 1000 && !back; ++tries) {
                back = s.expect("Tinkra> ", 300);
                if (!back)
                    s.send(" ");
            }
            ASSERT_TRUE(back) << s.output();
            EXPECT_NE(s.output().find("printer is \"name\"             Send print to a file"), std::string::npos)
                << s.output();
            s.send("print 6*7\n");
            ASSERT_TRUE(s.expect("42\n")) << s.output();
            ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
            EXPECT_EQ(std::filesystem::exists(dir / "paged"), marking && !h.fits);
        }
    }
}

// On a terminal whose TERM is dumb or unset (an editor's shell), help longer than the terminal is paged
// by the default pager without a stop first at a warning that the terminal is not fully functional
// (where `q` would leave before any help was shown), and the line typed next runs.
TEST(Terminal, HelpOnADumbTerminalIsPagedWithoutAWarningFirst)
{
    for (const char *term : {"dumb", ""}) {
        SCOPED_TRACE(std::string("TERM=") + term);
        scratch::Dir dir;
        console_harness::RunOptions options = help_options(dir, "");
        for (auto &[name, value] : options.env)
            if (name == "TERM")
                value = term;   // "": unset
        PtySession s({}, options);
        ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
        s.send("help \"e\"\n");
        bool back = false;
        for (int tries = 0; tries < 1000 && !back; ++tries) {
            back = s.expect("Tinkra> ", 300);
            if (!back)
                s.send(" ");
        }
        ASSERT_TRUE(back) << s.output();
        EXPECT_EQ(s.output().find("not fully functional"), std::string::npos) << s.output();
        EXPECT_NE(s.output().find("printer is \"name\"             Send print to a file"), std::string::npos)
            << s.output();
        s.send("print 6*7\n");
        ASSERT_TRUE(s.expect("42\n")) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    }
}

// A `!` command shares the console's terminal and reads what is typed. Ctrl-Z typed meanwhile, with no
// shell above the console to stop it (it leads its session, whose process group the terminal does not
// stop), changes nothing: the command still reads the line typed next and the prompt comes back.
TEST(Terminal, AShellEscapeReadsTheTerminalAndGoesOnAfterCtrlZ)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("!echo read''ing; read line; echo \"got [$line]\"\n");
    ASSERT_TRUE(s.expect("reading\n")) << s.output();
    ASSERT_TRUE(s.wait_running("")) << s.output();
    s.send("\x1a");
    ASSERT_TRUE(s.expect("^Z")) << s.output();
    s.send("typed\n");
    ASSERT_TRUE(s.expect("got [typed]\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("print 6*7\n");
    ASSERT_TRUE(s.expect("42\n")) << s.output();
}

// Under a shell with job control: Ctrl-Z typed while a `!` command reads the terminal stops the
// command and the console with it, one job, and the shell's prompt comes back; `bg` lets the job go
// on in the background, where the command's read of the terminal stops it again (the terminal stops
// the reader's whole process group); `fg` brings the job back, and the command reads the line typed
// next.
TEST(Terminal, UnderAShellCtrlZStopsAShellEscapeWithTheConsoleAndFgBringsThemBack)
{
    scratch::Dir dir;
    console_harness::RunOptions options;
    options.exe = "/bin/bash";
    options.cwd = dir.path();
    options.env = {{"HOME", dir.path()}, {"HISTFILE", ""}, {"PS1", "shell$ "}, {"PROMPT_COMMAND", ""}};
    PtySession s({"--norc", "--noprofile", "-i"}, options);
    s.send("set -b\n");   // a job that stops is reported at once, not at the next prompt
    ASSERT_TRUE(s.expect("shell$ ")) << s.output();
    s.send(testpaths::tinkra_exe() + "\n");
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("!echo read''ing; read line; echo \"got [$line]\"\n");
    ASSERT_TRUE(s.expect("reading\n")) << s.output();
    const int job = s.foreground_group();
    s.send("\x1a");
    ASSERT_TRUE(s.expect("Stopped")) << s.output();
    ASSERT_TRUE(s.expect("shell$ ")) << s.output();
    // bash saw the console stop; the command's shell, in its read of the terminal, stops when it next
    // runs, and until then it would take what is typed to bash.
    for (int tries = 0; tries < 60000 && !proc_wait::group_stopped(job); ++tries)
        s.expect("\x01", 1);
    s.send("bg\n");
    ASSERT_TRUE(s.expect("Stopped")) << s.output();
    s.send("fg\n");
    ASSERT_TRUE(s.expect(testpaths::tinkra_exe())) << s.output();
    for (int tries = 0; tries < 60000 && s.foreground_group() == s.pid(); ++tries)
        s.expect("\x01", 1);
    s.send("typed\n");
    ASSERT_TRUE(s.expect("got [typed]\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("quit\n");
    ASSERT_TRUE(s.expect("shell$ ")) << s.output();
    s.send("exit\n");
    EXPECT_EQ(s.wait_exit(), 1) << s.output();   // the console's status, the shell's last command
}

TEST(Terminal, CtrlCAtThePromptKeepsTheSession)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> "));
    s.send_ctrl_c();
    s.send_ctrl_c();
    s.send("!echo still''here\n");
    ASSERT_TRUE(s.expect("stillhere\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
}

TEST(Terminal, EndOfInputGivesANewPrompt)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> "));
    s.send("\x04");  // Ctrl-D: end of input at the terminal
    ASSERT_TRUE(s.expect("\nTinkra> ")) << s.output();
    s.send("!echo after''eof\n");
    ASSERT_TRUE(s.expect("aftereof\n")) << s.output();
}

TEST(Terminal, ProgramFileIsLoadedWithItsLineCount)
{
    scratch::Dir dir;
    std::string prog = dir / "prog.bas";
    std::ofstream(prog) << "# only a comment\n!echo from the file\n";
    {
        PtySession s({prog});
        ASSERT_TRUE(s.expect("from the file\n")) << s.output();
        ASSERT_TRUE(s.expect("\t'" + prog + "', 0 lines loaded.\n")) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    }
}

TEST(Terminal, HangUpEndsTheSession)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> "));
    s.hang_up();
    int status = s.wait_exit(10000);
    // Either the read fails and the session ends (1), or the hang-up signal ends the process.
    EXPECT_TRUE(status == 1 || status == 128 + 1) << status;
}

// A line typed at the terminal keeps its characters of 128 and above, as a program file does; its
// control characters are blanked.
TEST(Terminal, ATypedLineKeepsItsUtf8Characters)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("print \"Grüße\", \"°C\"; 1\n");
    ASSERT_TRUE(s.expect("Grüße" + std::string(9, ' ') + "°C1")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("print \"a\x01" "b\"\n");
    ASSERT_TRUE(s.expect("\na b")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
}
