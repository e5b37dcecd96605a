// Nothing holds the console past the user's stop: a write into a reader that stopped reading (a FIFO
// as the printer, the log file, a channel or a written file) and a program started by the console
// that ignores Ctrl-C both end at the second Ctrl-C, with a message, and the next statement runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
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

// Waits until the console's main thread is blocked writing into the reader's FIFO (seen so twice, a
// few milliseconds apart).
::testing::AssertionResult blocked_writing(PtySession &s, const StalledReader &reader)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    int seen = 0;
    while (seen < 2) {
        s.expect("\x01", 5);   // what the console says meanwhile is read: it never waits on the terminal
        const proc_wait::MainThread main = proc_wait::main_thread(s.pid());
        const bool writing = main.state == proc_wait::State::Passing &&
                             std::find(main.files.begin(), main.files.end(), reader.path()) != main.files.end();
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

// The console is blocked writing into the reader's FIFO: two Ctrl-Cs end the write with the message,
// the next statement runs, and `quit` ends the session as ever.
void second_ctrl_c_ends_it(PtySession &s, const StalledReader &reader, const std::string &message)
{
    ASSERT_TRUE(blocked_writing(s, reader));
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(s.expect(message, kWaitMs)) << s.output();
    ASSERT_TRUE(goes_on(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

struct StalledCase {
    const char *name;
    const char *input;     // typed at the prompt: opens p.fifo and writes into it without end
    const char *message;   // what the console says at the stop
    int program_lines = 0; // lines of long.bas, a program the input may load (0: none)
};

// A program of `lines` lines that does nothing, long enough to be listed for a while.
std::string long_program(int lines)
{
    std::string text;
    for (int n = 1; n <= lines; ++n)
        text += std::to_string(n * 10) + " rem line " + std::to_string(n) + " of a program that is long enough to list\n";
    return text;
}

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
    if (GetParam().program_lines > 0)
        scratch::write_file(t.dir / "long.bas", long_program(GetParam().program_lines));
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
                    "Cannot write to the printer: stopped by Ctrl-C\n"},
        // The listing of a loaded program echoed into the log: one write of the whole listing.
        StalledCase{"ListingIntoTheLog", "load \"long.bas\"\nlogfile is \"p.fifo\"\nlist\n",
                    "Cannot write to the logfile: stopped by Ctrl-C\n", 3000},
        // A program saved into the FIFO: the save fails with the stop's reason, the program stays.
        StalledCase{"SaveIntoTheFifo", "load \"long.bas\"\nsave \"p.fifo\"\n",
                    "Error: Cannot write file 'p.fifo': stopped by Ctrl-C\n", 3000},
        // The printer's last buffer, written as `printer is` closes it to open another.
        StalledCase{"ClosingByPrinterIs",
                    "printer is \"p.fifo\"\n10 for i = 1 to 100\n"
                    "20 print \"a line of the printer that the reader will never read, 50 bytes\"\n30 next i\nrun\n"
                    "printer is \"next.txt\"\n",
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
    ASSERT_NO_FATAL_FAILURE(second_ctrl_c_ends_it(s, reader, "Cannot write to the logfile: stopped by Ctrl-C\n"));
}

// The log file stalls exactly at the line end of a print: the text fills its reader's pipe to the last
// byte and the line feed waits. The second Ctrl-C closes the log there too.
TEST(StalledReaderOfTheLog, AStallAtTheLineEndOfAPrintEndsAtTheSecondCtrlC)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    PtySession &s = t.s;
    const StalledReader &reader = t.reader;
    // A text of 4,095 characters (longer than a typed string may be), then the log file.
    s.send("5 dim a$[4095]\n6 a$ = \"0123456789abcdef\"\n10 for i = 1 to 7\n20 a$ = a$ & a$\n30 next i\n"
           "40 a$ = a$ & a$[1; 2047]\nrun\nlogfile is \"p.fifo\"\n");
    ASSERT_TRUE(s.expect("logfile is \"p.fifo\"\n", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    ASSERT_TRUE(s.wait_running("", PtySession::kOnTerminal)) << s.output();
    // The log holds its prompt; the typed line `print a$[1; N]` is echoed into it, then N characters.
    const int room = reader.capacity() - reader.held();
    int text = room - 18;   // 14 bytes of echo besides N's digits
    text = room - 14 - int(std::to_string(text).size());
    const std::string line = "print a$[1; " + std::to_string(text) + "]\n";
    ASSERT_EQ(int(line.size()) + text, room);
    s.send(line);
    ASSERT_NO_FATAL_FAILURE(second_ctrl_c_ends_it(s, reader, "Cannot write to the logfile: stopped by Ctrl-C\n"));
}

// A Ctrl-C that lands in a write that goes on (a printer whose reader pauses, then reads) is never
// lost: once the write is whole it stops the program as a first Ctrl-C does (error 300, which a
// handler takes).
TEST(SlowReaderOfThePrinter, OneCtrlCDuringAWriteThatGoesOnIsError300)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    PtySession &s = t.s;
    StalledReader &reader = t.reader;
    s.send("printer is \"p.fifo\"\n5 on error goto 100\n10 for i = 1 to 200000\n20 print \"a printer line\"\n"
           "30 next i\n40 printer is \"\"\n50 print \"fin\"; \"ished\"\n60 stop\n"
           "100 printer is \"\"\n110 print \"caught \"; errn\nrun\n");
    ASSERT_TRUE(blocked_writing(s, reader));
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    std::thread drain([&t] { t.reader.drain(); });
    const bool caught = s.expect("caught 300\n", kWaitMs);
    reader.stop();
    drain.join();
    ASSERT_TRUE(caught) << s.output();
    EXPECT_EQ(s.output().find("finished"), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("stopped by Ctrl-C"), std::string::npos) << s.output();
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
        // The library's own messages ("Writing fb_mat file ...") go to the printer while it is open.
        {"library messages", "printer is \"p.fifo\"\n10 write grab \"g.fb\"\n20 goto 10\nrun\n",
         "Cannot write to the printer: stopped by Ctrl-C\n"},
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
        // A process that ends before its command line is read does not run.
        if (proc_wait::proc_text(entry.path() / "cmdline") == cmdline_with_nuls)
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

// A program started by `execute`, `!` or `config lca` (the board's loader) that ignores Ctrl-C (and a
// program it started in turn) is ended at the second Ctrl-C: the console says so and goes on. A
// script file run by `!` that ignores SIGTERM too is killed after the grace.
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
        {"board loader", "config lca \"board.lca\"\n", "LCA Config failed:\n"},
        {"a script file that traps", "!./traps.sh\n", ""},
    };
    // A sleeper of this test's own, whatever else runs beside it.
    const std::string seconds = std::to_string(900000 + getpid() % 90000);
    // The board's loader, in the install folder, ignores Ctrl-C as the shell commands do.
    scratch::Dir dir;
    std::filesystem::create_directory(dir / "install");
    scratch::write_file(dir / "install/ldfpga",
                        "#!/bin/sh\ntrap '' INT\necho sleeper''ready\nsleep " + seconds + "\necho slept\n");
    ::chmod((dir / "install/ldfpga").c_str(), 0755);
    scratch::write_file(dir / "traps.sh",
                        "#!/bin/sh\ntrap '' INT TERM\necho sleeper''ready\nsleep " + seconds + "\necho slept\n");
    ::chmod((dir / "traps.sh").c_str(), 0755);
    scratch::write_file(dir / "board.lca", "bits");
    console_harness::RunOptions options = console_harness::in_folder(dir.path());
    options.env = {{"WX_INSTALL_DIR", dir / "install"}};
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::string sleeper = std::string("sleep") + '\0' + seconds + '\0';
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        std::string input = c.input;
        if (input.find("987654") != std::string::npos)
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

// `print execute(...)` of a child that ignores SIGINT (and SIGTERM too when `child_ignores` says so),
// which starts a program trapping SIGTERM as `started_traps` says and then sleeps: the second Ctrl-C
// ends the child (its status printed, `status`) and everything it started, whatever each does with
// SIGTERM.
void ended_with_what_it_started(const char *child_ignores, const char *started_traps, int status)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::string seconds = std::to_string(900000 + getpid() % 90000);
    const std::string inner = std::to_string(800000 + getpid() % 90000);
    const std::string sleeper = std::string("sleep") + '\0' + seconds + '\0';
    const std::string trapped = std::string("sleep") + '\0' + inner + '\0';
    std::string line = R"(print execute("trap \"\" IGNORED; sh -c 'trap TRAP TERM; while :; do sleep INNER; )"
                       R"(done' & echo sleeper\"\"ready; sleep OUTER"))";
    line.replace(line.find("IGNORED"), 7, child_ignores);
    line.replace(line.find("TRAP"), 4, started_traps);
    line.replace(line.find("INNER"), 5, inner);
    line.replace(line.find("OUTER"), 5, seconds);
    s.send(line + "\n");
    ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
    ASSERT_TRUE(sleeper_started(sleeper)) << s.output();
    ASSERT_TRUE(sleeper_started(trapped)) << s.output();
    ASSERT_TRUE(s.wait_running("")) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(s.expect("went on after a second Ctrl-C: it has been ended.\n", kWaitMs)) << s.output();
    ASSERT_TRUE(s.expect(std::to_string(status) + "\n", kWaitMs)) << s.output();
    ASSERT_TRUE(goes_on(s));
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((runs(sleeper) || runs(trapped)) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runs(sleeper));
    EXPECT_FALSE(runs(trapped)) << "the program it started was left running";
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// A child that ignores SIGTERM as well as SIGINT is killed a few seconds after the second Ctrl-C
// (status 137), and a program it started that traps SIGTERM goes with it.
TEST(ChildIgnoringCtrlC, OneThatIgnoresSigtermTooIsKilledWithWhatItStarted)
{
    ended_with_what_it_started("INT TERM", R"(\"echo caught\")", 128 + SIGKILL);
}

// A child that ignores SIGINT but ends at SIGTERM (status 143): a program it started that ignores
// SIGTERM does not outlive it.
TEST(ChildIgnoringCtrlC, OneThatEndsAtSigtermTakesWhatItStartedThatIgnoresSigtermWithIt)
{
    ended_with_what_it_started("INT", R"(\"\")", 128 + SIGTERM);
}

// The processor time the process's main thread has used so far, in clock ticks (-1: not known).
long long main_thread_ticks(pid_t pid)
{
    const std::string text =
        proc_wait::proc_text("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    const size_t name_end = text.rfind(')');   // the name may hold blanks and parentheses
    if (name_end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(name_end + 2));
    std::string field;
    long long utime = -1, stime = -1;
    // From the state (field 3) on: utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14)
            utime = std::atoll(field.c_str());
        if (n == 15)
            stime = std::atoll(field.c_str());
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// After one Ctrl-C that a child ignores, the console waits for the child without using the processor:
// the wake the Ctrl-C gave is taken once, not seen again and again. Judged by the processor time the
// console's main thread uses while the child sleeps on, whatever the machine's load (a wait that
// spins uses a share of a core; one that sleeps uses none); the second Ctrl-C then ends the child.
TEST(ChildIgnoringCtrlC, TheWaitAfterOneCtrlCLeavesTheProcessorAlone)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    const std::string seconds = std::to_string(900000 + getpid() % 90000);
    s.send("!trap '' INT; echo sleeper''ready; sleep " + seconds + "\n");
    ASSERT_TRUE(s.expect("sleeperready\n", kWaitMs)) << s.output();
    ASSERT_TRUE(sleeper_started(std::string("sleep") + '\0' + seconds + '\0')) << s.output();
    ASSERT_TRUE(s.wait_running("")) << s.output();
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    const long long ticks_per_second = sysconf(_SC_CLK_TCK);
    const long long before = main_thread_ticks(s.pid());
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long used = main_thread_ticks(s.pid()) - before;
    // A tenth of the time looked at: far above a wait that sleeps, below what a spinning one takes
    // even when four other programs share each core with it.
    EXPECT_LE(used, 2 * ticks_per_second / 10) << used << " ticks of processor time in 2 s";
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(s.expect("went on after a second Ctrl-C: it has been ended.\n", kWaitMs)) << s.output();
    ASSERT_TRUE(goes_on(s));
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.output();
}

// A program the console starts gets SIGXFSZ at its default, whatever the console does with it: past
// a file-size limit it ends by the signal, as it would from a shell.
TEST(ChildProgram, EndsByTheFileSizeSignalPastItsLimit)
{
    scratch::Dir dir;
    console_harness::RunOptions options;
    options.cwd = dir.path();
    const auto r = console_harness::run_piped(
        {}, "print execute(\"ulimit -f 1; head -c 100000 /dev/zero > big.bin\")\n", options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, std::to_string(128 + SIGXFSZ) + "\n") << r.err;
}

// Messages at a signal's end name no Ctrl-C that never came: a program the console waits for and a
// write into a reader that never reads are ended because the session is ending.
TEST(StalledReaderAtTheEnd, WhatTheEndStopsIsSaidToEndWithTheSession)
{
    {
        SCOPED_TRACE("a shell command");
        PtySession s({});
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
        const std::string seconds = std::to_string(900000 + getpid() % 90000);
        s.send("!sleep " + seconds + "\n");
        ASSERT_TRUE(sleeper_started(std::string("sleep") + '\0' + seconds + '\0')) << s.output();
        ASSERT_TRUE(s.wait_running("")) << s.output();
        s.send_signal(SIGTERM);
        EXPECT_EQ(s.wait_exit(4 * kWaitMs), 128 + SIGTERM) << s.output();
        EXPECT_NE(s.output().find("'sleep " + seconds + "' was ended as the session ends.\n"), std::string::npos)
            << s.output();
        EXPECT_EQ(s.output().find("Ctrl-C"), std::string::npos) << s.output();
    }
    {
        SCOPED_TRACE("a file written into a FIFO");
        DemoCopy demo;
        StalledReader reader(demo.path("g.fifo"));
        ASSERT_TRUE(reader.opened());
        PtySession s({}, demo.options());
        ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
        s.send("reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n"
               "write grab \"g.fifo\"\n");
        ASSERT_TRUE(blocked_writing(s, reader));
        s.send_signal(SIGTERM);
        EXPECT_EQ(s.wait_exit(4 * kWaitMs), 128 + SIGTERM) << s.output();
        EXPECT_NE(s.output().find("Cannot write g.fifo: stopped as the session ends\n"), std::string::npos)
            << s.output();
        EXPECT_EQ(s.output().find("Ctrl-C"), std::string::npos) << s.output();
    }
    {
        SCOPED_TRACE("a program saved into a FIFO");
        StalledSession t;
        scratch::write_file(t.dir / "long.bas", long_program(3000));
        ASSERT_TRUE(t.ready()) << t.s.output();
        t.s.send("load \"long.bas\"\nsave \"p.fifo\"\n");
        ASSERT_TRUE(blocked_writing(t.s, t.reader));
        t.s.send_signal(SIGTERM);
        EXPECT_EQ(t.s.wait_exit(4 * kWaitMs), 128 + SIGTERM) << t.s.output();
        EXPECT_NE(t.s.output().find("Error: Cannot write file 'p.fifo': stopped as the session ends\n"),
                  std::string::npos)
            << t.s.output();
        EXPECT_EQ(t.s.output().find("Operation canceled"), std::string::npos) << t.s.output();
        EXPECT_EQ(t.s.output().find("Ctrl-C"), std::string::npos) << t.s.output();
    }
}

// Flags of a descriptor as /proc shows them (-1: no such descriptor).
long descriptor_flags(pid_t pid, int fd)
{
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("flags:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 8);
    return -1;
}

// The console's descriptor of a file, by its name (-1: none).
int descriptor_of(pid_t pid, const std::string &name)
{
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target.filename() == name)
            return std::atoi(entry.path().filename().c_str());
    }
    return -1;
}

// Whether SIGINT has been generated for the process and not yet taken.
bool interrupt_pending(pid_t pid)
{
    return (pending_signals(pid) & (1ull << (SIGINT - 1))) != 0;
}

// The console's own output paused (its reader stops reading for a while), and two or three Ctrl-Cs
// (SIGINT) while a print waits on it: the output is the session, never closed by a Ctrl-C. Once it
// is read again, everything the program printed comes whole and in order, then "Processing aborted."
// and the next statement's output (the last number printed); the log file written beside it and the
// output keep their flags.
TEST(PausedOutput, CtrlCsStopTheProgramAndTheOutputComesWholeOnceReadAgain)
{
    for (const int breaks : {2, 3}) {
        SCOPED_TRACE(std::to_string(breaks) + " Ctrl-Cs");
        scratch::Dir dir;
        console_harness::RunOptions options;
        options.cwd = dir.path();
        console_harness::PipedSession s({}, options);
        ASSERT_TRUE(s.started());
        s.send("logfile is \"l.txt\"\n10 for i = 1 to 10000000\n20 print i\n30 next i\nrun\nprint \"last \"; i\n");
        ASSERT_TRUE(s.wait_blocked_on_output()) << s.output();
        for (int i = 0; i < breaks; ++i) {
            s.send_signal(SIGINT);
            const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
            while (interrupt_pending(s.pid()) && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_FALSE(interrupt_pending(s.pid()));
        }
        ASSERT_TRUE(s.expect("Processing aborted.\n", kWaitMs)) << s.errors();
        ASSERT_TRUE(s.expect("last ", kWaitMs)) << s.errors();
        ASSERT_TRUE(s.expect("\n", kWaitMs)) << s.errors();
        // Every number the program printed, up to the last, none lost.
        const size_t last_at = s.output().rfind("last ");
        ASSERT_NE(last_at, std::string::npos) << s.output();
        const int last = std::atoi(s.output().c_str() + last_at + 5);
        std::istringstream printed(s.output());
        int expected = 1;
        for (std::string line; expected <= last && std::getline(printed, line);) {
            ASSERT_EQ(line, std::to_string(expected)) << "lost before it";
            ++expected;
        }
        ASSERT_GT(expected, last) << s.output();
        const int log = descriptor_of(s.pid(), "l.txt");
        ASSERT_GE(log, 0);
        EXPECT_EQ(descriptor_flags(s.pid(), log) & O_NONBLOCK, 0);
        EXPECT_EQ(descriptor_flags(s.pid(), STDOUT_FILENO) & O_NONBLOCK, 0);
        s.send("quit\n");
        EXPECT_EQ(s.wait_exit(kWaitMs), 1) << s.errors();
    }
}

}  // namespace

namespace {

// A printer on p.fifo that has filled its reader's pipe and holds more in its buffer, the program that
// printed it done: whatever writes the printer out next waits on that reader.
const char kPrinterHoldingMore[] =
    "printer is \"p.fifo\"\n10 for i = 1 to 100\n"
    "20 print \"a line of the printer that the reader will never read, 50 bytes\"\n30 next i\nrun\n";

// The printer has filled the reader's pipe (the rest waits in its buffer) and the prompt is back.
::testing::AssertionResult printer_holding_more(StalledSession &t)
{
    t.s.send(kPrinterHoldingMore);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!t.reader.full()) {
        if (Clock::now() >= deadline)
            return ::testing::AssertionFailure() << "the printer never filled its reader's pipe";
        t.s.expect("\x01", 5);
    }
    if (!t.s.wait_running("", PtySession::kOnTerminal))
        return ::testing::AssertionFailure() << "no prompt after the program:\n" << t.s.output();
    return ::testing::AssertionSuccess();
}

// A channel opened on the console's output (through a name for /dev/fd/1) beside a printer whose
// reader stopped reading: the open waits on nothing, the channel writes at once, the printer is left
// as it stands.
void channel_on_the_output_beside_a_stalled_printer()
{
    StalledSession t;
    ASSERT_EQ(symlink("/proc/self/fd/1", (t.dir / "fd1").c_str()), 0);
    ASSERT_TRUE(t.ready()) << t.s.output();
    ASSERT_TRUE(printer_holding_more(t));
    const int held = t.reader.held();
    t.s.send("assign @f to \"fd1\" \"w\"\noutput @f; \"on the \"; \"output\"\n");
    ASSERT_TRUE(t.s.expect("on the output\n", kWaitMs)) << t.s.output();
    // Prints still go to the printer: the next statement writes on the channel.
    t.s.send("output @f; \"al\"; \"ive\"\n");
    ASSERT_TRUE(t.s.expect("alive\n", kWaitMs)) << t.s.output();
    ASSERT_TRUE(t.s.expect("Tinkra> ", kWaitMs)) << t.s.output();
    EXPECT_EQ(t.reader.held(), held) << "the printer was written to";
}

// A channel opened on the stalled printer's own descriptor: the printer's buffer goes first, held as
// the printer's writes are, so the second Ctrl-C closes the printer, says so, and gives the prompt
// back.
void channel_on_the_stalled_printers_own_descriptor()
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    ASSERT_TRUE(printer_holding_more(t));
    const int printer = descriptor_of(t.s.pid(), "p.fifo");
    ASSERT_GE(printer, 0);
    t.s.send("assign @f to \"/dev/fd/" + std::to_string(printer) + "\" \"w\"\n");
    ASSERT_NO_FATAL_FAILURE(second_ctrl_c_ends_it(t.s, t.reader, "Cannot write to the printer: stopped by Ctrl-C\n"));
}

}  // namespace

