// Ctrl-C typed on the terminal while a BASIC program runs: the run stops, or an error handler takes it.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/long_statements.h"
#include "support/proc_wait.h"
#include "support/scratch.h"
#include "support/text_find.h"

using console_harness::PtySession;

namespace {

// Deadlines are generous for slow (sanitizer) builds; every wait ends as soon as the text appears.
constexpr int kBreakWaitMs = 8000;

// The marker is printed as two pieces so that the terminal's echo of the typed line never matches it.
const char kMarker[] = "loop running\n";

// Types the program and `run`, and waits until the program has printed its marker: from then on it
// is inside its endless loop and the break can only land between the loop's statements.
::testing::AssertionResult start_program(PtySession &s, const std::string &program)
{
    if (!s.started())
        return ::testing::AssertionFailure() << "the console did not start";
    if (!s.expect("Tinkra> ", kBreakWaitMs))
        return ::testing::AssertionFailure() << "no prompt:\n" << s.output();
    s.send(program + "run\n");
    if (!s.expect(kMarker, kBreakWaitMs))
        return ::testing::AssertionFailure() << "the program did not start:\n" << s.output();
    return ::testing::AssertionSuccess();
}

// What a Ctrl-C into the running program leaves: the run stops at `line` with `error`, the prompt comes
// back, and what the program prints after that statement (`after`) never comes.
::testing::AssertionResult broken_at(PtySession &s, const char *line, const char *error, const char *after)
{
    for (const char *text : {line, error, "Tinkra> "}) {
        if (!s.expect(text, kBreakWaitMs))
            return ::testing::AssertionFailure() << "no \"" << text << "\" after the break:\n" << s.output();
    }
    if (s.output().find(after) != std::string::npos)
        return ::testing::AssertionFailure() << "the program went on:\n" << s.output();
    return ::testing::AssertionSuccess();
}

// A Ctrl-C into the running program, and what it leaves (broken_at).
::testing::AssertionResult break_at(PtySession &s, const char *line, const char *error, const char *after)
{
    s.send_ctrl_c();
    return broken_at(s, line, error, after);
}

// A program that prints the marker and waits a thousand seconds, and its break.
const char kWaitProgram[] = "10 print \"loop \"; \"running\"\n"
                            "20 wait 1000\n"
                            "30 print \"after\"; \" the wait\"\n";

::testing::AssertionResult break_the_wait(PtySession &s)
{
    return break_at(s, "Error executing line 20\n", "Processing aborted.\n", "after the wait");
}

// The HvtCan demo powered on, its light in the automatic mode the power-on leaves: the CAN gain
// control's thread regulates beside the prompt.
::testing::AssertionResult power_on_with_gain_control(PtySession &s)
{
    if (!s.expect("Tinkra> ", kBreakWaitMs))
        return ::testing::AssertionFailure() << "no prompt:\n" << s.output();
    s.send("reset 1 \"hvtcan.cal\"\nreset inst 1\nread inst llc status\n");
    if (!s.expect("Instrument ON\n", 4 * kBreakWaitMs) || !s.expect("Mode = Auto\n", kBreakWaitMs))
        return ::testing::AssertionFailure() << "not powered on in automatic mode:\n" << s.output();
    return ::testing::AssertionSuccess();
}

// A program that grabs `frames` frames of a small window, prints the marker and copies them: the
// copy is the long library wait a break should end.
std::string copy_program(int frames)
{
    return "30 window 300 200 40 40\n"
           "40 di.nFrames = " + std::to_string(frames) + "\n"
           "45 si.rampIndex = -1\n"
           "50 grab 0\n"
           "60 print \"loop \"; \"running\"\n"
           "70 copy grab\n"
           "80 print \"after\"; \" the copy\"\n";
}

// Breaks the copy of copy_program: the marker comes just before the copy, and the Ctrl-C is typed once
// the console waits inside it (on a loaded machine it may not even have reached line 70 when the marker
// shows). The copy stops with the library's abort and the program goes no further.
::testing::AssertionResult break_the_copy(PtySession &s)
{
    if (!s.ctrl_c_once_running(""))
        return ::testing::AssertionFailure() << "the copy was never seen to run:\n" << s.output();
    return broken_at(s, "Error executing line 70\n", "Wexhaven: ERR_WEXHAVEN_ABORTED\n", "after the copy");
}

// The text of a process's stat file, from its folder in /proc ("" when it cannot be read).
std::string stat_text(const std::filesystem::path &proc_dir)
{
    return proc_wait::proc_text(proc_dir / "stat");
}

// The console's process id: the child of this test running tinkra (one session is open at a time).
pid_t console_pid()
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string text = stat_text(entry.path());
        size_t open = text.find(" (");
        size_t close = text.rfind(") ");
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent == long(getpid()) && text.substr(open + 2, close - open - 2) == "tinkra")
            return pid_t(std::stol(name));
    }
    return -1;
}

