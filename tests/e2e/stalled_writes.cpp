// Nothing holds the console past the user's stop: a write into a reader that stopped reading (a FIFO
// as the printer, the log file, a channel or a written file) and a program started by the console
// that ignores Ctrl-C both end at the second Ctrl-C, with a message, and the next statement runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/proc_wait.h"
#include "support/scratch.h"
#include "support/stalled_fifo.h"

using console_harness::PtySession;

namespace {

// Deadlines only catch hangs; every wait ends as soon as what it waits for comes.
constexpr int kWaitMs = 60000;

using Clock = std::chrono::steady_clock;

// Signals generated for the process and not yet taken (thread and process queues).
unsigned long long pending_signals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long long mask = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            mask |= std::strtoull(line.c_str() + 7, nullptr, 16);
    }
    return mask;
}

// How many times the terminal has echoed an interrupt so far.
size_t interrupts_echoed(const PtySession &s)
{
    size_t count = 0;
    for (size_t at = s.output().find("^C"); at != std::string::npos; at = s.output().find("^C", at + 2))
        ++count;
    return count;
}

// Types Ctrl-C and waits until the console has taken it: pending interrupts of one kind merge, so a
// second one typed before the first is taken would be lost. The terminal's echo shows it has raised
// the interrupt; the echo may come after what the console says in answer, so the place the next
// expect looks from stays where it was.
::testing::AssertionResult ctrl_c_taken(PtySession &s)
{
    const size_t echoed = interrupts_echoed(s);
    s.send_ctrl_c();
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (interrupts_echoed(s) == echoed) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "the terminal never raised the interrupt";
        s.expect("\x01", 5);   // reads what came, moving nothing
    }
    while ((pending_signals(s.pid()) & (1ull << (SIGINT - 1))) != 0) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "the interrupt was never taken";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

// Waits until the console's main thread is blocked writing into the reader's full pipe (seen so
// twice, a few milliseconds apart).
::testing::AssertionResult blocked_writing(PtySession &s, const StalledReader &reader)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    int seen = 0;
    while (seen < 2) {
        s.expect("\x01", 5);   // what the console says meanwhile is read: it never waits on the terminal
        const bool writing = reader.full() && proc_wait::main_thread(s.pid()).state == proc_wait::State::Passing;
        seen = writing ? seen + 1 : 0;
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "never seen blocked in the write:\n" << s.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionSuccess();
}

// A console on a terminal in a folder of its own, beside p.fifo, a FIFO whose reader never reads.
struct StalledSession {
    scratch::Dir dir;
    StalledReader reader{dir / "p.fifo"};
    PtySession s{{}, [this] {
                     console_harness::RunOptions options;
                     options.cwd = dir.path();
                     return options;
                 }()};
    // The FIFO is open at its reader's end and the console prompts.
    bool ready() { return reader.opened() && s.expect("Tinkra> ", kWaitMs); }
};

// After the message: the prompt, and the next statement runs.
::testing::AssertionResult goes_on(PtySession &s)
{
    if (!s.expect("Tinkra> ", kWaitMs))
        return ::testing::AssertionFailure() << "no prompt after the stop:\n" << s.output();
    s.send("print \"al\"; \"ive\"\n");
    if (!s.expect("alive\n", kWaitMs))
        return ::testing::AssertionFailure() << "the next statement did not run:\n" << s.output();
    return ::testing::AssertionSuccess();
}

struct StalledCase {
    const char *name;
    const char *input;     // typed at the prompt: opens p.fifo and writes into it without end
    const char *message;   // what the console says at the stop
};

void PrintTo(const StalledCase &c, std::ostream *os)
{
    *os << c.name;
}

class StalledReaderOf : public ::testing::TestWithParam<StalledCase> {};