// A stream opened on one of the console's own descriptors (/dev/stdout, /dev/fd/N: `assign`, `printer
// is`, `logfile is`, `save`, the library's logs) first writes out only what the console's streams
// going to that same file hold. A printer whose reader stopped reading elsewhere is not waited on;
// one whose own descriptor is opened is waited on as its writes are, held, until the second Ctrl-C.
// Before, every stream was flushed first outside any hold: both hung past every Ctrl-C.
TEST(StalledReaderOfThePrinter, AStreamOnAnOwnDescriptorWaitsOnlyOnWhatGoesThereAndEndsAtTheSecondCtrlC)
{
    {
        SCOPED_TRACE("a channel on the console's output beside the stalled printer");
        EXPECT_NO_FATAL_FAILURE(channel_on_the_output_beside_a_stalled_printer());
    }
    {
        SCOPED_TRACE("a channel on the stalled printer's own descriptor");
        EXPECT_NO_FATAL_FAILURE(channel_on_the_stalled_printers_own_descriptor());
    }
}

// `!cmd` writes out what the console's streams hold before its command writes on the same terminal
// and files; a printer whose reader stopped reading holds that write until the second Ctrl-C, which
// closes the printer, says so, and stops the escape: its command never starts, and the prompt comes
// back. Before, the command started all the same.
TEST(StalledReaderOfThePrinter, AShellEscapeWhoseWriteOutIsStoppedNeverStartsItsCommand)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    ASSERT_TRUE(printer_holding_more(t));
    t.s.send("!echo started > started.txt\n");
    ASSERT_NO_FATAL_FAILURE(second_ctrl_c_ends_it(t.s, t.reader, "Cannot write to the printer: stopped by Ctrl-C\n"));
    EXPECT_FALSE(std::filesystem::exists(t.dir / "started.txt")) << "the command started";
}

