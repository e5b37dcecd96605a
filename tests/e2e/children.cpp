// The programs the console starts (`!`, `execute`, the pager) run in its own process group, as
// system() runs them: under a shell with job control the console and its program stop and go on as
// one job, a script that started the console keeps its terminal, and the console, the reaper of its
// descendants, still ends everything a program started and leaves no zombie.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/proc_wait.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace child_rows {

namespace fs = std::filesystem;
using console_harness::PtySession;
using Clock = std::chrono::steady_clock;

// Deadlines only catch hangs; every wait ends as soon as what it waits for comes.
constexpr int kWaitMs = 60000;

using proc_wait::every_process;
using proc_wait::proc_stat;
using proc_wait::ProcStat;

bool runs(pid_t pid)
{
    const ProcStat st = proc_stat(pid);
    return st.found && st.state != 'Z' && st.state != 'X';
}

// The process running exactly that command line (its words apart by NULs), -1 when none does.
pid_t running(const std::string &cmdline)
{
    for (pid_t pid : every_process()) {
        if (proc_wait::proc_text("/proc/" + std::to_string(pid) + "/cmdline") == cmdline && runs(pid))
            return pid;
    }
    return -1;
}

// The command line of `sleep seconds`.
std::string sleeper(const std::string &seconds)
{
    return std::string("sleep") + '\0' + seconds + '\0';
}

// A number of seconds no other process's sleeper sleeps: this process's id, with `salt` for a tenth.
std::string own_seconds(int salt)
{
    return std::to_string(getpid()) + "9." + std::to_string(salt);
}

::testing::AssertionResult started(const std::string &cmdline)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (running(cmdline) < 0) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult gone(const std::string &cmdline)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (running(cmdline) >= 0) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "still runs";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
}

// Ends what a row left running, whatever became of the row.
void kill_running(const std::string &cmdline)
{
    for (pid_t pid = running(cmdline); pid > 0; pid = running(cmdline)) {
        kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The consoles running in the terminal's session, oldest first.
std::vector<pid_t> consoles_in(pid_t session)
{
    std::vector<std::pair<unsigned long long, pid_t>> found;
    const std::string exe = testpaths::tinkra_exe() + '\0';
    for (pid_t pid : every_process()) {
        const ProcStat st = proc_stat(pid);
        if (st.found && st.session == session &&
            proc_wait::proc_text("/proc/" + std::to_string(pid) + "/cmdline").rfind(exe, 0) == 0)
            found.emplace_back(st.start, pid);
    }
    std::sort(found.begin(), found.end());
    std::vector<pid_t> ids;
    for (const auto &[start, pid] : found)
        ids.push_back(pid);
    return ids;
}

// Whether SIGINT has been generated for the process and not yet taken.
bool interrupt_pending(pid_t pid)
{
    std::istringstream status(proc_wait::proc_text("/proc/" + std::to_string(pid) + "/status"));
    unsigned long long mask = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            mask |= std::strtoull(line.c_str() + 7, nullptr, 16);
    }
    return (mask & (1ull << (SIGINT - 1))) != 0;
}

// Types Ctrl-C and waits until each of the consoles has taken it: a second one typed before the
// first is taken would merge with it. The terminal's echo shows it has raised the interrupt; one that
// does not echo (a program turned echo off) shows nothing, and the interrupt is raised as the
// terminal raises it, in its foreground process group.
::testing::AssertionResult ctrl_c_taken(PtySession &s, const std::vector<pid_t> &consoles)
{
    const size_t echoed = count(s.output(), "^C");
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    if (!s.echoes()) {
        if (kill(-s.foreground_group(), SIGINT) != 0)
            return ::testing::AssertionFailure() << "no foreground group to interrupt";
    } else {
        s.send_ctrl_c();
    }
    while (s.echoes() && count(s.output(), "^C") == echoed) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "the terminal never raised the interrupt";
        s.expect("\x01", 5);   // reads what came, moving nothing
    }
    for (pid_t console : consoles) {
        while (interrupt_pending(console)) {
            if (Clock::now() >= deadline)
                return ::testing::AssertionFailure() << "the interrupt was never taken";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return ::testing::AssertionSuccess();
}

// Waits until the job `leader` leads holds the terminal and none of the consoles is stopped any more
// (`fg` has brought the job back).
::testing::AssertionResult back_in_the_foreground(PtySession &s, pid_t leader, const std::vector<pid_t> &consoles)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    auto stopped = [&] {
        return std::any_of(consoles.begin(), consoles.end(), [](pid_t c) { return proc_stat(c).state == 'T'; });
    };
    while (s.foreground_group() != leader || stopped()) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "the job never came back:\n" << s.output();
        s.expect("\x01", 5);
    }
    return ::testing::AssertionSuccess();
}