// A reader that opened the FIFO and never reads: the write waits; one Ctrl-C is ignored while text is
// written (the write could still go on), the second ends it with a message naming what was closed.
TEST_P(StalledReaderOf, TheSecondCtrlCEndsTheWriteAndTheNextStatementRuns)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    PtySession &s = t.s;
    const StalledReader &reader = t.reader;
    s.send(GetParam().input);
    ASSERT_TRUE(blocked_writing(s, reader));
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(blocked_writing(s, reader)) << "the first Ctrl-C ended the write";
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(s.expect(GetParam().message, kWaitMs)) << s.output();
    ASSERT_TRUE(goes_on(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

INSTANTIATE_TEST_SUITE_P(
    Writers, StalledReaderOf,
    ::testing::Values(
        StalledCase{"Printer",
                    "printer is \"p.fifo\"\n10 for i = 1 to 10000000\n20 print i\n30 next i\nrun\n",
                    "Cannot write to the printer: stopped by Ctrl-C\n"},
        StalledCase{"Logfile",
                    "logfile is \"p.fifo\"\n10 for i = 1 to 10000000\n20 print i\n30 next i\nrun\n",
                    "Cannot write to the logfile: stopped by Ctrl-C\n"},
        StalledCase{"AssignedChannel",
                    "10 assign @f to \"p.fifo\" \"w\"\n20 for i = 1 to 10000000\n30 output @f; i\n40 next i\nrun\n",
                    "Cannot write to File ID 'f': stopped by Ctrl-C\n"},
        StalledCase{"MatPrint",
                    "printer is \"p.fifo\"\ndim a(10000)\nmat print a\n",
                    "Cannot write to the printer: stopped by Ctrl-C\n"}),
    [](const ::testing::TestParamInfo<StalledCase> &info) { return std::string(info.param.name); });

// A log file whose reader never reads, filled by the echo of the lines typed at the prompt (no
// statement runs): the second Ctrl-C closes it there too, and the session goes on.
TEST(StalledReaderOfTheLog, TheEchoOfTypedLinesEndsAtTheSecondCtrlC)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    PtySession &s = t.s;
    const StalledReader &reader = t.reader;
    std::string lines = "logfile is \"p.fifo\"\n";
    for (int n = 1; n <= 100; ++n)
        lines += std::to_string(n * 10) + " rem a line that is typed and echoed into the log\n";
    s.send(lines);
    ASSERT_TRUE(blocked_writing(s, reader));
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(s.expect("Cannot write to the logfile: stopped by Ctrl-C\n", kWaitMs)) << s.output();
    ASSERT_TRUE(goes_on(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// The session's end (SIGTERM, a closed terminal) during a write into a reader that never reads: the
// write is given half the end's bound, then stopped as the second Ctrl-C stops it, and the session
// still ends in order by the signal, never by the bound's last resort.
TEST(StalledReaderAtTheEnd, TheSessionEndsInOrderPastAWriteThatCannotGoOn)
{
    for (const int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo == SIGTERM ? "SIGTERM" : "SIGHUP");
        StalledSession t;
        ASSERT_TRUE(t.ready()) << t.s.output();
        PtySession &s = t.s;
        const StalledReader &reader = t.reader;
        const scratch::Dir &dir = t.dir;
        s.send("10 assign @f to \"kept.txt\" \"w\"\n20 output @f; \"kept\"\n"
               "30 printer is \"p.fifo\"\n40 for i = 1 to 10000000\n50 print i\n60 next i\nrun\n");
        ASSERT_TRUE(blocked_writing(s, reader));
        s.send_signal(signo);
        EXPECT_EQ(s.wait_exit(4 * kWaitMs), 128 + signo) << s.output();
        EXPECT_EQ(s.output().find("Cannot end the session in order"), std::string::npos) << s.output();
        EXPECT_EQ(scratch::read_file(dir / "kept.txt"), "kept\n");
    }
}

// The same when the write that cannot go on is the closing of the printer at `quit` (what the
// printer's buffer still holds after the reader's pipe has filled): the end stops it too.
TEST(StalledReaderAtTheEnd, TheClosingOfAPrinterAtQuitIsStoppedByTheEnd)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    PtySession &s = t.s;
    const StalledReader &reader = t.reader;
    // More than the reader's pipe takes, less than two of the stream's buffers: the first buffer fills
    // the pipe, the rest waits in the buffer for the close at `quit`.
    s.send("printer is \"p.fifo\"\n10 for i = 1 to 200\n20 print \"a line of the printer\"\n30 next i\nrun\nquit\n");
    ASSERT_TRUE(blocked_writing(s, reader));
    s.send_signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(4 * kWaitMs), 128 + SIGTERM) << s.output();
    EXPECT_EQ(s.output().find("Cannot end the session in order"), std::string::npos) << s.output();
}

// The file writers into a FIFO whose reader never reads: `write grab` and `write data` end at the
// second Ctrl-C with the reason, and the next statement runs.
TEST(StalledReaderOfAFile, WriteGrabAndWriteDataEndAtTheSecondCtrlC)
{
    DemoCopy demo;
    const struct {
        const char *writer;
        const char *input;
        const char *message;
    } cases[] = {
        {"write grab", "write grab \"p.fifo\"\n", "Cannot write p.fifo: stopped by Ctrl-C\n"},
        {"write data", "convert\nwrite data \"p.fifo\"\n", "Cannot write p.fifo: stopped by Ctrl-C\n"},
    };
    PtySession s({}, demo.options());
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send("reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n"
           "print \"acq\"; \"uired\"\n");
    ASSERT_TRUE(s.expect("acquired\n", 4 * kWaitMs)) << s.output();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writer);
        std::filesystem::remove(demo.path("p.fifo"));
        StalledReader reader(demo.path("p.fifo"));
        ASSERT_TRUE(reader.opened());
        s.send(c.input);
        ASSERT_TRUE(blocked_writing(s, reader));
        ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
        ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
        ASSERT_TRUE(s.expect(c.message, kWaitMs)) << s.output();
        ASSERT_TRUE(goes_on(s));
    }
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(4 * kWaitMs), 1) << s.output();
}

