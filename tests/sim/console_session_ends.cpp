// Every end of a session is the orderly end `quit` gives: a kill (SIGTERM), a closed terminal
// (SIGHUP), Ctrl-\ (SIGQUIT) and the loss of the reader of the console's own output stop the running
// statement, keep what the program wrote to its files and printer, switch the instrument off (the
// power-off reaches the simulated board), leave no temporary file, and the process still ends by the
// signal. A file-size limit ends nothing: the write that passes it fails, named, and the session goes
// on to its own end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

namespace fs = std::filesystem;

enum class End { Hangup, Terminate, Quit, BrokenPipe, SizeLimit };
// Where the console is held when the signal comes (sent by the test once it is seen blocked there):
// nowhere (the program sends it), its own output whose reader stopped reading, or a `list` into a log
// file whose reader stopped reading.
enum class Stall { None, Output, ListIntoLog };
enum class Open { FilesAndPrinter, WriteInProgress };

struct EndCase {
    const char *name;
    End end;
    Open open;
    int status;   // how the process ends
    Stall stall = Stall::None;
};

constexpr int kLines = 30000;             // result lines the program writes to its channel file
constexpr long long kSizeLimit = 400000;  // bytes a file may grow to in the file-size rows: less than
                                          // the results, more than the world's logs

// The frames a write grab writes.
const char kGrab[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";

std::string result_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "result line " + std::to_string(i) + "\n";
    return text;
}

// The signal the row sends, by the running program's own hand ("" none): the console is inside a
// statement when it comes.
const char *signal_name(const EndCase &c)
{
    if (c.stall != Stall::None)
        return "";
    switch (c.end) {
    case End::Hangup:
        return "HUP";
    case End::Terminate:
        return "TERM";
    case End::Quit:
        return "QUIT";
    default:
        return "";
    }
}

// A program that opens what the row names with the instrument on, says "all open" (where a reader
// of its output stops reading) and ends as the row says; it would go on for ever after.
std::string program(const EndCase &c)
{
    const std::string sig = signal_name(c);
    std::string p = "reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n";
    if (c.open == Open::FilesAndPrinter) {
        p += "10 assign @f to \"results.txt\" \"w\"\n"
             "20 for i = 1 to " + std::to_string(kLines) + "\n30 output @f; \"result line \"; i\n40 next i\n"
             "50 printer is \"printer.txt\"\n60 print \"printed\"\n70 printer is \"\"\n"
             "80 printer is \"printer.txt\"\n90 print \"printed again\"\n";
        // A print goes to the printer while it is open: only the session's own output can meet the
        // reader's leaving or stop being read, so those rows close the printer before it.
        if (c.end == End::BrokenPipe || c.stall != Stall::None)
            p += "95 printer is \"\"\n";
        p += "100 print \"all open\"\n";
        if (!sig.empty())
            p += "110 x = execute(\"kill -" + sig + " $PPID\")\n";
        if (c.stall == Stall::Output)
            p += "112 for k = 1 to 1000000\n114 print \"more than the reader takes \"; k\n116 next k\n";
        if (c.stall == Stall::ListIntoLog) {
            // A long program, listed into the log file once it has run.
            p += "115 end\n";
            for (int n = 1; n <= 3000; ++n)
                p += std::to_string(1000 + n) + " rem a line of a long program to list\n";
            return p;
        }
        p += "120 for j = 1 to 1000000\n130 print \"tick \"; j\n140 wait 10\n150 next j\n";
    } else {
        // A frame file written in a loop: the end comes while one of them is written, or between two
        // (the signal from a shell of its own, whenever it runs).
        p += kGrab;
        p += "10 write grab \"first.fb\"\n20 print \"all open\"\n";
        if (!sig.empty())
            p += "30 x = execute(\"(kill -" + sig + " $PPID) > /dev/null 2>&1 &\")\n";
        p += "40 for j = 1 to 1000000\n50 write grab \"keep.fb\"\n60 print \"written \"; j\n70 next j\n";
    }
    return p;
}