// An interactive bash (job control on) in the folder, with a prompt of its own, before the options'
// environment.
console_harness::RunOptions under_bash(console_harness::RunOptions options, const std::string &folder)
{
    options.exe = "/bin/bash";
    options.cwd = folder;
    options.env.insert(options.env.end(), {{"HOME", folder}, {"HISTFILE", ""}, {"PS1", "shell$ "},
                                           {"PROMPT_COMMAND", ""}, {"PAGER", "cat"}});
    return options;
}

const std::vector<std::string> kBashArgs = {"--norc", "--noprofile", "-i"};

const char kPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n";

// The Dunlin demo with the world's logs kept.
struct DunlinDemo {
    DemoCopy demo{"scenario.toml", 4.0, "log_dir = \"logs\"\n"};
    DunlinDemo() { fs::create_directories(demo.path("logs")); }
    // The board's log (written as the world stopped) switches the PZT supply on once, and off after it.
    ::testing::AssertionResult on_once_and_then_off() const
    {
        const std::string log = scratch::read_file(demo.path("logs/RTIO0.log"));
        const size_t on = log.find("\nW 1 84\n");
        if (on == std::string::npos || count(log, "\nW 1 84\n") != 1)
            return ::testing::AssertionFailure() << "not switched on once";
        if (log.find("\nW 1 0\n", on) == std::string::npos)
            return ::testing::AssertionFailure() << "left on";
        return ::testing::AssertionSuccess();
    }
};

std::string executable(const std::string &path, const std::string &text)
{
    scratch::write_file(path, text);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Watches the process (a pidfd of it) from a thread of this test's own, outside the console's family,
// and the moment it has ended reads the file into *seen; the pidfd is closed then. Joined when it goes
// out of scope.
std::jthread read_when_gone(int process, std::string path, std::string *seen)
{
    return std::jthread([process, path, seen] {
        pollfd ended{process, POLLIN, 0};
        while (poll(&ended, 1, kWaitMs) < 0 && errno == EINTR) {
        }
        *seen = scratch::read_file(path);
        close(process);
    });
}


// The tail of the rows under bash with the Dunlin on: a `!` command that ignores Ctrl-C runs (for
// `seconds`), Ctrl-Z stops the whole job and bash says so, `fg` brings the job led by `leader` back,
// two Ctrl-Cs end the command (the console says `ended`), a typed line answers, and `quit` switches the
// instrument off once.
void stopped_brought_back_and_ended(PtySession &s, const DunlinDemo &dunlin, pid_t leader,
                                    const std::vector<pid_t> &consoles, const std::string &seconds,
                                    const std::string &ended)
{
    s.send("!trap '' INT; echo sleeper''ready; sleep " + seconds + "\n");
    ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
    ASSERT_TRUE(started(sleeper(seconds)));
    s.send("\x1a");
    ASSERT_TRUE(s.expect("Stopped", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("fg\n");
    ASSERT_TRUE(back_in_the_foreground(s, leader, consoles));
    ASSERT_TRUE(ctrl_c_taken(s, consoles)) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s, consoles)) << s.output();
    ASSERT_TRUE(s.expect(ended, kWaitMs)) << s.output();
    EXPECT_TRUE(gone(sleeper(seconds)));
    s.send("print 6*7\n");
    ASSERT_TRUE(s.expect("42\n", kWaitMs)) << s.output();
    s.send("quit\n");
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    EXPECT_EQ(count(s.output(), "Instrument off at"), 1u) << s.output();
    EXPECT_TRUE(dunlin.on_once_and_then_off());
    s.send("exit\n");
    s.wait_exit(kWaitMs);
    kill_running(sleeper(seconds));
}

}  // namespace child_rows