// The session's end during that write-out: the end stops it (at half its bound), the escape's command
// never starts (nothing is said of a command ended as the session ends), and the session ends by the
// signal, in order.
TEST(StalledReaderAtTheEnd, AShellEscapeWhoseWriteOutTheEndStopsNeverStartsItsCommand)
{
    StalledSession t;
    ASSERT_TRUE(t.ready()) << t.s.output();
    ASSERT_TRUE(printer_holding_more(t));
    t.s.send("!echo started > started.txt\n");
    ASSERT_TRUE(blocked_writing(t.s, t.reader));
    t.s.send_signal(SIGTERM);
    EXPECT_EQ(t.s.wait_exit(4 * kWaitMs), 128 + SIGTERM) << t.s.output();
    EXPECT_NE(t.s.output().find("Cannot write to the printer: stopped as the session ends\n"), std::string::npos)
        << t.s.output();
    EXPECT_EQ(t.s.output().find("was ended as the session ends"), std::string::npos) << t.s.output();
    EXPECT_EQ(t.s.output().find("Cannot end the session in order"), std::string::npos) << t.s.output();
    EXPECT_FALSE(std::filesystem::exists(t.dir / "started.txt")) << "the command started";
}

// Whether the process of that id runs (it exists and has not ended).
bool process_runs(pid_t pid)
{
    const std::string text = proc_wait::proc_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = text.rfind(')');   // the name may hold blanks and parentheses
    return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] != 'Z' &&
           text[name_end + 2] != 'X';
}

