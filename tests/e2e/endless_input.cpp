// Input that never ends and files that would block: Ctrl-C ends endless reads and reads that wait
// with the break error, FIFOs without a peer never hang an open, run loop stops at a break between
// its runs, and an interrupt is counted in a piped session from the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "support/console_harness.h"
#include "support/eventually.h"
#include "support/paths.h"
#include "support/scratch.h"

using console_harness::PtySession;
using console_harness::RunOptions;
using console_harness::run_piped;

namespace {

constexpr int kEndlessWaitMs = 8000;

// A session that would hang ends at this deadline instead (and fails the test).
RunOptions run_in_with_time_out(const scratch::Dir &dir)
{
    RunOptions options;
    options.cwd = dir.path();
    options.timeout_ms = 15000;
    return options;
}

// A shell command run by the program that interrupts the console itself (its parent).
const std::string kInterruptMe = "x% = execute(\"kill -INT $PPID\")";

// A FIFO whose writer keeps it full of one text over and over, without end: opened for reading and
// writing, it never waits for a peer and never ends. A write of more than the FIFO takes at once may
// take part of the text: the rest goes next, so the text stays whole. The writer stops with the feed.
class EndlessFifo {
public:
    EndlessFifo(const std::string &path, std::string text) : text_(std::move(text))
    {
        if (mkfifo(path.c_str(), 0600) == 0)
            writer_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (writer_ >= 0)
            feed_ = std::thread([this] { run(); });
    }
    ~EndlessFifo()
    {
        done_.store(true);
        if (feed_.joinable())
            feed_.join();
        if (writer_ >= 0)
            close(writer_);
    }
    EndlessFifo(const EndlessFifo &) = delete;
    EndlessFifo &operator=(const EndlessFifo &) = delete;
    bool ok() const { return writer_ >= 0; }
    // Bytes the console has been given so far.
    long long written() const { return written_.load(); }

private:
    void run()
    {
        size_t at = 0;
        while (!done_.load()) {
            const ssize_t n = write(writer_, text_.data() + at, text_.size() - at);
            if (n > 0) {
                written_ += n;
                at = (at + static_cast<size_t>(n)) % text_.size();
            } else {
                usleep(1000);   // full: the console reads on
            }
        }
    }
    std::string text_;
    int writer_ = -1;
    std::atomic<bool> done_{false};
    std::atomic<long long> written_{0};
    std::thread feed_;
};

}  // namespace

TEST(EndlessInput, RunLoopStopsAtABreakBetweenRuns)
{
    // The interrupt comes in the last statement of a run, so only the loop can see it.
    auto r = run_piped({}, "10 print \"run\"\n20 " + kInterruptMe + "\nrun loop 5\nprint \"after\"\n");
    EXPECT_EQ(r.out, "run\nError:\nProcessing aborted.\nafter\n");
    EXPECT_EQ(r.status, 1);
}

TEST(EndlessInput, InterruptBeforeAnyOutputIsCountedInAPipedSession)
{
    auto r = run_piped({}, kInterruptMe + "\nprint \"alive\"\n");
    EXPECT_EQ(r.out, "alive\n");
    EXPECT_EQ(r.status, 1);
}