using namespace child_rows;

// Under an interactive bash, a wrapper script that starts the console without `exec` (so the console
// does not lead its job), the Dunlin instrument on and a `!` command that ignores Ctrl-C running:
// Ctrl-Z stops the whole job and bash says so and gives its prompt back, `fg` brings the job back,
// two Ctrl-Cs end the command, a typed line answers, and the instrument is switched off once, at
// `quit`. Before, the command's group stopped and the console stopped itself with the terminal held,
// but the wrapper never stopped: bash never came back and no key did anything.
TEST(ConsoleChildren, UnderAWrapperCtrlZStopsTheWholeJobAndFgBringsItBack)
{
    DunlinDemo dunlin;
    const DemoCopy &demo = dunlin.demo;
    executable(demo.path("wrapper.sh"), "#!/bin/sh\n'" + testpaths::tinkra_exe() + "' \"$@\"\n");
    console_harness::RunOptions options = under_bash(demo.options(), demo.dir.path());
    options.timeout_ms = demo.timeout_ms;
    PtySession s(kBashArgs, options);
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("set -b\n");   // a job that stops is reported at once
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("./wrapper.sh\n");
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::vector<pid_t> console = consoles_in(s.pid());
    ASSERT_EQ(console.size(), 1u);
    const pid_t job = pid_t(proc_stat(console[0]).group);
    ASSERT_NE(job, console[0]) << "the wrapper leads the job";
    s.send(kPowerOn);
    ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
    stopped_brought_back_and_ended(s, dunlin, job, console, own_seconds(1),
                                   "went on after a second Ctrl-C: it has been ended.\n");
}