// Signals that are generated but not yet taken by the process (thread and process queues).
unsigned long long signals_pending(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long long mask = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            mask |= std::strtoull(line.c_str() + 7, nullptr, 16);
    }
    return mask;
}

// Waits until the interrupt the terminal raised has been taken by the console. Pending signals of
// one kind merge, so a second Ctrl-C must not be typed before the first has been counted.
bool interrupt_taken(pid_t pid, int timeout_ms)
{
    const unsigned long long sigint_bit = 1ull << (SIGINT - 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while ((signals_pending(pid) & sigint_bit) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The CPU time (clock ticks) the process has used so far; -1 when it cannot be read.
long cpu_ticks(pid_t pid)
{
    const std::string text = stat_text("/proc/" + std::to_string(pid));
    size_t close = text.rfind(") ");
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 13 && rest >> field; ++i) {
    }
    rest >> user >> system;
    return rest ? user + system : -1;
}

// Waits until the console has spent some CPU time since `from`: it has read the typed line and is
// carrying it out (an interrupt before that would only discard the line the terminal still holds).
bool busy_since(pid_t pid, long from, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (cpu_ticks(pid) < from + 5) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The loop the programs spin in; they leave it through line 40 once `done` is set. The marker is
// printed only once the counter has moved, so a break landing right after it still finds i > 0.
const char kLoop[] =
    "20 i = i + 1\n"
    "30 if i = 1 then print \"loop \"; \"running\"\n"
    "40 if done = 0 then goto 20\n";

}  // namespace

TEST(BreakOnTerminal, OneCtrlCStopsTheRunWithProcessingAborted)
{
    PtySession s({});
    ASSERT_TRUE(start_program(s, std::string(kLoop)));
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("Processing aborted.\n", kBreakWaitMs)) << s.output();
    // The report names the loop line the break landed before, lists it, then gives the message.
    static const std::regex report("Error executing line (20|30|40)\n   \\1\t[^\n]*\nProcessing aborted\\.\n");
    EXPECT_TRUE(std::regex_search(s.output(), report)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();

    // The break is recorded like any run-time error, and the variables survive for inspection.
    s.send("print errn\n");
    ASSERT_TRUE(s.expect("\n300\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("print i > 0\n");
    ASSERT_TRUE(s.expect("\n1\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();

    // The session is fine after the break: a new run goes, and quit ends it.
    s.send("run\n");
    ASSERT_TRUE(s.expect(kMarker, kBreakWaitMs)) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("Processing aborted.\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// A console starved of the processor (stopped here) when a line is typed: the Ctrl-C meant for the
// line's statement waits until the console has read the line and runs it. Typed at once, it would be
// discarded by the terminal with the unread line, and the console would never wait at all.
TEST(BreakOnTerminal, ACtrlCForAStatementWaitsUntilTheStarvedConsoleRunsIt)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    ASSERT_EQ(kill(s.pid(), SIGSTOP), 0);
    s.send("wait 1000\n");
    std::thread wake([&s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(s.pid(), SIGCONT);
    });
    const bool sent = s.ctrl_c_once_running("wait 1000\n");
    wake.join();
    ASSERT_TRUE(sent) << s.output();
    ASSERT_TRUE(s.expect("Processing aborted.\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// `run loop` resets the run state between its runs, which takes most of its time with a short
// program: a break typed then must stop the loop as surely as one typed during a statement.
TEST(BreakOnTerminal, OneCtrlCStopsARunLoop)
{
    PtySession s({});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    const pid_t pid = console_pid();
    ASSERT_GT(pid, 0);
    s.send("10 x = 1\n");
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    const long before = cpu_ticks(pid);
    ASSERT_GE(before, 0);
    s.send("run loop 10000000\n");
    ASSERT_TRUE(busy_since(pid, before, kBreakWaitMs)) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("Processing aborted.\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// A grab of 300 frames on the simulated camera takes ten seconds to copy. A Ctrl-C during the copy
// ends it within a frame: the copy stops with the library's abort, and the frames not yet read are
// never asked for.
TEST(BreakOnTerminal, OneCtrlCEndsALongFrameCopy)
{
    DemoCopy demo("scenario.toml", 1.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directories(demo.path("logs"));
    PtySession s({}, demo.options());
    ASSERT_TRUE(start_program(s, "10 reset 1 \"dunlin.cal\"\n20 fg_grab_live(1)\n" + copy_program(300)))
        << s.output();
    ASSERT_TRUE(break_the_copy(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();

    const std::string log = scratch::read_file(demo.path("logs/ZuVov.log"));
    size_t reads = 0;
    for (size_t at = log.find("ReadDevice(3 "); at != std::string::npos; at = log.find("ReadDevice(3 ", at + 1))
        ++reads;
    EXPECT_GT(reads, 0u) << log;
    EXPECT_LT(reads, 300u) << "the copy stopped early";
}

// A Ctrl-C at the prompt, the console idle: a new prompt on a new line, as a shell gives, each time;
// the break is not kept for the next statement, which runs.
TEST(BreakOnTerminal, ACtrlCAtAnIdlePromptGivesANewPrompt)
{
    PtySession s({});
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    for (int i = 0; i < 2; ++i) {
        s.send_ctrl_c();
        ASSERT_TRUE(s.expect("\nTinkra> ", kBreakWaitMs)) << s.output();
    }
    s.send("print 6 * 7\n");
    ASSERT_TRUE(s.expect("\n42\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
    EXPECT_EQ(s.output().find("Processing aborted"), std::string::npos) << s.output();
}

// A Ctrl-C at the prompt stops nothing the user runs, and never the CAN gain control running beside
// the prompt: its frame copies and waits go on, and the light stays in automatic mode.
TEST(BreakOnTerminal, ACtrlCAtThePromptLeavesTheCanGainControlRunning)
{
    DemoCopy demo("scenarios/hvtcan.toml", DemoCopy::kCanGainControlSpeed);
    PtySession s({}, demo.options());
    ASSERT_TRUE(power_on_with_gain_control(s));
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send_ctrl_c();
    // The thread copies a live frame every few milliseconds of real time: two seconds are hundreds
    // of copies after the break.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    s.send("read inst llc status\n");
    ASSERT_TRUE(s.expect("LLC = ", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    EXPECT_NE(s.output().rfind("Mode = Auto\n"), s.output().find("Mode = Auto\n")) << s.output();
    EXPECT_EQ(s.output().find("Mode = Manual"), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("Error copying frame"), std::string::npos) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// The CAN gain control ignores the user's break on its own thread only: while it regulates beside the
// user's program, a Ctrl-C still ends a long wait (the regulation going on), and the copy of a long
// grab at the frame it reads.
TEST(BreakOnTerminal, WithTheCanGainControlRunningACtrlCStillEndsAWaitAndAGrab)
{
    DemoCopy demo("scenarios/hvtcan.toml", DemoCopy::kCanGainControlSpeed);
    PtySession s({}, demo.options());
    ASSERT_TRUE(power_on_with_gain_control(s));
    ASSERT_TRUE(start_program(s, kWaitProgram)) << s.output();
    ASSERT_TRUE(break_the_wait(s));
    s.send("read inst llc status\n");
    ASSERT_TRUE(s.expect("Mode = Auto\n", kBreakWaitMs)) << "the regulation goes on\n" << s.output();
    // A hundred seconds of library time to copy.
    ASSERT_TRUE(start_program(s, "scratch\n" + copy_program(3000))) << s.output();
    ASSERT_TRUE(break_the_copy(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// The wait statement looks for a break within a tenth of a second of library time, not only once a
// second: at a fiftieth of real time a second lasts fifty.
TEST(BreakOnTerminal, OneCtrlCEndsAWaitOnASlowClock)
{
    DemoCopy demo("scenario.toml", 0.02);
    PtySession s({}, demo.options());
    ASSERT_TRUE(start_program(s, kWaitProgram)) << s.output();
    ASSERT_TRUE(break_the_wait(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// While an error handler runs, a single break waits for the handler's end (the handler is the
// program's own recovery); a second one is the fatal break at any depth. This handler never returns:
// it starts the work again, printing a line about once a second. After the first Ctrl-C it goes on;
// the second stops it with 1004, and the program and the console are as a fatal error leaves them.
// Both cannot be typed in one write (the terminal discards the rest of its input on an interrupt), and
// the second must wait until the first has been taken (pending interrupts merge into one).
TEST(BreakOnTerminal, TwoCtrlCsAreFatalEvenInsideAHandlerThatNeverReturns)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("10 on error gosub 900\n"
           "20 x = 1/0\n"
           "30 print \"after\"; \" the handler\"\n"
           "40 end\n"
           "900 print \"handler \"; \"looping\"\n"
           "910 t = timedate + 1\n"
           "920 if timedate < t then goto 920\n"
           "930 goto 900\n"
           "run\n");
    const char kLooping[] = "handler looping\n";  // the echo of line 900 never holds it
    ASSERT_TRUE(s.expect(kLooping, kBreakWaitMs)) << s.output();
    const pid_t pid = console_pid();
    ASSERT_GT(pid, 0);
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("^C", kBreakWaitMs)) << s.output();  // the terminal has raised the interrupt
    ASSERT_TRUE(interrupt_taken(pid, kBreakWaitMs)) << s.output();
    // Taken, and the handler goes on: it starts its work again twice more.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(s.expect(kLooping, kBreakWaitMs)) << s.output();
    EXPECT_EQ(s.output().find("Processing aborted."), std::string::npos) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("Processing aborted.\n", kBreakWaitMs)) << s.output();
    EXPECT_TRUE(std::regex_search(s.output(), std::regex("Error executing line 9[0-3]0\n +9[0-3]0\t[^\n]*\n"
                                                         "Processing aborted\\.\n")))
        << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    EXPECT_EQ(s.output().find("after the handler"), std::string::npos) << s.output();
    s.send("print errn\n");
    ASSERT_TRUE(s.expect("\n1004\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    // The program is still there, and the next statement works.
    s.send("list\n");
    ASSERT_TRUE(s.expect("   20\tx = 1/0\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("  930\tgoto 900\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("print \"al\"; \"ive\"\n");
    ASSERT_TRUE(s.expect("alive\n", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// A handler that waits: a single Ctrl-C during its `wait` lets the wait run its time and the handler
// return; the break is then taken before the next statement (caught again by the same handler, which
// waits and returns once more), never an error during the recovery. A second Ctrl-C would be fatal.
TEST(BreakOnTerminal, OneCtrlCDuringAWaitInsideAHandlerWaitsForTheHandlersEnd)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("10 on error gosub 900\n"
           "20 error \"boom\"\n"
           "30 print \"after\"; \" the handler\"\n"
           "40 end\n"
           "900 print \"handler \"; \"waiting \"; errn\n"
           "910 wait 2\n"
           "920 print \"handler \"; \"done\"\n"
           "930 error return\n"
           "run\n");
    ASSERT_TRUE(s.ctrl_c_once_running("handler waiting 118\n")) << s.output();
    ASSERT_TRUE(s.expect("handler done\n", 4 * kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("handler waiting 300\n", 4 * kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("handler done\n", 4 * kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", 4 * kBreakWaitMs)) << s.output();
    EXPECT_EQ(s.output().find("Error during error recovery"), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("Processing aborted."), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("after the handler"), std::string::npos) << s.output();
    s.send("print errn\n");
    ASSERT_TRUE(s.expect("\n300\n", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

// A single break is an ordinary, catchable error: the handler sees errn 300 and the program ends
// normally, with no error report.
struct HandlerCase {
    const char *name;
    const char *handler;  // lines 10 and 900 on; the handler sets `done` and leaves the loop
};

void PrintTo(const HandlerCase &c, std::ostream *os)
{
    *os << c.name;
}

class BreakCaughtByHandler : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(BreakCaughtByHandler, SingleCtrlCIsCaughtAndTheProgramEnds)
{
    PtySession s({});
    ASSERT_TRUE(start_program(s, std::string(GetParam().handler) + kLoop +
                                     "50 print \"after\"; \" the loop \"; errn\n"
                                     "60 end\n"));
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("caught 300\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("after the loop 300\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    EXPECT_EQ(s.output().find("Processing aborted."), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("Error"), std::string::npos) << s.output();

    // The handler saw the break in errm$, and the run really ended.
    s.send("print errm$\n");
    ASSERT_TRUE(s.expect("\nProcessing aborted.\n", kBreakWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, BreakCaughtByHandler,
    ::testing::Values(
        // `error return` goes on behind the interrupted line; the loop then sees `done` and leaves.
        HandlerCase{"GosubWithErrorReturn",
                    "10 on error gosub 900\n"
                    "900 print \"caught \"; errn\n"
                    "910 done = 1\n"
                    "920 error return\n"},
        // `return` retries the interrupted line, which is harmless here.
        HandlerCase{"GosubWithReturn",
                    "10 on error gosub 900\n"
                    "900 print \"caught \"; errn\n"
                    "910 done = 1\n"
                    "920 return\n"},
        // A goto handler jumps on by itself.
        HandlerCase{"Goto",
                    "10 on error goto 900\n"
                    "900 print \"caught \"; errn\n"
                    "910 goto 50\n"}),
    [](const ::testing::TestParamInfo<HandlerCase> &info) { return std::string(info.param.name); });

// A handler that starts the work again catches every break it is given: the user's second Ctrl-C
// must stop the program whatever handler is set. The first stays error 300, which the handler takes
// (it prints it and the loop goes on); the second is the fatal break, 1004, the program stops at a
// line of its loop or of its handler, and the console is back at its prompt. A new run starts afresh,
// whether `run` or a typed `goto` or `gosub` starts it: its first Ctrl-C is error 300 again, which the
// handler takes.
struct ResumingHandler {
    const char *name;
    const char *program;   // loops for ever, printing the marker once, and "caught <errn>" at each error
};

void PrintTo(const ResumingHandler &c, std::ostream *os)
{
    *os << c.name;
}

class ResumingHandlerStops : public ::testing::TestWithParam<ResumingHandler> {};

TEST_P(ResumingHandlerStops, AtTheSecondCtrlC)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    const pid_t pid = console_pid();
    ASSERT_GT(pid, 0);
    s.send(GetParam().program);
    // The variables a typed jump keeps are set back, so that the marker is printed again.
    const char *const starts[] = {"run\n", "run\n", "i = 0\ngoto 10\n", "i = 0\ngosub 10\n"};
    for (const char *start : starts) {
        SCOPED_TRACE(start);
        s.send(start);
        ASSERT_TRUE(s.expect(kMarker, kBreakWaitMs)) << s.output();
        s.send_ctrl_c();
        ASSERT_TRUE(s.expect("caught 300\n", kBreakWaitMs)) << s.output();
        ASSERT_TRUE(interrupt_taken(pid, kBreakWaitMs)) << s.output();
        // The handler took its first break and goes on; the next one stops it.
        s.send_ctrl_c();
        ASSERT_TRUE(s.expect("Processing aborted.\n", kBreakWaitMs)) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
        EXPECT_EQ(s.output().find("caught 1004"), std::string::npos) << s.output();
        s.send("print errn\n");
        ASSERT_TRUE(s.expect("\n1004\n", kBreakWaitMs)) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    }
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ResumingHandlerStops,
    ::testing::Values(
        // The "start again on any error" idiom: the handler goes back into the loop.
        ResumingHandler{"GotoBackIntoTheLoop",
                        "10 on error goto 100\n20 i = i + 1\n30 if i = 1 then print \"loop \"; \"running\"\n"
                        "40 goto 20\n100 print \"caught \"; errn\n110 goto 20\n"},
        // A subroutine handler that returns into the interrupted line, and one that goes on behind it.
        ResumingHandler{"GosubWithReturn",
                        "10 on error gosub 100\n20 i = i + 1\n30 if i = 1 then print \"loop \"; \"running\"\n"
                        "40 goto 20\n100 print \"caught \"; errn\n110 return\n"},
        // (`error return` goes on behind the interrupted line: after the loop's jump, line 50 jumps back.)
        ResumingHandler{"GosubWithErrorReturn",
                        "10 on error gosub 100\n20 i = i + 1\n30 if i = 1 then print \"loop \"; \"running\"\n"
                        "40 goto 20\n50 goto 20\n100 print \"caught \"; errn\n110 error return\n"},
        // The handler is a loop of one line that jumps to itself: nothing runs but the jump.
        ResumingHandler{"GotoIntoATightLoop",
                        "10 on error goto 100\n20 print \"loop \"; \"running\"\n30 goto 30\n"
                        "100 print \"caught \"; errn\n110 goto 110\n"}),
    [](const ::testing::TestParamInfo<ResumingHandler> &info) { return std::string(info.param.name); });

// A statement whose work grows with its data (a product of two 2000 x 2000 matrices, an inverse, a
// determinant, a whole matrix written out) hears Ctrl-C while it runs: it stops with the break's error
// at its own line, the line after it never runs, and what it was making is left as the language keeps
// it. Before, the Ctrl-C waited for the whole statement and stopped the program at the next line.
class LongStatementStops : public ::testing::TestWithParam<long_statements::Row> {};

TEST_P(LongStatementStops, AtOneCtrlC)
{
    const long_statements::Row &row = GetParam();
    scratch::Dir dir;
    console_harness::RunOptions options;
    options.cwd = dir.path();
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send(long_statements::program(row) + "run\n");
    ASSERT_TRUE(s.wait_computing(long_statements::kMarker, options.timeout_ms)) << s.output();
    s.send_ctrl_c();
    // Until it happens: a statement that does not hear the break runs to its end first.
    ASSERT_TRUE(s.expect("Processing aborted.\n", options.timeout_ms)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    EXPECT_TRUE(std::regex_search(s.output(), std::regex("Error executing line 100\n +100\t[^\n]*\nProcessing aborted\\.\n")))
        << s.output();
    EXPECT_EQ(s.output().find(long_statements::kAfter), std::string::npos) << s.output();
    if (row.check[0] != '\0') {
        s.send(row.check);
        ASSERT_TRUE(s.expect(row.left, kBreakWaitMs)) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    }
    s.send("print errn\n");
    ASSERT_TRUE(s.expect("\n300\n", kBreakWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
}

INSTANTIATE_TEST_SUITE_P(Statements, LongStatementStops, ::testing::ValuesIn(long_statements::kRows),
                         [](const ::testing::TestParamInfo<long_statements::Row> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p != '\0'; ++p)
                                 if (*p != ' ')
                                     name += p == info.param.name || p[-1] != ' ' ? *p : char(std::toupper(*p));
                             name[0] = char(std::toupper(name[0]));
                             return name;
                         });

// A Ctrl-C that comes while a run is stopped between single steps belongs to no statement: it is
// dropped, and the next step runs its statement. On the terminal the prompt drops it (and gives a new
// one); from a script (input that is no terminal) the interrupt comes while the console waits for the
// script's next line, and that line's command drops it.
TEST(BreakOnTerminal, ACtrlCWhileARunIsStoppedBetweenStepsIsDroppedAndTheNextStepRuns)
{
    const char kProgram[] = "10 print \"one\"\n20 print \"two\"\n30 print \"three\"\nstep\n";
    {
        SCOPED_TRACE("on the terminal");
        PtySession s({});
        ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
        s.send(kProgram);
        ASSERT_TRUE(s.expect("Next statement:\n   10\t", kBreakWaitMs)) << s.output();
        ASSERT_TRUE(s.wait_running("Tinkra> ", PtySession::kOnTerminal, kBreakWaitMs)) << s.output();
        s.send_ctrl_c();
        ASSERT_TRUE(s.expect("\nTinkra> ", kBreakWaitMs)) << s.output();
        s.send("\n");
        ASSERT_TRUE(s.expect("one\nNext statement:\n   20\t", kBreakWaitMs)) << s.output();
        ASSERT_TRUE(s.wait_running("Tinkra> ", PtySession::kOnTerminal, kBreakWaitMs)) << s.output();
        s.send_ctrl_c();
        ASSERT_TRUE(s.expect("\nTinkra> ", kBreakWaitMs)) << s.output();
        s.send("cont\n");
        ASSERT_TRUE(s.expect("two\nNext statement:\n   30\t", kBreakWaitMs)) << s.output();
        s.send("quit\n");
        EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
        EXPECT_EQ(s.output().find("Processing aborted."), std::string::npos) << s.output();
    }
    {
        SCOPED_TRACE("from a script");
        console_harness::PipedSession s({});
        s.send(kProgram);
        ASSERT_TRUE(s.expect("Next statement:\n   10\t", kBreakWaitMs)) << s.output();
        for (const char *next : {"\n", "cont\n"}) {
            // Waiting for the script's next line: the interrupt comes then.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBreakWaitMs);
            while (proc_wait::main_thread(s.pid()).state != proc_wait::State::Input &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(proc_wait::main_thread(s.pid()).state, proc_wait::State::Input) << s.output();
            s.send_signal(SIGINT);
            ASSERT_TRUE(interrupt_taken(s.pid(), kBreakWaitMs)) << s.output();
            s.send(next);
            ASSERT_TRUE(s.expect("Next statement:\n   ", kBreakWaitMs)) << s.output();
        }
        s.send("quit\n");
        EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.output();
        EXPECT_TRUE(has(s.output(), "one\nNext statement:\n   20\tprint \"two\"\ntwo\nNext statement:\n   30\t"))
            << s.output();
        EXPECT_EQ(s.output().find("Processing aborted."), std::string::npos) << s.output() << s.errors();
    }
}

// A long listing (a program of 100,000 lines, which a terminal takes seconds to show) hears Ctrl-C: it
// stops between two pieces of the listing with the break's error, its last lines never listed, and the
// prompt comes back; the program is whole. Before, the listing was one write that a Ctrl-C could not
// cut short.
TEST(BreakOnTerminal, ACtrlCStopsALongListing)
{
    scratch::Dir dir;
    std::string program;
    for (int n = 1; n <= 100000; ++n)
        program += std::to_string(10 * n) + " x = " + std::to_string(n) + "\n";
    scratch::write_file(dir / "long.bas", program);
    console_harness::RunOptions options;
    options.cwd = dir.path();
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output();
    s.send("load \"long.bas\"\nlist\n");
    ASSERT_TRUE(s.expect("   10\tx = 1\n", options.timeout_ms)) << s.output().size();
    s.send_ctrl_c();
    // Until it happens: a listing that does not hear the break runs to its last line first.
    ASSERT_TRUE(s.expect("Processing aborted.\n", options.timeout_ms)) << s.output().size();
    ASSERT_TRUE(s.expect("Tinkra> ", kBreakWaitMs)) << s.output().size();
    EXPECT_FALSE(has(s.output(), "1000000\tx = 100000\n")) << "listed to its last line";
    s.send("list 1000000\n");
    ASSERT_TRUE(s.expect("1000000\tx = 100000\n", kBreakWaitMs)) << s.unread();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kBreakWaitMs), 1) << s.unread();
}