// A program that ignores every signal (and so Ctrl-C, Ctrl-\, a closed terminal and a kill), says
// "pagerready" and sleeps: a line of the shell that the console runs it in; a script file that traps
// them, which that shell runs as a program of its own; and such a script that first starts a program
// in the background that ignores them too and writes its id into child.pid.
enum class Ignoring { ShellLine, TrappingScript, ScriptLeavingAChild };

struct IgnoringProgram {
    const char *name;
    Ignoring kind;
};

const IgnoringProgram kIgnoringPrograms[] = {
    {"a line of the shell", Ignoring::ShellLine},
    {"a script file that traps", Ignoring::TrappingScript},
    {"a script file that leaves a program in the background", Ignoring::ScriptLeavingAChild},
};

// Writes the program's file into the folder when it has one; its command line (a file by its path
// from the folder, as typed there).
std::string ignoring_program(const scratch::Dir &dir, Ignoring kind, const std::string &seconds)
{
    const std::string traps = "trap '' INT QUIT TERM HUP PIPE\n";
    const std::string sleeps = "echo pager''ready\nsleep " + seconds + "\n";
    switch (kind) {
    case Ignoring::ShellLine:
        // Takes nothing from its input, like a pager showing its first screen; `:` takes a file name.
        return "trap '' INT QUIT TERM HUP; echo pager''ready; sleep " + seconds + "; :";
    case Ignoring::TrappingScript:
        scratch::write_file(dir / "ignoring.sh", "#!/bin/sh\n" + traps + sleeps);
        break;
    case Ignoring::ScriptLeavingAChild:
        scratch::write_file(dir / "ignoring.sh", "#!/bin/sh\n" + traps + "sleep " + seconds + "1 &\necho $! > '" +
                                                     (dir / "child.pid") + "'\n" + sleeps);
        break;
    }
    std::filesystem::permissions(dir / "ignoring.sh", std::filesystem::perms::owner_all);
    return "./ignoring.sh";
}