// The same with a console started by `!` from a console under bash: Ctrl-Z stops the two consoles and
// the command as one job, `fg` brings them back, and two Ctrl-Cs end what each waits for (the first
// console ends the second, which ends its command); the first console answers a typed line, and its
// instrument is switched off once, at `quit`.
TEST(ConsoleChildren, AConsoleStartedFromAConsoleStopsAndGoesOnAsOneJob)
{
    DunlinDemo dunlin;
    const DemoCopy &demo = dunlin.demo;
    console_harness::RunOptions options = under_bash(demo.options(), demo.dir.path());
    options.timeout_ms = demo.timeout_ms;
    PtySession s(kBashArgs, options);
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("set -b\n");
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("'" + testpaths::tinkra_exe() + "'\n");
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send(kPowerOn);
    ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
    // The second console runs no simulated instrument of its own.
    const std::string inner = "WX_SIM= '" + testpaths::tinkra_exe() + "'";
    s.send("!" + inner + "\n");
    ASSERT_TRUE(s.expect("Welcome", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::vector<pid_t> consoles = consoles_in(s.pid());
    ASSERT_EQ(consoles.size(), 2u);
    stopped_brought_back_and_ended(s, dunlin, consoles[0], consoles, own_seconds(2),
                                   "'" + inner + "' went on after a second Ctrl-C: it has been ended.\n");
}

// A script (job control off) starts the console in the background, its input from a file, and reads
// a line from the terminal while the console's `!` command runs: the script reads the line. Before,
// the console, sharing the script's group in the foreground, handed the terminal to its command's
// group: the script's read stopped it, and the line went to the interactive shell.
TEST(ConsoleChildren, AConsoleInTheBackgroundOfAScriptLeavesTheScriptItsTerminal)
{
    scratch::Dir dir;
    scratch::write_file(dir / "commands.txt",
                        "!touch started.txt; while [ ! -e read.txt ]; do sleep 0.01; done\nquit\n");
    executable(dir / "script.sh", "#!/bin/bash\n'" + testpaths::tinkra_exe() +
                                      "' < commands.txt > console.txt 2>&1 &\n"
                                      "while [ ! -e started.txt ]; do sleep 0.01; done\n"
                                      "read -r line\necho \"script read [$line]\"\ntouch read.txt\nwait\n"
                                      "echo script''done\n");
    PtySession s(kBashArgs, under_bash({}, dir.path()));
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("set -b\n");
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("./script.sh\n");
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!fs::exists(dir / "started.txt") && Clock::now() < deadline)
        s.expect("\x01", 5);
    ASSERT_TRUE(fs::exists(dir / "started.txt")) << s.output();
    s.send("typed line\n");
    // Either the script reads it, or bash reports the script stopped (and the line is bash's).
    bool answered = false;
    while (!answered && Clock::now() < deadline) {
        s.expect("\x01", 5);
        answered = has(s.unread(), "script read [") || has(s.unread(), "Stopped");
    }
    ASSERT_TRUE(s.expect("script read [typed line]\n", 0)) << s.output();
    ASSERT_TRUE(s.expect("scriptdone\n", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("shell$ ", kWaitMs)) << s.output();
    s.send("exit\n");
    s.wait_exit(kWaitMs);
}

// The Dunlin instrument on, a `!` command that ignores every end signal, and the session's end by a
// kill or by Ctrl-\ typed (which the command gets too): the instrument is switched off before the
// command's grace is waited. Judged by order, whatever the machine's load: the command, which ignores
// SIGTERM, can only end by the SIGKILL after its grace, and the console's log file (a file on disk,
// written as the power-off speaks) already says the instrument is off when a watcher of this test's
// own reads it the moment the command is gone. The command is gone when the process ends, which the
// end's own bound did not force. Before, the end waited the command's 3 s grace and only then switched
// the instrument off.
TEST(ConsoleChildren, AtAnEndSignalTheInstrumentGoesOffBeforeTheGraceOfAChildThatIgnoresIt)
{
    const struct {
        const char *name;
        int signo;
    } ends[] = {{"a kill", SIGTERM}, {"Ctrl-\\ typed", SIGQUIT}};
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        DunlinDemo dunlin;
        const DemoCopy &demo = dunlin.demo;
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        PtySession s({}, options);
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
        s.send(kPowerOn);
        ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
        s.send("logfile is \"session.log\"\n");
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
        const std::string seconds = own_seconds(3);
        s.send("!sh -c 'trap \"\" HUP INT TERM QUIT; echo sleeper''ready; sleep " + seconds + "'\n");
        ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
        ASSERT_TRUE(started(sleeper(seconds)));
        ASSERT_TRUE(s.wait_running("")) << s.output();
        const int process = int(syscall(SYS_pidfd_open, running(sleeper(seconds)), 0));
        ASSERT_GE(process, 0) << std::strerror(errno);
        std::string log_when_gone;
        std::jthread watcher = read_when_gone(process, demo.path("session.log"), &log_when_gone);
        if (end.signo == SIGQUIT)
            s.send("\x1c");
        else
            s.send_signal(end.signo);
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + end.signo) << s.output();
        watcher.join();
        EXPECT_TRUE(has(log_when_gone, "Instrument off at")) << "the command ended before the power-off:\n"
                                                             << log_when_gone;
        EXPECT_TRUE(has(s.output(), "' was ended as the session ends.\n")) << s.output();
        EXPECT_FALSE(has(s.output(), "Cannot end the session in order")) << s.output();
        EXPECT_EQ(count(s.output(), "Instrument off at"), 1u) << s.output();
        EXPECT_TRUE(dunlin.on_once_and_then_off());
        kill_running(sleeper(seconds));
    }
}