// Whether a process runs whose command line is exactly these words.
bool runs(const std::string &cmdline_with_nuls)
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text == cmdline_with_nuls)
            return true;
    }
    return false;
}

// Waits until the sleeper runs (a shell defers a Ctrl-C typed before it has started its program).
bool sleeper_started(const std::string &cmdline_with_nuls)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!runs(cmdline_with_nuls)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program started by `execute` or `!` that ignores Ctrl-C (and a program it started in turn) is
// ended at the second Ctrl-C: the console says so and goes on.
TEST(ChildIgnoringCtrlC, IsEndedAtTheSecondCtrlC)
{
    const struct {
        const char *road;
        const char *input;
        const char *after;   // what the console says after the message
    } cases[] = {
        {"execute", "print execute(\"trap \\\"\\\" INT; echo sleeper\\\"\\\"ready; sleep 987654; echo slept\")\n",
         "143\n"},
        {"shell escape", "!trap '' INT; echo sleeper''ready; sleep 987654; echo slept\n", ""},
    };
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    // A sleeper of this test's own, whatever else runs beside it.
    const std::string seconds = std::to_string(900000 + getpid() % 90000);
    const std::string sleeper = std::string("sleep") + '\0' + seconds + '\0';
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        std::string input = c.input;
        input.replace(input.find("987654"), 6, seconds);
        s.send(input);
        ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
        ASSERT_TRUE(sleeper_started(sleeper)) << s.output();
        ASSERT_TRUE(s.wait_running("")) << s.output();
        ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
        ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
        ASSERT_TRUE(s.expect("went on after a second Ctrl-C: it has been ended.\n", kWaitMs)) << s.output();
        ASSERT_TRUE(s.expect(c.after, kWaitMs)) << s.output();
        EXPECT_EQ(s.output().find("\nslept\n"), std::string::npos) << s.output();
        ASSERT_TRUE(goes_on(s));
        // The sleeper the shell started is gone too.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (runs(sleeper) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(runs(sleeper));
    }
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// A child that ends at the first Ctrl-C is simply waited for: nothing is said.
TEST(ChildIgnoringCtrlC, AChildThatHeedsCtrlCIsWaitedForAsBefore)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::string seconds = std::to_string(900000 + getpid() % 90000);
    s.send("!echo sleeper''ready; sleep " + seconds + "\n");
    ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
    // The shell defers a Ctrl-C that comes before it has started its program until that program
    // ends: the Ctrl-C is typed once the sleeper runs.
    ASSERT_TRUE(sleeper_started(std::string("sleep") + '\0' + seconds + '\0')) << s.output();
    ASSERT_TRUE(s.wait_running("")) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(goes_on(s));
    EXPECT_EQ(s.output().find("it has been ended"), std::string::npos) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

}  // namespace