std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (has(name, "~tinkra~") || name.rfind("tinkra_sim_", 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

// The power-off reached the board: its register log, written as the world stopped, switches the PZT
// supply off after the last switching on.
::testing::AssertionResult switched_off(const DemoCopy &demo)
{
    const std::string log = scratch::read_file(demo.path("logs/RTIO0.log"));
    const size_t on = log.rfind("\nW 1 84\n"), off = log.rfind("\nW 1 0\n");
    if (on == std::string::npos)
        return ::testing::AssertionFailure() << "the instrument was never on";
    if (off == std::string::npos)
        return ::testing::AssertionFailure() << "never switched off";
    if (off < on)
        return ::testing::AssertionFailure() << "left on";
    return ::testing::AssertionSuccess();
}

// The row's input run with its stall: once the program has opened everything, the test waits until
// the console is blocked on what stalls, then sends the row's signal and waits for the end.
console_harness::RunResult run_stalled(const EndCase &c, const DemoCopy &demo, const std::string &input,
                                       const console_harness::RunOptions &options)
{
    console_harness::RunResult r;
    int log_reader = -1;   // the log's reader: opens it, then never reads
    if (c.stall == Stall::ListIntoLog && mkfifo(demo.path("l.fifo").c_str(), 0600) == 0) {
        log_reader = open(demo.path("l.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fcntl(log_reader, F_SETPIPE_SZ, 4096);
    }
    console_harness::PipedSession s({}, options);
    s.send(input);
    bool blocked = false;
    if (s.expect("all open\n", options.timeout_ms)) {
        blocked = c.stall == Stall::Output ? s.wait_blocked_on_output(options.timeout_ms)
                                           : s.wait_blocked_writing(demo.path("l.fifo"), options.timeout_ms);
    }
    EXPECT_TRUE(blocked) << s.output() << s.errors();
    s.send_signal(c.end == End::Hangup ? SIGHUP : SIGTERM);
    r.status = s.wait_exit(options.timeout_ms);
    r.timed_out = r.status == -1;
    r.out = s.output();
    r.err = s.errors();
    if (log_reader >= 0)
        close(log_reader);
    return r;
}

}  // namespace

TEST(SessionEnds, EveryEndKeepsTheFilesSwitchesTheInstrumentOffAndLeavesNoTemporary)
{
    const EndCase cases[] = {
        {"SIGHUP with a channel file and the printer", End::Hangup, Open::FilesAndPrinter, 128 + SIGHUP},
        {"SIGTERM with a channel file and the printer", End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM},
        {"SIGQUIT with a channel file and the printer", End::Quit, Open::FilesAndPrinter, 128 + SIGQUIT},
        {"broken pipe with a channel file and the printer", End::BrokenPipe, Open::FilesAndPrinter, 128 + SIGPIPE},
        {"size limit with a channel file and the printer", End::SizeLimit, Open::FilesAndPrinter, 1},
        {"SIGHUP during saves", End::Hangup, Open::WriteInProgress, 128 + SIGHUP},
        {"SIGTERM during saves", End::Terminate, Open::WriteInProgress, 128 + SIGTERM},
        {"SIGQUIT during saves", End::Quit, Open::WriteInProgress, 128 + SIGQUIT},
        {"broken pipe during saves", End::BrokenPipe, Open::WriteInProgress, 128 + SIGPIPE},
        {"size limit during saves", End::SizeLimit, Open::WriteInProgress, 1},
        {"SIGTERM with the output stalled", End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM, Stall::Output},
        {"SIGHUP with the output stalled", End::Hangup, Open::FilesAndPrinter, 128 + SIGHUP, Stall::Output},
        {"SIGTERM during a list into a stalled log", End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM,
         Stall::ListIntoLog},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        DemoCopy demo("scenario.toml", 10.0, "log_dir = \"logs\"\n");
        fs::create_directories(demo.path("logs"));
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        const std::string old_keep = "the old file\n";
        if (c.open == Open::WriteInProgress)
            scratch::write_file(demo.path("keep.fb"), old_keep);
        std::string input = program(c) + "run\n" + (c.stall == Stall::ListIntoLog ? "logfile is \"l.fifo\"\nlist\n" : "") +
                            (c.end == End::SizeLimit ? "" : "print \"never\"\n");
        std::vector<std::string> args;
        if (c.open == Open::WriteInProgress && c.end == End::SizeLimit) {
            // A frame file longer than the limit: the write fails and the old file stays as it was.
            input = "reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n" + std::string(kGrab) +
                    "write grab \"keep.fb\"\n";
        }
        if (c.end == End::SizeLimit)
            input += "print \"next statement\"\n";
        if (c.end == End::BrokenPipe) {
            // The reader of the console's output stops reading at "all open" and goes.
            options.exe = "/bin/bash";
            args = {"-c",
                    "\"$0\" | { while read -r line; do [ \"$line\" = \"all open\" ] && break; done; }; "
                    "exit ${PIPESTATUS[0]}",
                    testpaths::tinkra_exe()};
        }
        if (c.end == End::SizeLimit) {
            // As a shell's `ulimit -f` leaves it: SIGXFSZ at its default.
            options.file_size_limit = kSizeLimit;
            options.exe = "/usr/bin/env";
            args = {"--default-signal=XFSZ", testpaths::tinkra_exe()};
        }
        const auto r = c.stall == Stall::None ? console_harness::run_piped(args, input, options)
                                              : run_stalled(c, demo, input, options);
        ASSERT_FALSE(r.timed_out) << r.out;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_FALSE(has(r.out, "never")) << r.out;
        if (c.end == End::SizeLimit)
            EXPECT_TRUE(has(r.out, "next statement\n")) << r.out;
        EXPECT_FALSE(has(r.err, "Cannot end the session in order")) << r.err;
        if (c.end != End::BrokenPipe)
            EXPECT_TRUE(has(r.out, "on 1\n")) << r.out;

        if (c.open == Open::FilesAndPrinter) {
            const std::string results = scratch::read_file(demo.path("results.txt"));
            if (c.end == End::SizeLimit) {
                // Written up to the limit, then the write failed, named, and the next statement ran.
                EXPECT_TRUE(results == result_lines(kLines).substr(0, size_t(kSizeLimit))) << results.size();
                EXPECT_TRUE(has(r.out, "Cannot write to File ID 'f': File too large\n")) << r.out;
            } else {
                EXPECT_TRUE(results == result_lines(kLines)) << results.size() << " bytes";
                EXPECT_EQ(scratch::read_file(demo.path("printer.txt")).substr(0, 14), "printed again\n");
            }
        } else if (c.end == End::SizeLimit) {
            EXPECT_EQ(scratch::read_file(demo.path("keep.fb")), old_keep) << "the old file changed";
            EXPECT_TRUE(has(r.out, "Cannot write keep.fb: File too large\n")) << r.out;
        } else {
            // Whole: the last write that finished, or the old file when the end came during the first.
            const std::string keep = scratch::read_file(demo.path("keep.fb"));
            EXPECT_TRUE(keep == scratch::read_file(demo.path("first.fb")) || keep == old_keep) << keep.size();
        }

        EXPECT_TRUE(switched_off(demo));
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// The road of a closed terminal window: a program on the terminal writes its results to a channel
// file and the printer with the instrument on, then waits; the terminal is closed (the hang-up sends
// SIGHUP). Everything written is kept, the instrument is switched off, nothing is left behind, and the
// console ends by SIGHUP.
TEST(SessionEnds, AClosedTerminalKeepsWhatTheProgramWroteAndSwitchesTheInstrumentOff)
{
    DemoCopy demo("scenario.toml", 10.0, "log_dir = \"logs\"\n");
    fs::create_directories(demo.path("logs"));
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    console_harness::PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ")) << s.output();
    s.send("reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n");
    ASSERT_TRUE(s.expect("on 1\n", 120000)) << s.output();
    s.send("10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @f; \"result line \"; i\n"
           "40 next i\n50 printer is \"printer.txt\"\n60 print \"printed\"\n70 printer is \"\"\n80 print \"all open\"\n"
           "90 printer is \"printer.txt\"\n100 print \"printed again\"\n110 wait 1000000\nrun\n");
    ASSERT_TRUE(s.wait_running("all open\n", "", 120000)) << s.output();
    s.hang_up();
    EXPECT_EQ(s.wait_exit(120000), 128 + SIGHUP);
    EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
        << scratch::read_file(demo.path("results.txt")).size() << " bytes";
    EXPECT_EQ(scratch::read_file(demo.path("printer.txt")).substr(0, 14), "printed again\n");
    EXPECT_TRUE(switched_off(demo));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}