TEST(EndlessInput, FifoWithoutAPeerNeverBlocks)
{
    scratch::Dir dir;
    ASSERT_EQ(0, mkfifo((dir / "f").c_str(), 0600));
    const std::string cal = testpaths::source_dir() + "/tests/config/data/hvt.cal";
    const struct {
        const char *what;
        std::string input;
        std::string expected;  // part of the output
    } cases[] = {
        // No writer has come: an empty program would take the workspace's place. It is refused instead.
        {"load", "10 print 1\nload \"f\"\nlist\n",
         "load \"f\"\nError: Cannot load 'f': no program has opened it to write yet; the workspace is left as it "
         "was.\n   10\tprint 1\n"},
        {"save", "10 print 1\nsave \"f\"\n", "Error: Cannot create file 'f': No such device or address\n"},
        {"assign for writing", "assign @f to \"f\" \"w\"\n",
         "Error:\nCannot open 'f' for mode 'w': No such device or address\n"},
        {"assign for reading", "assign @g to \"f\"\nenter @g; x\n", "Error:\nRan out of input.\n"},
        {"printer is", "printer is \"f\"\n", "Error:\nCannot open 'f' as printer: No such device or address\n"},
        {"logfile is", "logfile is \"f\"\n", "Error:\nCannot open 'f' as logfile: No such device or address\n"},
        {"write calfile", "reset 0 \"" + cal + "\"\nwrite calfile \"f\"\n", "Wexhaven: ERR_CANT_WRITE_FILE\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto r = run_piped({}, c.input + "print \"alive\"\n", run_in_with_time_out(dir));
        EXPECT_FALSE(r.timed_out);
        EXPECT_NE(r.out.find(c.expected + "alive\n"), std::string::npos) << r.out;
    }
    // Named on the command line it is refused as well: the load failed, and the input is no terminal.
    auto named = run_piped({"f"}, "print \"alive\"\n", run_in_with_time_out(dir));
    EXPECT_FALSE(named.timed_out);
    EXPECT_EQ(named.out, "\nError: Cannot load 'f': no program has opened it to write yet; the workspace is left as it "
                         "was.\n");
    // Nothing was left behind by the calibration writer.
    EXPECT_TRUE(std::filesystem::exists(dir / "f"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);
}

// A load from a source of endless lines (a FIFO its writer keeps full of program lines) reads until
// the Ctrl-C, which ends it with the break error: the file was never read whole, so none of its lines
// is loaded and the workspace stays as it was.
TEST(EndlessInput, LoadFromAnEndlessSourceEndsAtCtrlC)
{
    scratch::Dir dir;
    std::string lines;
    while (lines.size() < 4096)
        lines += "10 print \"endless\"\n";
    EndlessFifo fifo(dir / "lines.fifo", lines);
    ASSERT_TRUE(fifo.ok());
    PtySession s({}, run_in_with_time_out(dir));
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("5 print \"before\"\nload \"lines.fifo\"\n");
    // The console is reading the file once far more than the FIFO holds has gone through it.
    ASSERT_TRUE(eventually([&] { return fifo.written() > (1 << 20); })) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("Error:\nProcessing aborted.\nError: Cannot load 'lines.fifo': stopped at its line ",
                         kEndlessWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("; the workspace is left as it was.\n", kEndlessWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("list\n");
    ASSERT_TRUE(s.expect("    5\tprint \"before\"\nTinkra> ", kEndlessWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
}

// An endless source of NUL bytes is no program: its first line is longer than the console reads, and
// the load, or the program named on the command line, is refused at once, naming it; the session goes
// on.
TEST(EndlessInput, ALoadFromAnEndlessSourceOfNulBytesIsRefusedAtOnce)
{
    const std::string refused =
        "Input line too long!\nError: Cannot load '/dev/zero': its line 1 is longer than 4093 characters; the "
        "workspace is left as it was.\n";
    {
        PtySession s({});
        ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
        s.send("load \"/dev/zero\"\n");
        ASSERT_TRUE(s.expect(refused, kEndlessWaitMs)) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
        s.send("print \"al\"; \"ive\"\n");
        ASSERT_TRUE(s.expect("alive\n", kEndlessWaitMs)) << s.output();
        s.send("quit\n");
        EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
    }
    PtySession s({"/dev/zero"});
    ASSERT_TRUE(s.expect(refused, kEndlessWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
}

// A source of endless empty lines (a FIFO its writer keeps full of line ends) holds enter until the
// Ctrl-C, which ends it with the break error.
TEST(EndlessInput, EnterFromAnEndlessSourceEndsAtCtrlC)
{
    scratch::Dir dir;
    EndlessFifo fifo(dir / "z.fifo", std::string(512, '\n'));
    ASSERT_TRUE(fifo.ok());
    PtySession s({}, run_in_with_time_out(dir));
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    // The marker is printed in two pieces so that the echo of the typed line never matches it.
    s.send("10 assign @z to \"z.fifo\"\n20 print \"reading \"; \"now\"\n30 enter @z; x\n40 print \"never\"\nrun\n");
    EXPECT_TRUE(s.expect("reading now\n", kEndlessWaitMs)) << s.output();
    s.send_ctrl_c();
    EXPECT_TRUE(s.expect("Error executing line 30\n   30\tenter @z; x\nProcessing aborted.\n", kEndlessWaitMs)) << s.output();
    EXPECT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
}

// An endless source of NUL bytes is no text: enter refuses its first line at once, naming the NUL,
// and the session goes on.
TEST(EndlessInput, EnterFromAnEndlessSourceOfNulBytesIsRefusedAtOnce)
{
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("10 assign @z to \"/dev/zero\"\n20 print \"reading \"; \"now\"\n30 enter @z; x\n40 print \"never\"\nrun\n");
    ASSERT_TRUE(s.expect("reading now\n", kEndlessWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Error executing line 30\n   30\tenter @z; x\nInvalid input: a NUL byte at character 1 of the line.\n",
                         kEndlessWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
}

// A read that waits for input that does not come ends at a Ctrl-C with the break error, and the next
// statement works: `enter` from a FIFO whose writer has sent half a line and then nothing, and `input`
// at the terminal.
TEST(EndlessInput, AReadThatWaitsForInputEndsAtCtrlC)
{
    scratch::Dir dir;
    const std::string fifo = dir / "f";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // The test holds the FIFO's writing end (opened for reading and writing, which never waits).
    const int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "12", 2), 2);
    const struct {
        const char *what;
        std::string first;    // line 10
        std::string read;     // line 30, which waits
        std::string on;       // the file it waits on
    } cases[] = {
        {"enter from a FIFO", "10 assign @f to \"" + fifo + "\"\n", "enter @f; x", fifo},
        {"input at the terminal", "10 x = 0\n", "input x", PtySession::kOnTerminal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PtySession s({});
        ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
        // The marker is printed in two pieces so that the echo of the typed line never matches it.
        s.send(c.first + "20 print \"reading \"; \"now\"\n30 " + c.read + "\n40 print \"never\"\nrun\n");
        ASSERT_TRUE(s.ctrl_c_once_running("reading now\n", c.on)) << s.output();
        ASSERT_TRUE(s.expect("Error executing line 30\n   30\t" + c.read + "\nProcessing aborted.\n", kEndlessWaitMs))
            << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
        s.send("print \"al\"; \"ive\"\n");
        ASSERT_TRUE(s.expect("alive\n", kEndlessWaitMs)) << s.output();
        s.send("quit\n");
        EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
    }
    close(writer);
}

// A program loaded from a FIFO whose writer has sent a line and then nothing stops loading at a Ctrl-C;
// the file was not read whole, so the workspace stays as it was.
TEST(EndlessInput, LoadFromASilentFifoEndsAtCtrlC)
{
    scratch::Dir dir;
    const std::string fifo = dir / "f";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const int writer = open(fifo.c_str(), O_RDWR);   // held open, never waits
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "10 print \"one\"\n20 pri", 21), 21);
    PtySession s({});
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("5 print \"before\"\n");
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("load \"" + fifo + "\"\n");
    ASSERT_TRUE(s.ctrl_c_once_running("", fifo)) << s.output();
    ASSERT_TRUE(s.expect("Error:\nProcessing aborted.\nError: Cannot load '" + fifo +
                             "': stopped at its line 2; the workspace is left as it was.\n",
                         kEndlessWaitMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kEndlessWaitMs)) << s.output();
    s.send("list\n");
    ASSERT_TRUE(s.expect("    5\tprint \"before\"\nTinkra> ", kEndlessWaitMs)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(kEndlessWaitMs), 1) << s.output();
    close(writer);
}