// The session ends by Ctrl-\ typed at the terminal (which the program gets too) or by a kill.
struct EndOfSession {
    const char *name;
    int signo;
};

const EndOfSession kEndsOfSession[] = {{"Ctrl-\\ typed", SIGQUIT}, {"a kill", SIGTERM}};

// A console in a folder of its own runs the program (the help file found in the checkout) through
// `line`, with the program as PAGER when `as_pager`: the session's end ends it with everything it
// started, says so, and the process ends by the signal. Nothing of the program runs on after the
// session.
void ends_with_the_session(const IgnoringProgram &program, const EndOfSession &end, const std::string &line,
                           bool as_pager)
{
    scratch::Dir dir;
    const std::string seconds = std::to_string(900000 + getpid() % 90000);
    const std::string sleeper = std::string("sleep") + '\0' + seconds + '\0';
    const std::string command = ignoring_program(dir, program.kind, seconds);
    console_harness::RunOptions options;
    options.cwd = dir.path();
    options.env = {{"WX_INSTALL_DIR", testpaths::source_dir()}};
    if (as_pager)
        options.env.push_back({"PAGER", command});
    PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send(as_pager ? line + "\n" : "!" + command + "\n");
    ASSERT_TRUE(s.expect("pagerready\n", kWaitMs)) << s.output();
    ASSERT_TRUE(sleeper_started(sleeper)) << s.output();
    ASSERT_TRUE(s.wait_running("")) << s.output();
    pid_t left = 0;
    if (program.kind == Ignoring::ScriptLeavingAChild) {
        left = std::atoi(scratch::read_file(dir / "child.pid").c_str());
        ASSERT_GT(left, 0);
        ASSERT_TRUE(process_runs(left));
    }
    if (end.signo == SIGQUIT)
        s.send("\x1c");
    else
        s.send_signal(end.signo);
    EXPECT_EQ(s.wait_exit(4 * kWaitMs), 128 + end.signo) << s.output();
    EXPECT_NE(s.output().find("' was ended as the session ends.\n"), std::string::npos) << s.output();
    EXPECT_EQ(s.output().find("Cannot end the session in order"), std::string::npos) << s.output();
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while ((runs(sleeper) || (left > 0 && process_runs(left))) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(runs(sleeper)) << "the program runs on after the session";
    if (left > 0) {
        EXPECT_FALSE(process_runs(left)) << "what the program started runs on after the session";
    }
}

// A pager that ignores every signal shows the help, through its input or given the syntax file.
TEST(StalledReaderAtTheEnd, APagerThatIgnoresSignalsEndsWithTheSession)
{
    for (const IgnoringProgram &program : kIgnoringPrograms) {
        for (const EndOfSession &end : kEndsOfSession) {
            for (const char *help : {"help \"E\"", "help more"}) {
                SCOPED_TRACE(std::string(program.name) + ", " + end.name + ", " + help);
                ASSERT_NO_FATAL_FAILURE(ends_with_the_session(program, end, help, true));
            }
        }
    }
}

// A `!` command that ignores every signal.
TEST(StalledReaderAtTheEnd, AShellEscapeThatIgnoresSignalsEndsWithTheSession)
{
    for (const IgnoringProgram &program : kIgnoringPrograms) {
        for (const EndOfSession &end : kEndsOfSession) {
            SCOPED_TRACE(std::string(program.name) + ", " + end.name);
            ASSERT_NO_FATAL_FAILURE(ends_with_the_session(program, end, "", false));
        }
    }
}

// The interpreter's traces (option L) go to standard error, here a FIFO whose reader stopped reading:
// a trace line that cannot be written holds the load of a program only until the second Ctrl-C,
// which stops it and gives the prompt back; a kill then ends the session by the signal.
// Before, the trace waited outside any hold and no Ctrl-C reached the program.
TEST(StalledReaderOfStandardError, ATraceThatCannotBeWrittenEndsAtTheSecondCtrlC)
{
    scratch::Dir dir;
    StalledReader reader(dir / "err.fifo");
    ASSERT_TRUE(reader.opened());
    console_harness::RunOptions options;
    options.cwd = dir.path();
    options.exe = "/bin/sh";
    scratch::write_file(dir / "long.bas", long_program(3000));
    PtySession s({"-c", "exec \"$0\" -L 2> err.fifo", testpaths::tinkra_exe()}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    // Every line read is traced as it is taken apart and stored.
    s.send("load \"long.bas\"\n");
    ASSERT_TRUE(blocked_writing(s, reader));
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(blocked_writing(s, reader)) << "the first Ctrl-C ended the write";
    ASSERT_TRUE(ctrl_c_taken(s)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kWaitMs)) << s.output();
    s.send_signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(4 * kWaitMs), 128 + SIGTERM) << s.output();
}