// Fifty `!cmd &` whose programs run on and end by themselves, and two hundred children started while
// they end: each child's exit status reaches the statement that waits for it (the console's reaper of
// what the leftovers are takes none of them), the console reaps the leftovers (no zombie of its own
// is left) and holds no descriptor and no thread more than it did before its first child. Before,
// the first child that got the terminal forked a listener that lived for the session, with a thread
// and a socket of the console's to read it.
TEST(ConsoleChildren, ManyChildrenAndTheirLeftoversLeaveNoZombieDescriptorOrThread)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::string proc = "/proc/" + std::to_string(s.pid());
    auto entries = [](const std::string &folder) {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    };
    const size_t descriptors = entries(proc + "/fd"), threads = entries(proc + "/task");
    for (int i = 0; i < 50; ++i) {
        s.send("!sleep 0." + std::to_string(5 + i % 5) + " &\n");
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    }
    s.send("10 n = 0\n20 for i = 1 to 200\n30 if execute(\"exit 7\") <> 7 then n = n + 1\n40 next i\n"
           "50 print \"statuses lost: \"; n\nrun\n");
    ASSERT_TRUE(s.expect("statuses lost: 0\n", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    // The console's own children: none left running once the leftovers have ended, none a zombie.
    auto children = [&](bool zombies) {
        size_t n = 0;
        for (pid_t pid : every_process()) {
            const ProcStat st = proc_stat(pid);
            if (st.found && st.parent == s.pid() && (st.state == 'Z') == zombies)
                ++n;
        }
        return n;
    };
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((children(false) > 0 || children(true) > 0) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(children(false), 0u) << "leftovers still run";
    EXPECT_EQ(children(true), 0u) << "zombies left";
    EXPECT_EQ(entries(proc + "/fd"), descriptors);
    EXPECT_EQ(entries(proc + "/task"), threads);
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// A `!` command that runs on leaves a program whose parent ended before it (a subshell's program in
// the background): the console, the reaper of its descendants, has taken it over and reaps it as it
// ends, while the command still runs. The command itself looks, until its orphan's /proc entry goes.
TEST(ConsoleChildren, WhatACommandOrphansWhileItRunsIsReapedAsItEnds)
{
    scratch::Dir dir;
    PtySession s({}, console_harness::in_folder(dir.path()));
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("!(sleep 0.2 & echo $! > orphan.pid); i=0; while [ -e /proc/$(cat orphan.pid) ] && [ $i -lt 1200 ]; "
           "do sleep 0.05; i=$((i+1)); done; [ -e /proc/$(cat orphan.pid) ] && echo orphan''left || "
           "echo orphan''reaped\n");
    const auto deadline = Clock::now() + std::chrono::milliseconds(2 * kWaitMs);
    while (!has(s.output(), "orphanreaped\n") && !has(s.output(), "orphanleft\n") && Clock::now() < deadline)
        s.expect("\x01", 10);
    EXPECT_TRUE(has(s.output(), "orphanreaped\n")) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

namespace child_rows {

// The terminal's modes `stty -a` shows in the console's output from `mark` on: echo and line editing
// on, as the console had them.
::testing::AssertionResult echo_and_lines_on(const std::string &shown)
{
    const bool icanon = std::regex_search(shown, std::regex("(^|[ ;\n])icanon([ ;\n]|$)"));
    const bool echo = std::regex_search(shown, std::regex("(^|[ ;\n])echo([ ;\n]|$)"));
    if (!icanon || !echo)
        return ::testing::AssertionFailure() << "left as the program set them:\n" << shown;
    return ::testing::AssertionSuccess();
}

// Has the console run `stty -a` and checks what it shows.
::testing::AssertionResult modes_as_the_console_had_them(PtySession &s)
{
    if (!s.expect("Tinkra> ", kWaitMs))
        return ::testing::AssertionFailure() << "no prompt:\n" << s.output();
    const size_t mark = s.output().size();
    s.send("!stty -a\n");
    // What stty shows begins with the line's speed; the prompt after it follows.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    size_t shown = std::string::npos;
    while ((shown = s.output().find("speed ", mark)) == std::string::npos ||
           s.output().find("Tinkra> ", shown) == std::string::npos) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "no modes shown:\n" << s.output();
        s.expect("\x01", 5);
    }
    const size_t prompt = s.output().find("Tinkra> ", shown);
    while (s.expect("Tinkra> ", 0) && s.output().size() - s.unread().size() <= prompt) {
    }
    return echo_and_lines_on(s.output().substr(shown, prompt - shown));
}

}  // namespace child_rows

// A `!` program that turned echo and line editing off and was then killed: the terminal's modes come
// back as the console had them, whether the shell that ran it was killed too or ended with 128 + n.
// Before, only a child the signal ended itself had them put back.
TEST(ConsoleChildren, TheTerminalsModesComeBackAfterAProgramASignalEnded)
{
    const struct {
        const char *name;
        const char *line;
    } rows[] = {
        {"the shell killed", "!stty -echo -icanon; kill -KILL $$\n"},
        {"its program killed, the shell ending with 128 + n", "!stty -echo -icanon; sh -c 'kill -KILL $$'; exit $?\n"},
    };
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        s.send(row.line);
        EXPECT_TRUE(modes_as_the_console_had_them(s));
        s.send("!stty sane\n");   // whatever the row left, the next one begins as the console did
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    }
}

// A program that a `!` command started in a session of its own (setsid), ignoring every signal, is
// ended with the command at the second Ctrl-C and at the session's end.
TEST(ConsoleChildren, AProgramInASessionOfItsOwnIsEndedWithTheCommand)
{
    for (const bool at_the_end : {false, true}) {
        SCOPED_TRACE(at_the_end ? "the session's end" : "the second Ctrl-C");
        scratch::Dir dir;
        PtySession s({}, console_harness::in_folder(dir.path()));
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
        const std::string seconds = own_seconds(at_the_end ? 5 : 4);
        s.send("!trap '' INT; setsid sh -c 'trap \"\" INT TERM HUP QUIT; exec sleep " + seconds +
               "' & echo sleeper''ready; wait\n");
        ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
        ASSERT_TRUE(started(sleeper(seconds)));
        ASSERT_NE(proc_stat(running(sleeper(seconds))).session, s.pid()) << "not a session of its own";
        ASSERT_TRUE(s.wait_running("")) << s.output();
        if (at_the_end) {
            s.send_signal(SIGTERM);
            EXPECT_EQ(s.wait_exit(kWaitMs), 128 + SIGTERM) << s.output();
        } else {
            ASSERT_TRUE(ctrl_c_taken(s, {s.pid()})) << s.output();
            ASSERT_TRUE(ctrl_c_taken(s, {s.pid()})) << s.output();
            ASSERT_TRUE(s.expect("went on after a second Ctrl-C: it has been ended.\n", kWaitMs)) << s.output();
        }
        EXPECT_TRUE(gone(sleeper(seconds)));
        kill_running(sleeper(seconds));
        if (!at_the_end) {
            ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
            s.send("quit\n");
            EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
        }
    }
}

// A `!` command that stopped (as Ctrl-Z stops a program) and is then ended at the second Ctrl-C takes
// its SIGTERM at once, as it goes on: its handler runs. A SIGTERM never taken would leave it to the
// SIGKILL after the grace, with no handler run.
TEST(ConsoleChildren, AStoppedCommandEndedTakesItsSigtermAtOnce)
{
    scratch::Dir dir;
    PtySession s({}, console_harness::in_folder(dir.path()));
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("!trap '' INT; trap 'echo took''term > took.txt; exit 5' TERM; echo stopping''now; kill -STOP $$\n");
    ASSERT_TRUE(s.expect("stoppingnow\n", kWaitMs)) << s.output();
    // The shell running the command, stopped.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    bool stopped = false;
    while (!stopped && Clock::now() < deadline) {
        for (pid_t pid : every_process()) {
            const ProcStat st = proc_stat(pid);
            stopped = stopped || (st.found && st.parent == s.pid() && st.state == 'T');
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(s.wait_running("")) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s, {s.pid()})) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s, {s.pid()})) << s.output();
    ASSERT_TRUE(s.expect("went on after a second Ctrl-C: it has been ended.\n", kWaitMs)) << s.output();
    EXPECT_EQ(scratch::read_file(dir / "took.txt"), "tookterm\n");
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// A pager that turns echo and line editing off (as less does) and ignores every signal is ended at
// the second Ctrl-C: the terminal's modes come back as the console had them.
TEST(ConsoleChildren, APagerThatChangedTheTerminalsModesIsEndedAndTheModesComeBack)
{
    scratch::Dir dir;
    const std::string seconds = own_seconds(6);
    const std::string pager = executable(dir / "pager.sh", "#!/bin/sh\nstty -echo -icanon < /dev/tty\n"
                                                          "trap '' INT QUIT TERM HUP\necho pager''ready\nsleep " +
                                                              seconds + "\n");
    console_harness::RunOptions options = console_harness::in_folder(dir.path());
    options.env = {{"WX_INSTALL_DIR", testpaths::source_dir()}, {"PAGER", pager}, {"TERM", "xterm"}};
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("help \"E\"\n");
    ASSERT_TRUE(s.expect("pagerready\n", kWaitMs)) << s.output();
    ASSERT_TRUE(started(sleeper(seconds)));
    ASSERT_TRUE(s.wait_running("")) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s, {s.pid()})) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s, {s.pid()})) << s.output();
    EXPECT_TRUE(modes_as_the_console_had_them(s));
    EXPECT_TRUE(gone(sleeper(seconds)));
    kill_running(sleeper(seconds));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// `!` starts an interactive bash; a job there that ignores every end signal is stopped with Ctrl-Z
// inside that shell, and then the terminal hangs up: bash dies of the hang-up and its job goes on,
// its parent gone. The console, the reaper of its descendants, has taken it over and ends it with
// the session. Before, the job ran on under init.
TEST(ConsoleChildren, AStoppedJobOfAShellEscapeIsEndedWithTheSessionAtAHangUp)
{
    scratch::Dir dir;
    console_harness::RunOptions options = console_harness::in_folder(dir.path());
    // bash reads no start-up file that would set a prompt of its own.
    const std::string shell = executable(dir / "shell.sh", "#!/bin/sh\nexec /bin/bash --norc --noprofile -i\n");
    options.env = {{"SHELL", shell}, {"HOME", dir.path()}, {"HISTFILE", ""}, {"PS1", "inner$ "},
                   {"PROMPT_COMMAND", ""}};
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("!\n");
    ASSERT_TRUE(s.expect("inner$ ", kWaitMs)) << s.output();
    const std::string seconds = own_seconds(7);
    s.send("sh -c 'trap \"\" INT QUIT TERM HUP; echo job''ready; exec sleep " + seconds + "'\n");
    ASSERT_TRUE(s.expect("jobready\n", kWaitMs)) << s.output();
    ASSERT_TRUE(started(sleeper(seconds)));
    s.send("\x1a");
    ASSERT_TRUE(s.expect("Stopped", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("inner$ ", kWaitMs)) << s.output();
    s.hang_up();
    s.wait_exit(kWaitMs);
    EXPECT_TRUE(gone(sleeper(seconds))) << "the job runs on after the session";
    kill_running(sleeper(seconds));
}
