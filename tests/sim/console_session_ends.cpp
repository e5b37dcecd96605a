// Every end of a session is the orderly end `quit` gives: a kill (SIGTERM), a closed terminal
// (SIGHUP), Ctrl-\ (SIGQUIT), two of them at once and the loss of the reader of the console's own
// output stop the running statement, keep what the program wrote to its files and printer, switch
// the instrument off (the power-off reaches the simulated board) and write its information file,
// leave no temporary file, and the process still ends by the signal. A file-size limit ends nothing:
// the write that passes it fails, named, and the session goes on to its own end. What the program
// wrote to its files reaches the disk before the power-off, which may wait on a board that never
// answers, and what waits on a reader (a FIFO) only after it; a terminal that hangs up while SIGHUP is
// ignored ends the session as the end of input does. An end signal at an idle prompt is never taken for
// a Ctrl-C; a statement that never stops leaves the forced end every open file to write out and the
// power-off to run, once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/console_harness.h"
#include "support/held_input.h"
#include "support/demo_copy.h"
#include "support/long_statements.h"
#include "support/paths.h"
#include "support/proc_wait.h"
#include "support/scratch.h"
#include "support/stalled_fifo.h"
#include "support/text_find.h"

namespace {

namespace fs = std::filesystem;

// The instrument families whose power-off the ends are run on.
struct Family {
    const char *name;
    const char *scenario;    // of the demo folder
    const char *calibration;
    const char *board_log;   // the board's log the world writes as it stops (in the scenario's folder)
    const char *pzt_on;      // the board's switching on and off of the PZT supply, in that log
    const char *pzt_off;
    bool pifoc;              // the power-off writes the PIFOC's information file
};

const Family kDunlin{"Dunlin", "scenario.toml", "dunlin.cal", "logs/RTIO0.log", "\nW 1 84\n", "\nW 1 0\n", false};
const Family kPifoc{"PIFOC", "pifoc.toml", "pifoc.cal", "logs/COM3.log", "\n\\x03\\x04\\x01\\x05\n",
                    "\n\\x03\\x04\\x00\\x04\n", true};
const Family kHvt{"HVT", "scenarios/hvt.toml", "hvt.cal", "scenarios/logs/COM3.log", "\n\\x03\\x02\\x01\\x03\n",
                  "\n\\x03\\x02\\x00\\x02\n", false};

// A copy of the demo running the family's scenario, its world's logs kept.
struct FamilyDemo {
    explicit FamilyDemo(const Family &f, const std::string &extra = "")
        : demo(f.scenario, 10.0, "log_dir = \"logs\"\n", extra)
    {
        fs::create_directories(fs::path(demo.path(f.board_log)).parent_path());
    }
    DemoCopy demo;
};

enum class End { Hangup, Terminate, Quit, HangupThenTerminate, TerminateTwice, BrokenPipe, SizeLimit };
// Where the console is held when the signal comes (sent by the test once it is seen blocked there):
// nowhere (the program sends it), its own output whose reader stopped reading, or a `list` into a log
// file whose reader stopped reading.
enum class Stall { None, Output, ListIntoLog };
enum class Open { FilesAndPrinter, WriteInProgress };

struct EndCase {
    const char *name;
    const Family *family;
    End end;
    Open open;
    int status;          // how the process ends
    int or_status = -1;  // or this, for two signals sent at once: which one the process takes first
    Stall stall = Stall::None;
};

constexpr int kLines = 30000;             // result lines the program writes to its channel file
constexpr long long kSizeLimit = 400000;  // bytes a file may grow to in the file-size rows: less than
                                          // the results, more than the world's logs

// The frames a write grab writes.
const char kGrab[] = "window default\nwrite inst llc 1000\nacquire 0 0\n";

// The PIFOC's information file, as the demo ships it and as its power-off writes it.
const char kPifocInfo[] = "ramps/pifoc.31415";

std::string result_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "result line " + std::to_string(i) + "\n";
    return text;
}

std::string power_on(const Family &f)
{
    return std::string("reset 1 \"") + f.calibration + "\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n";
}

// The signals the row sends, by the running program's own hand ("" none): the console is inside a
// statement when they come.
const char *signal_command(End end)
{
    switch (end) {
    case End::Hangup:
        return "kill -HUP $PPID";
    case End::Terminate:
        return "kill -TERM $PPID";
    case End::Quit:
        return "kill -QUIT $PPID";
    case End::HangupThenTerminate:   // a closed terminal, then a kill from another
        return "kill -HUP $PPID; kill -TERM $PPID";
    case End::TerminateTwice:
        return "kill -TERM $PPID; kill -TERM $PPID";
    default:
        return "";
    }
}

// A program that opens what the row names with the instrument on, says "all open" (where a reader
// of its output stops reading) and ends as the row says; it would go on for ever after.
std::string program(const EndCase &c)
{
    const std::string sig = c.stall == Stall::None ? signal_command(c.end) : "";
    std::string p = power_on(*c.family);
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
            p += "110 x = execute(\"" + sig + "\")\n";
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
            p += "30 x = execute(\"(" + sig + ") > /dev/null 2>&1 &\")\n";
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

// The power-off reached the board: its log, written as the world stopped, switches the PZT supply
// off after the last switching on.
::testing::AssertionResult switched_off(const DemoCopy &demo, const Family &f)
{
    const std::string log = scratch::read_file(demo.path(f.board_log));
    const size_t on = log.rfind(f.pzt_on), off = log.rfind(f.pzt_off);
    if (on == std::string::npos)
        return ::testing::AssertionFailure() << "the instrument was never on";
    if (off == std::string::npos)
        return ::testing::AssertionFailure() << "never switched off";
    if (off < on)
        return ::testing::AssertionFailure() << "left on";
    return ::testing::AssertionSuccess();
}

// The power-off wrote the PIFOC's information file: one line "te t1 leakage" with this session's
// time on, where the demo shipped the counters of a PIFOC that was on for ten days.
::testing::AssertionResult information_file_written(const DemoCopy &demo)
{
    const std::string shipped = scratch::read_file(testpaths::source_dir() + "/demo/" + kPifocInfo);
    const std::string info = scratch::read_file(demo.path(kPifocInfo));
    long long te = -1, t1 = -1, leakage = 0;
    char end = 0;
    if (std::sscanf(info.c_str(), "%lld %lld %lld%c", &te, &t1, &leakage, &end) != 4 || end != '\n' ||
        info.find('\n') != info.size() - 1)
        return ::testing::AssertionFailure() << "not the power-off's line:\n" << info;
    if (has(shipped, info) || te < 0)
        return ::testing::AssertionFailure() << "the counters are not this session's:\n" << info;
    return ::testing::AssertionSuccess();
}

// A terminal's session that wrote 100 result lines to results.txt and `printed` first to the printer
// ended in order: both files whole, the instrument switched off (its information file written) and
// nothing left behind.
void expect_kept_and_switched_off(const DemoCopy &demo, const Family &family, const std::string &printed)
{
    EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
        << scratch::read_file(demo.path("results.txt")).size() << " bytes";
    EXPECT_EQ(scratch::read_file(demo.path("printer.txt")).substr(0, printed.size()), printed);
    EXPECT_TRUE(switched_off(demo, family));
    if (family.pifoc) {
        EXPECT_TRUE(information_file_written(demo));
    }
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

// The row's input run with its stall: once the program has opened everything, the test waits until
// the console is blocked on what stalls, then sends the row's signal and waits for the end.
console_harness::RunResult run_stalled(const EndCase &c, const DemoCopy &demo, const std::string &input,
                                       const console_harness::RunOptions &options)
{
    console_harness::RunResult r;
    std::optional<StalledReader> log_reader;   // the log's reader: opens it, then never reads
    if (c.stall == Stall::ListIntoLog)
        log_reader.emplace(demo.path("l.fifo"));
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
    return r;
}

}  // namespace

TEST(SessionEnds, EveryEndKeepsTheFilesSwitchesTheInstrumentOffAndLeavesNoTemporary)
{
    const EndCase cases[] = {
        {"SIGHUP with a channel file and the printer", &kDunlin, End::Hangup, Open::FilesAndPrinter, 128 + SIGHUP},
        {"SIGTERM with a channel file and the printer", &kDunlin, End::Terminate, Open::FilesAndPrinter,
         128 + SIGTERM},
        {"SIGQUIT with a channel file and the printer", &kDunlin, End::Quit, Open::FilesAndPrinter, 128 + SIGQUIT},
        // A closed terminal and then a kill, or two kills: the first end goes on in order.
        {"SIGHUP then SIGTERM", &kDunlin, End::HangupThenTerminate, Open::FilesAndPrinter, 128 + SIGHUP,
         128 + SIGTERM},
        {"SIGTERM twice", &kDunlin, End::TerminateTwice, Open::FilesAndPrinter, 128 + SIGTERM},
        {"broken pipe with a channel file and the printer", &kDunlin, End::BrokenPipe, Open::FilesAndPrinter,
         128 + SIGPIPE},
        {"size limit with a channel file and the printer", &kDunlin, End::SizeLimit, Open::FilesAndPrinter, 1},
        {"SIGHUP during saves", &kDunlin, End::Hangup, Open::WriteInProgress, 128 + SIGHUP},
        {"SIGTERM during saves", &kDunlin, End::Terminate, Open::WriteInProgress, 128 + SIGTERM},
        {"SIGQUIT during saves", &kDunlin, End::Quit, Open::WriteInProgress, 128 + SIGQUIT},
        {"broken pipe during saves", &kDunlin, End::BrokenPipe, Open::WriteInProgress, 128 + SIGPIPE},
        {"size limit during saves", &kDunlin, End::SizeLimit, Open::WriteInProgress, 1},
        // The PIFOC's power-off writes its information file: the end's own write, made as at `quit`.
        {"PIFOC: SIGHUP", &kPifoc, End::Hangup, Open::FilesAndPrinter, 128 + SIGHUP},
        {"PIFOC: SIGTERM", &kPifoc, End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM},
        {"PIFOC: SIGQUIT", &kPifoc, End::Quit, Open::FilesAndPrinter, 128 + SIGQUIT},
        {"PIFOC: SIGHUP then SIGTERM", &kPifoc, End::HangupThenTerminate, Open::FilesAndPrinter, 128 + SIGHUP,
         128 + SIGTERM},
        {"PIFOC: SIGTERM twice", &kPifoc, End::TerminateTwice, Open::FilesAndPrinter, 128 + SIGTERM},
        {"PIFOC: broken pipe", &kPifoc, End::BrokenPipe, Open::FilesAndPrinter, 128 + SIGPIPE},
        {"HVT: SIGHUP", &kHvt, End::Hangup, Open::FilesAndPrinter, 128 + SIGHUP},
        {"HVT: SIGTERM", &kHvt, End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM},
        {"HVT: SIGTERM twice", &kHvt, End::TerminateTwice, Open::FilesAndPrinter, 128 + SIGTERM},
        // The console held where the signal comes: its own output that its reader stopped reading, a
        // listing into a log file whose reader stopped reading.
        {"SIGTERM with the output stalled", &kDunlin, End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM, -1,
         Stall::Output},
        {"SIGHUP with the output stalled", &kDunlin, End::Hangup, Open::FilesAndPrinter, 128 + SIGHUP, -1,
         Stall::Output},
        {"SIGTERM during a list into a stalled log", &kDunlin, End::Terminate, Open::FilesAndPrinter, 128 + SIGTERM,
         -1, Stall::ListIntoLog},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Family &family = *c.family;
        FamilyDemo copy(family);
        const DemoCopy &demo = copy.demo;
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
            input = power_on(family) + std::string(kGrab) + "write grab \"keep.fb\"\n";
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
        if (r.status != c.or_status) {
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
        }
        EXPECT_FALSE(has(r.out, "never")) << r.out;
        if (c.end == End::SizeLimit) {
            EXPECT_TRUE(has(r.out, "next statement\n")) << r.out;
        }
        EXPECT_FALSE(has(r.err, "Cannot end the session in order")) << r.err;
        if (c.end != End::BrokenPipe) {
            EXPECT_TRUE(has(r.out, "on 1\n")) << r.out;
        }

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

        EXPECT_TRUE(switched_off(demo, family));
        if (family.pifoc) {
            EXPECT_TRUE(information_file_written(demo));
            EXPECT_FALSE(has(r.out, "cannot create")) << r.out;
        }
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// The road of a closed terminal window: a program on the terminal writes its results to a channel
// file and the printer with the instrument on, then waits; the terminal is closed (the hang-up sends
// SIGHUP). Everything written is kept, the instrument is switched off (the PIFOC's information file
// written), nothing is left behind, and the console ends by SIGHUP.
TEST(SessionEnds, AClosedTerminalKeepsWhatTheProgramWroteAndSwitchesTheInstrumentOff)
{
    for (const Family *family : {&kDunlin, &kPifoc, &kHvt}) {
        SCOPED_TRACE(family->name);
        FamilyDemo copy(*family);
        const DemoCopy &demo = copy.demo;
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        console_harness::PtySession s({}, options);
        ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
        s.send(power_on(*family));
        ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
        s.send("10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @f; \"result line \"; i\n"
               "40 next i\n50 printer is \"printer.txt\"\n60 print \"printed\"\n70 printer is \"\"\n"
               "80 print \"all open\"\n90 printer is \"printer.txt\"\n100 print \"printed again\"\n"
               "110 wait 1000000\nrun\n");
        ASSERT_TRUE(s.wait_running("all open\n", "", demo.timeout_ms)) << s.output();
        s.hang_up();
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + SIGHUP);
        expect_kept_and_switched_off(demo, *family, "printed again\n");
    }
}

namespace {

// The HVT demo whose board stops answering from the power-off's first command on (a board that hangs,
// a pulled cable): its power-off waits out every time-out, far past the end's bound. (Or, given
// another fault for those commands, one that answers them late.)
struct SilentBoardDemo {
    static constexpr const char *kScenario = "scenarios/hvt.toml";
    static constexpr const char *kPowerOn = "reset 1 \"hvt.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n";
    static constexpr const char *kPztOff = "\\x03\\x02\\x00\\x02";   // the board's frame switching the PZT off

    // The number of the power-off's first command among those the board receives: a session that only
    // powers on and ends shows it as the one before its PZT's switching off.
    static int power_off_first_command()
    {
        DemoCopy counting(kScenario, 10.0, "log_dir = \"logs\"\n");
        fs::create_directories(counting.path("scenarios/logs"));
        counting.run(kPowerOn);
        const std::string log = scratch::read_file(counting.path("scenarios/logs/COM3.log"));
        int line = 0, off = 0;
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find('\n', at);
            ++line;
            if (log.compare(at, end - at, kPztOff) == 0)
                off = line;
            at = end == std::string::npos ? log.size() : end + 1;
        }
        return off - 1;
    }

    // The board silent from the command numbered silent_from on, or with another fault there (its kind,
    // times and value, as the scenario's [[faults]] says them).
    explicit SilentBoardDemo(int silent_from, const std::string &fault = "kind = \"drop\"\ntimes = 0\n")
        : demo(kScenario, 1.0, "log_dir = \"logs\"\n",
               "\n[[faults]]\ndevice = \"COM3\"\nfrom = " + std::to_string(silent_from) + "\n" + fault),
          from(silent_from)
    {
        fs::create_directories(demo.path("scenarios/logs"));
    }

    // The console's options on this demo, its time-out the demo's.
    console_harness::RunOptions options() const
    {
        console_harness::RunOptions o = demo.options();
        o.timeout_ms = demo.timeout_ms;
        return o;
    }
    // A console on a terminal, at its first prompt: the instrument switched on.
    ::testing::AssertionResult switch_on(console_harness::PtySession &s) const
    {
        if (!s.expect("Tinkra> ", demo.timeout_ms))
            return ::testing::AssertionFailure() << "no prompt:\n" << s.output();
        s.send(kPowerOn);
        if (!s.expect("on 1\n", demo.timeout_ms))
            return ::testing::AssertionFailure() << "not on:\n" << s.output();
        return ::testing::AssertionSuccess();
    }

    // How many times the board was told to switch the PZT off, and the last command it received.
    size_t pzt_offs() const
    {
        // Whole lines: two switchings off in a row share the line end between them.
        std::istringstream lines(scratch::read_file(demo.path("scenarios/logs/COM3.log")));
        size_t n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line == kPztOff ? 1 : 0;
        return n;
    }
    std::string last_command() const
    {
        std::string log = scratch::read_file(demo.path("scenarios/logs/COM3.log"));
        if (!log.empty() && log.back() == '\n')
            log.pop_back();
        return log.substr(log.rfind('\n') + 1);
    }

    // The power-off's first command reached the board: the world's log, written as the process ended,
    // holds it.
    ::testing::AssertionResult reached() const
    {
        const std::string log = scratch::read_file(demo.path("scenarios/logs/COM3.log"));
        if (log.empty())
            return ::testing::AssertionFailure() << "no board log: the world's logs were not written";
        if (count(log, "\n") < size_t(from))
            return ::testing::AssertionFailure() << "the power-off never reached the board:\n" << log;
        return ::testing::AssertionSuccess();
    }

    DemoCopy demo;
    int from;
};

// What the end says when the power-off runs past the end's bound.
const char kPowerOffPastTheBound[] =
    "Cannot end the session in order: switching the instrument off did not finish within 10 s; ending now\n";

// What the user typed goes to a channel file and the printer (which takes the prints from then on),
// then the program waits.
const char kTyped[] = "10 assign @f to \"typed.txt\" \"w\"\n20 output @f; \"first line\"\n"
                      "30 output @f; \"second line\"\n40 print \"all open\"\n50 printer is \"printer.txt\"\n"
                      "60 print \"to the printer\"\n";

}  // namespace

// A board that falls silent just as the session ends: a kill or a closed terminal ends the session
// at its bound, since the power-off waits on the board; what the program wrote was written out before
// the power-off began (the files whole), the world's logs show the power-off reaching the board, the
// forced end still switches the PZT supply off beside that power-off (the instrument's last safe
// step), and nothing is left behind. Before, the files were left empty or cut and the logs unwritten;
// and the PZT's switching off, after the power-off's first exchange, was never sent. A board that
// answers the PZT-off only past the bound gets one power-off, the main thread's: the forced end runs
// none beside it.
TEST(SessionEnds, ABoardSilentAtThePowerOffLosesNoneOfWhatTheProgramWrote)
{
    const int from = SilentBoardDemo::power_off_first_command();
    ASSERT_GT(from, 0);
    const std::string end_of_bound = kPowerOffPastTheBound;
    // A kill: the board silent from the power-off's first command on, or answering the PZT-off (the
    // command after it) 12 s late and the rest in time.
    const struct {
        const char *name;
        int from;
        std::string fault;
        bool late;
    } kills[] = {
        {"SIGTERM", from, "kind = \"drop\"\ntimes = 0\n", false},
        {"SIGTERM, the PZT-off answered 12 s late", from + 1, "kind = \"late\"\nvalue = 12000\ntimes = 1\n", true},
    };
    for (const auto &kill : kills) {
        SCOPED_TRACE(kill.name);
        SilentBoardDemo silent(kill.from, kill.fault);
        console_harness::RunOptions options = silent.demo.options();
        options.timeout_ms = silent.demo.timeout_ms;
        const auto r = console_harness::run_piped(
            {}, std::string(SilentBoardDemo::kPowerOn) + kTyped + "70 x = execute(\"kill -TERM $PPID\")\n"
                    "80 wait 1000000\nrun\nprint \"never\"\n", options);
        ASSERT_FALSE(r.timed_out) << r.out;
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "on 1\n")) << r.out;
        EXPECT_FALSE(has(r.out, "never")) << r.out;
        EXPECT_TRUE(has(r.err, end_of_bound)) << r.err;
        EXPECT_EQ(scratch::read_file(silent.demo.path("typed.txt")), "first line\nsecond line\n");
        EXPECT_EQ(scratch::read_file(silent.demo.path("printer.txt")).substr(0, 15), "to the printer\n");
        EXPECT_TRUE(silent.reached());
        EXPECT_TRUE(switched_off(silent.demo, kHvt));
        if (kill.late) {
            // Nothing after the main thread's PZT-off: no second power-off began.
            const std::string log = scratch::read_file(silent.demo.path("scenarios/logs/COM3.log"));
            EXPECT_EQ(silent.pzt_offs(), 1u) << log;
            EXPECT_EQ(silent.last_command(), SilentBoardDemo::kPztOff) << log;
        }
        EXPECT_EQ(temporaries(silent.demo.dir.path()), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("a closed terminal");
        SilentBoardDemo silent(from);
        console_harness::PtySession s({}, silent.options());
        ASSERT_TRUE(silent.switch_on(s));
        s.send(std::string(kTyped) + "70 wait 1000000\nrun\n");
        ASSERT_TRUE(s.wait_running("all open\n", "", silent.demo.timeout_ms)) << s.output();
        s.hang_up();
        EXPECT_EQ(s.wait_exit(silent.demo.timeout_ms), 128 + SIGHUP);
        EXPECT_EQ(scratch::read_file(silent.demo.path("typed.txt")), "first line\nsecond line\n");
        EXPECT_EQ(scratch::read_file(silent.demo.path("printer.txt")).substr(0, 15), "to the printer\n");
        EXPECT_TRUE(silent.reached());
        EXPECT_TRUE(switched_off(silent.demo, kHvt));
        EXPECT_EQ(temporaries(silent.demo.dir.path()), std::vector<std::string>{});
    }
}

namespace {

// The process running `sleep seconds` (not ended), -1 when there is none.
pid_t sleeper_of(const std::string &seconds)
{
    const std::string cmdline = std::string("sleep") + '\0' + seconds + '\0';
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        if (proc_wait::proc_text(entry.path() / "cmdline") != cmdline)
            continue;
        const std::string stat = proc_wait::proc_text(entry.path() / "stat");
        const size_t name_end = stat.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z')
            return pid_t(std::atoi(entry.path().filename().c_str()));
    }
    return -1;
}

bool sleeps_for(const std::string &seconds)
{
    return sleeper_of(seconds) > 0;
}

// Ends each `sleep seconds` a row left, whatever became of the row.
void end_sleepers(const std::vector<std::string> &seconds)
{
    for (const std::string &s : seconds) {
        for (pid_t pid = sleeper_of(s); pid > 0; pid = sleeper_of(s)) {
            kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace

// A forced end ends the program the console waits for and everything below it, and nothing earlier
// programs left running: nine `!` commands each leave a program running on (`cmd &`, ignoring the
// hang-up the terminal sends as the console, its session's leader, ends), a tenth runs and ignores
// SIGTERM when a kill ends the session, and the power-off then waits on a board that no longer
// answers, past the end's bound. Only the tenth's processes are signalled.
TEST(SessionEnds, AForcedEndEndsTheRunningCommandAndNothingEarlierOnesLeft)
{
    const int from = SilentBoardDemo::power_off_first_command();
    ASSERT_GT(from, 0);
    SilentBoardDemo silent(from);
    const console_harness::RunOptions options = silent.options();
    console_harness::PtySession s({}, options);
    ASSERT_TRUE(silent.switch_on(s));
    // Seconds no other process's sleeper sleeps: this process's id, and a tenth for each.
    const std::string base = std::to_string(getpid()) + "8.";
    std::vector<std::string> earlier;
    for (int i = 1; i <= 9; ++i) {
        earlier.push_back(base + std::to_string(i));
        s.send("!(trap '' HUP; exec sleep " + earlier.back() + ") &\n");
        ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
    }
    const std::string tenth = base + "10";
    s.send("!trap '' TERM; echo tenth''ready; sleep " + tenth + "\n");
    ASSERT_TRUE(s.expect("tenthready\n", options.timeout_ms)) << s.output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    auto all_run = [&] {
        return sleeps_for(tenth) && std::all_of(earlier.begin(), earlier.end(), sleeps_for);
    };
    while (!all_run() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(all_run());
    ASSERT_TRUE(s.wait_running("", "", options.timeout_ms)) << s.output();
    s.send_signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(options.timeout_ms), 128 + SIGTERM) << s.output();
    EXPECT_TRUE(has(s.output(), kPowerOffPastTheBound)) << s.output();
    while (sleeps_for(tenth) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(sleeps_for(tenth)) << "the running command was left";
    for (const std::string &seconds : earlier)
        EXPECT_TRUE(sleeps_for(seconds)) << "what an earlier command left was signalled: sleep " << seconds;
    earlier.push_back(tenth);
    end_sleepers(earlier);
}

namespace {

// Where a program that writes without end is held when the kill comes: a channel on a FIFO whose
// reader opened it and never reads, or the console's own output, whose reader stopped reading.
enum class HeldOn { FifoChannel, OwnOutput };

// The board answering each command 6 s late from the power-off's first on: more than half the end's
// bound, so that a power-off begun only at that half cannot send its second command (the PZT's
// switching off) within the bound, while one begun as the end begins sends it.
const char kSlowBoard[] = "kind = \"late\"\nvalue = 6000\ntimes = 0\n";

// Waits, reading nothing, until the console's output is full, then kills it; *signalled (when given)
// is when the kill was sent.
::testing::AssertionResult kill_once_the_output_is_full(console_harness::HeldInputConsole &console, int timeout_ms,
                                                        std::chrono::steady_clock::time_point *signalled = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!console.output_full() && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 5);
    if (!console.output_full())
        return ::testing::AssertionFailure() << "the output never filled";
    if (signalled != nullptr)
        *signalled = std::chrono::steady_clock::now();
    console.send_signal(SIGTERM);
    return ::testing::AssertionSuccess();
}

// How long after `since` the board's log file grew past `size` bytes (-1: not within timeout_ms). A
// board that answers every command late shows each in its file at once, the first power-off command too.
long long ms_until_the_log_grows(const std::string &path, size_t size, std::chrono::steady_clock::time_point since,
                                 int timeout_ms)
{
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (scratch::read_file(path).size() > size)
            return std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count();
        if (now - since > std::chrono::milliseconds(timeout_ms))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Half the end's bound: when the end stops the held writes whatever they hold up.
constexpr long long kHalfTheEndsBoundMs = 5000;

// The board's log ends with the PZT's switching off: the power-off sent it, and nothing after it.
::testing::AssertionResult ends_with_the_pzt_off(const DemoCopy &demo)
{
    const std::string log = scratch::read_file(demo.path(kHvt.board_log));
    const std::string off = kHvt.pzt_off;
    if (log.size() < off.size() || log.compare(log.size() - off.size(), off.size(), off) != 0)
        return ::testing::AssertionFailure() << "the board's log ends otherwise:\n"
                                             << log.substr(log.size() > 200 ? log.size() - 200 : 0);
    return ::testing::AssertionSuccess();
}

}  // namespace

// A program writes without end, with the HVT instrument on, into a reader that does not take its
// bytes (a FIFO channel, or the console's own output), and a kill comes while it is held there; the
// board answers every command of the power-off 6 s late. The end, told by the session that the
// instrument is on, stops that write as it begins, so the power-off's first command reaches the board
// at once (well before half the bound) and the power-off itself sends the PZT's switching off within
// the bound; the power-off cannot finish within it, and the end says so. The program's results file is
// whole, the process ends by the kill and nothing is left behind. Before, the write held the power-off
// for half the bound and the PZT's switching off was never sent; with the end never told the instrument
// is on, the same hold came back, masked by the forced end's own switching off of the supplies.
TEST(SessionEnds, AWriteOnAStalledReaderHoldsNoPowerOffOfASlowBoard)
{
    const int from = SilentBoardDemo::power_off_first_command();
    ASSERT_GT(from, 0);
    for (const HeldOn held : {HeldOn::FifoChannel, HeldOn::OwnOutput}) {
        SCOPED_TRACE(held == HeldOn::FifoChannel ? "a FIFO channel" : "the console's own output");
        SilentBoardDemo slow(from, kSlowBoard);
        const DemoCopy &demo = slow.demo;
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        StalledReader reader(demo.path("c.fifo"));
        ASSERT_TRUE(reader.opened());
        const std::string program =
            std::string(SilentBoardDemo::kPowerOn) +
            "10 assign @r to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @r; \"result line \"; i\n"
            "40 next i\n" +
            (held == HeldOn::FifoChannel
                 ? "50 assign @f to \"c.fifo\" \"w\"\n60 print \"all open\"\n70 for k = 1 to 10000000\n"
                   "80 output @f; \"a line the reader leaves unread \"; k\n90 next k\n"
                 : "60 print \"all open\"\n70 for k = 1 to 10000000\n80 print \"more than the reader takes \"; k\n"
                   "90 next k\n") +
            "run\nprint \"never\"\n";
        int status = -1;
        std::string out, err;
        // The board's log when the kill comes, and how long after it the power-off's first command
        // reached the board.
        const std::string board_log = demo.path(kHvt.board_log);
        size_t board_log_size = 0;
        std::chrono::steady_clock::time_point signalled;
        long long first_off_ms = -1;
        if (held == HeldOn::FifoChannel) {
            console_harness::PipedSession s({}, options);
            s.send(program);
            ASSERT_TRUE(s.expect("all open\n", demo.timeout_ms)) << s.output() << s.errors();
            ASSERT_TRUE(s.wait_blocked_writing(demo.path("c.fifo"), demo.timeout_ms)) << s.output() << s.errors();
            board_log_size = scratch::read_file(board_log).size();
            signalled = std::chrono::steady_clock::now();
            s.send_signal(SIGTERM);
            first_off_ms = ms_until_the_log_grows(board_log, board_log_size, signalled, demo.timeout_ms);
            status = s.wait_exit(demo.timeout_ms);
            out = s.output();
            err = s.errors();
        } else {
            console_harness::HeldInputConsole console({}, options, demo.path("errors.txt"));
            console.send(program);
            ASSERT_TRUE(console.expect("all open\n", demo.timeout_ms)) << console.output();
            board_log_size = scratch::read_file(board_log).size();
            ASSERT_TRUE(kill_once_the_output_is_full(console, demo.timeout_ms, &signalled));
            first_off_ms = ms_until_the_log_grows(board_log, board_log_size, signalled, demo.timeout_ms);
            status = console.wait_exit(demo.timeout_ms);
            out = console.output();
            err = scratch::read_file(demo.path("errors.txt"));
        }
        EXPECT_EQ(status, 128 + SIGTERM) << out << err;
        EXPECT_TRUE(has(out, "on 1\n")) << out;
        EXPECT_FALSE(has(out, "never")) << out;
        EXPECT_TRUE(has(err, kPowerOffPastTheBound)) << err;
        // The power-off itself sent the PZT's switching off, 6 s after its first command: that went
        // out well before half the bound. (A power-off held until then leaves the switching off to the
        // forced end, which the board answers too late for its 3 s.)
        EXPECT_FALSE(has(err, "switching the supplies off")) << err;
        // The end knew the instrument on and stopped the write as it began: the power-off's first
        // command reached the board well before half the bound, from which a held write would have
        // stopped anyway (the kill comes no earlier than this row's clock began).
        EXPECT_GE(first_off_ms, 0) << "the power-off never reached the board";
        EXPECT_LT(first_off_ms, kHalfTheEndsBoundMs) << "the power-off waited for the held write";
        EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
            << scratch::read_file(demo.path("results.txt")).size() << " bytes";
        EXPECT_TRUE(ends_with_the_pzt_off(demo));
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// The reader of the console's output leaves while the console waits for its next line on an input
// that stays open and never brings one: the prompt it writes after the last line meets the broken
// pipe, and the session ends in order then, within the bound, not at a next line that never comes.
TEST(SessionEnds, APromptIntoABrokenPipeEndsTheSessionThoughNoLineComes)
{
    FamilyDemo copy(kDunlin);
    const DemoCopy &demo = copy.demo;
    console_harness::HeldInputConsole console({"-p"}, demo.options(), demo.path("errors.txt"));
    console.send(power_on(kDunlin));
    ASSERT_TRUE(console.expect("on 1\nTinkra> ", demo.timeout_ms)) << console.output();
    console.stop_reading();
    console.send("x = 1\n");   // says nothing: only the prompt after it writes
    EXPECT_EQ(console.wait_exit(demo.timeout_ms), 128 + SIGPIPE);
    EXPECT_FALSE(has(scratch::read_file(demo.path("errors.txt")), "Cannot end the session in order"))
        << scratch::read_file(demo.path("errors.txt"));
    EXPECT_TRUE(switched_off(demo, kDunlin));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

// Two streams whose readers do not read at the end: a channel FIFO filled to its pipe's capacity with
// more in its buffer, and a printer FIFO the same. A kill ends the session in order: the first
// write-out waits until the end stops it at half its bound, the second is stopped at once, and the
// instrument is switched off well within the bound.
TEST(SessionEnds, TwoStalledStreamsAtTheEndAreStoppedWithinTheBound)
{
    FamilyDemo copy(kDunlin);
    const DemoCopy &demo = copy.demo;
    StalledReader channel(demo.path("c.fifo")), printer(demo.path("p.fifo"));
    ASSERT_TRUE(channel.opened() && printer.opened());
    // More than a pipe takes, less than it and a stream's buffer: the writes go on, and what the
    // buffer holds waits for the end.
    const std::string line(63, 'x');
    const int lines = channel.capacity() / 64 + 2;
    const std::string fill = "for i = 1 to " + std::to_string(lines) + "\n";
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    const auto r = console_harness::run_piped(
        {}, power_on(kDunlin) + "10 assign @f to \"c.fifo\" \"w\"\n20 " + fill + "30 output @f; \"" + line +
                "\"\n40 next i\n50 print \"all open\"\n60 printer is \"p.fifo\"\n70 " + fill + "80 print \"" +
                line + "\"\n90 next i\n100 x = execute(\"kill -TERM $PPID\")\n110 wait 1000000\nrun\n"
                "print \"never\"\n",
        options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "all open\n")) << r.out;
    EXPECT_TRUE(channel.full() && printer.full());
    EXPECT_FALSE(has(r.out, "never")) << r.out;
    EXPECT_FALSE(has(r.err, "Cannot end the session in order")) << r.err;
    EXPECT_TRUE(switched_off(demo, kDunlin));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

// A console started with SIGHUP ignored (`trap '' HUP` in the script that starts it) whose terminal
// is closed while a program writes its results and waits: once the program is done, the terminal
// gives nothing but the end of input, and the session ends as at the end of input on a pipe (status
// 1), the files kept and the instrument switched off (the PIFOC's information file written); before,
// it read and prompted for ever.
TEST(SessionEnds, AHungUpTerminalWithTheHangUpIgnoredEndsTheSessionInOrder)
{
    for (const Family *family : {&kDunlin, &kPifoc}) {
        SCOPED_TRACE(family->name);
        FamilyDemo copy(*family);
        const DemoCopy &demo = copy.demo;
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        options.exe = "/bin/sh";
        console_harness::PtySession s({"-c", "trap '' HUP; exec \"$0\"", testpaths::tinkra_exe()}, options);
        ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
        s.send(power_on(*family));
        ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
        s.send("10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @f; \"result line \"; i\n"
               "40 next i\n50 print \"all open\"\n60 printer is \"printer.txt\"\n70 print \"printed\"\n"
               "80 wait 20\nrun\n");
        ASSERT_TRUE(s.wait_running("all open\n", "", demo.timeout_ms)) << s.output();
        s.hang_up();
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 1);
        expect_kept_and_switched_off(demo, *family, "printed\n");
    }
}

namespace {

// The console's own output (its standard error too) into a pipe whose reader stays but stops reading,
// as a pager the user does not scroll or a stalled `tee`; a kill comes while a program prints. The
// instrument is switched off and the process ends by the kill, never waiting on that reader, with
// nothing left behind. in_order: the write the console is held in is stopped as the end begins, the
// instrument being on (at half the bound were it off), so the end runs in order (no overrun) and the
// program's results file is whole.
void stalled_output_then_a_kill(bool in_order)
{
    FamilyDemo copy(kDunlin);
    const DemoCopy &demo = copy.demo;
    console_harness::HeldInputConsole console({}, demo.options(), console_harness::HeldInputConsole::kErrorsToOutput);
    console.send(power_on(kDunlin) +
                 "10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 1000\n30 output @f; \"result line \"; i\n"
                 "40 next i\n50 print \"all open\"\n60 for j = 1 to 10000000\n70 print \"tick \"; j\n80 next j\nrun\n");
    ASSERT_TRUE(console.expect("all open\n", demo.timeout_ms)) << console.output();
    ASSERT_TRUE(kill_once_the_output_is_full(console, demo.timeout_ms));
    EXPECT_EQ(console.wait_exit(demo.timeout_ms), 128 + SIGTERM);
    EXPECT_TRUE(switched_off(demo, kDunlin));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    if (in_order) {
        EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(1000))
            << scratch::read_file(demo.path("results.txt")).size() << " bytes";
    }
}

}  // namespace

// Should the bound run out with the main thread held in that write, the forced end switches the
// instrument off before it ends the process, and says so on the stalled standard error without
// waiting on it; before, the message held the process for ever and the instrument stayed on.
TEST(SessionEnds, TheConsolesOwnOutputStalledStillEndsWithTheInstrumentOff)
{
    stalled_output_then_a_kill(false);
}

// The console's own output is a held write that the end stops (and drops, since it takes nothing): the
// end runs in order and what the program wrote is kept whole.
TEST(SessionEnds, TheConsolesOwnOutputStalledEndsInOrder)
{
    stalled_output_then_a_kill(true);
}

namespace {

// The lines of a board's log after the last switching on of its PZT supply that switch it off: one
// power-off gives as many as the family's power-off sends.
size_t switched_off_after_the_last_on(const DemoCopy &demo, const Family &f)
{
    const std::string log = scratch::read_file(demo.path(f.board_log));
    const size_t on = log.rfind(f.pzt_on);
    if (on == std::string::npos)
        return 0;
    return count(log.substr(on + 1), std::string(f.pzt_off).substr(1));
}

}  // namespace

// An end signal sent from elsewhere (a kill from another terminal, a closed window, Ctrl-\ typed
// there) while the console waits at its prompt on a terminal, a file channel open with two lines
// written: the end is never taken for two Ctrl-Cs (new prompts and a wait for a typed line until the
// bound ran out, the channel's lines lost). Every run ends in order: the lines kept, the instrument
// switched off, nothing left behind, no further prompt. Repeated, since the end and the prompt's wake
// race each other.
TEST(SessionEnds, AnEndSignalAtTheIdlePromptIsNeverTakenForCtrlC)
{
    const int kSignals[] = {SIGTERM, SIGQUIT, SIGHUP};
    constexpr int kRuns = 24;
    for (int run = 0; run < kRuns; ++run) {
        const int signo = kSignals[run % 3];
        SCOPED_TRACE("run " + std::to_string(run + 1) + ", " + strsignal(signo));
        FamilyDemo copy(kDunlin);
        const DemoCopy &demo = copy.demo;
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        console_harness::PtySession s({}, options);
        ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
        s.send(power_on(kDunlin) + "assign @f to \"typed.txt\" \"w\"\noutput @f; \"first line\"\n"
               "output @f; \"second line\"\nprint \"all \"; \"typed\"\n");
        ASSERT_TRUE(s.expect("all typed\n", demo.timeout_ms)) << s.output();
        ASSERT_TRUE(s.expect("Tinkra> ", demo.timeout_ms)) << s.output();
        ASSERT_TRUE(s.wait_running("", console_harness::PtySession::kOnTerminal, demo.timeout_ms)) << s.output();
        s.send_signal(signo);
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + signo) << s.output();
        EXPECT_FALSE(has(s.unread(), "Tinkra> ")) << s.output();
        EXPECT_FALSE(has(s.output(), "Cannot end the session in order")) << s.output();
        EXPECT_EQ(scratch::read_file(demo.path("typed.txt")), "first line\nsecond line\n");
        EXPECT_TRUE(switched_off(demo, kDunlin));
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
        if (HasFailure())
            break;   // one failed run tells it all
    }
}

namespace {

// The HVT board answering the power-off's first command late (3 s of its time), past its usual answer
// time, where an exchange that hears a break gives up on it; "" when that command cannot be found.
std::string hvt_late_at_the_power_off()
{
    const int from = SilentBoardDemo::power_off_first_command();
    if (from <= 0)
        return "";
    return "\n[[faults]]\ndevice = \"COM3\"\nkind = \"late\"\nvalue = 3000\nfrom = " + std::to_string(from) +
           "\ntimes = 1\n";
}

// The console with a statement that never stops (tests/sim/fakes/end_seams.cpp): `dim stuck(555, 55)`
// never returns and looks at no break.
const char kNeverStops[] = "dim stuck(555, 55)";

console_harness::RunOptions with_end_seams(const DemoCopy &demo)
{
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    options.exe = testpaths::binary_dir() + "/tinkra_end_seams";
    return options;
}

// How many lines switching the PZT supply off one power-off of the family leaves in its board's log:
// a session that only powers on and quits.
size_t one_power_off(const Family &f)
{
    FamilyDemo copy(f);
    copy.demo.run(power_on(f));
    return switched_off_after_the_last_on(copy.demo, f);
}

}  // namespace

// A kill at the idle prompt with the HVT board answering the power-off's first command past the end's
// bound: the forced end's supplies step takes the board's line from that power-off's exchange, which
// is abandoned, and switches the PZT off once. A board that answers within the supplies' own 3 s (its
// late answer, then the switching off's) lets the step finish; one that answers only after them still
// has the switching off on its line, unread when the world stopped, and the end comes at the bound and
// those 3 s. Before, the power-off's exchange kept reading the line past its time-out: its drain took
// the board's answers and the supplies step did not finish though the board had answered.
TEST(SessionEnds, AForcedEndTakesTheLineFromAPowerOffWaitingThereAndSwitchesThePztOffOnce)
{
    const int from = SilentBoardDemo::power_off_first_command();
    ASSERT_GT(from, 0);
    const struct {
        const char *name;
        int late_ms;
        bool answered;   // within the supplies' 3 s
    } rows[] = {{"11 s late", 11000, true},
                // Well past the bound and the 3 s: an answer at 13 s came within them when the forced end
                // started late on a loaded machine.
                {"16 s late", 16000, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SilentBoardDemo slow(from, "kind = \"late\"\nvalue = " + std::to_string(row.late_ms) + "\ntimes = 1\n");
        const DemoCopy &demo = slow.demo;
        console_harness::PtySession s({}, slow.options());
        ASSERT_TRUE(slow.switch_on(s));
        ASSERT_TRUE(s.expect("Tinkra> ", demo.timeout_ms)) << s.output();
        ASSERT_TRUE(s.wait_running("", console_harness::PtySession::kOnTerminal, demo.timeout_ms)) << s.output();
        s.send_signal(SIGTERM);
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + SIGTERM) << s.output();
        const std::string out = s.output();
        EXPECT_TRUE(has(out, kPowerOffPastTheBound)) << out;
        EXPECT_EQ(has(out, "Cannot end the session in order: switching the supplies off did not finish within 3 s\n"),
                  !row.answered)
            << out;
        EXPECT_FALSE(has(out, "the last clean-up did not finish")) << out;
        const std::string log = scratch::read_file(demo.path(kHvt.board_log));
        EXPECT_EQ(switched_off_after_the_last_on(demo, kHvt), 1u) << log;
        const size_t unread = log.find("(unread when the world stopped)");
        EXPECT_EQ(unread == std::string::npos || unread > log.rfind(SilentBoardDemo::kPztOff), row.answered) << log;
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

namespace {

// Where the files a never-stopping statement leaves open stand.
struct NeverStopsCase {
    const char *name;
    const Family *family;
    // Before the files are opened, a channel opened, written and closed and one closed by a failed write
    // (a file-size limit), and the printer a FIFO whose reader holds a full pipe, more in its buffer.
    bool left_behind;
};

// What the never-stopping program of a left_behind row writes to the channel that fails: more than
// the file-size limit lets it grow to.
const char kFailing[] = "1 assign @c to \"closed.txt\" \"w\"\n2 output @c; \"closed line\"\n3 assign @c to \"\"\n"
                        "4 on error goto 9\n5 assign @g to \"failed.txt\" \"w\"\n6 for i = 1 to 30000\n"
                        "7 output @g; \"result line \"; i\n8 next i\n9 print \"failed \"; errn\n";

}  // namespace

// A statement that never stops (one that never looks at the break) when a kill comes: the bound runs
// out and the forced end, which needs nothing of the stuck main thread, writes out every file the
// console keeps open (the channel file, the log file, the printer), switches the instrument off once,
// whole ("Instrument off at", said on standard error), and writes the PIFOC's information file (the
// end's own temporary is allowed); nothing is left behind and the process ends by the kill. The HVT
// board answers the power-off's first command late, past its usual answer time: the forced end's
// power-off waits for it, since the fatal break the end counted cuts none of its exchanges short.
// Before, the files' buffers were lost: only what the end's write-out step would have named was
// written out, and the main thread never reached it. The files the session closed before (by their
// close, or by a write that failed) are no longer the forced end's (the seams' console says so should
// it touch one: tests/sim/fakes/end_seams.cpp), and a printer whose reader does not read is written
// out as far as its pipe takes at once: the process still ends by the kill.
TEST(SessionEnds, AStatementThatNeverStopsStillKeepsEveryFileAndSwitchesTheInstrumentOffOnce)
{
    const std::string late_at_power_off = hvt_late_at_the_power_off();
    ASSERT_FALSE(late_at_power_off.empty());
    const NeverStopsCase cases[] = {
        {"Dunlin", &kDunlin, false},
        {"PIFOC", &kPifoc, false},
        {"HVT", &kHvt, false},
        {"Dunlin: files closed before, the printer on a stalled FIFO", &kDunlin, true},
    };
    for (const NeverStopsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Family &family = *c.family;
        const size_t once = one_power_off(family);
        ASSERT_GT(once, 0u);
        FamilyDemo copy(family, &family == &kHvt ? late_at_power_off : "");
        const DemoCopy &demo = copy.demo;
        console_harness::RunOptions options = with_end_seams(demo);
        std::optional<StalledReader> printer;
        std::string printer_lines, program;
        if (c.left_behind) {
            options.file_size_limit = kSizeLimit;
            printer.emplace(demo.path("p.fifo"));
            ASSERT_TRUE(printer->opened());
            // More than its pipe takes, less than the pipe and the stream's buffer: the prints go on.
            const std::string line(63, 'x');
            for (int i = 0; i < printer->capacity() / 64 + 2; ++i)
                printer_lines += line + "\n";
            program = std::string(kFailing) + "70 printer is \"p.fifo\"\n71 for k = 1 to " +
                      std::to_string(printer->capacity() / 64 + 2) + "\n72 print \"" + line + "\"\n73 next k\n";
        } else {
            program = "70 printer is \"printer.txt\"\n";
        }
        console_harness::PtySession s({}, options);
        ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
        s.send(power_on(family));
        ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
        s.send(program + "10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @f; \"result line \"; i\n"
               "40 next i\n50 logfile is \"log.txt\"\n60 print \"logged\"; \" first\"\n80 print \"printed\"\n90 " +
               std::string(kNeverStops) + "\nrun\n");
        ASSERT_TRUE(s.wait_running("logged first\n", "", demo.timeout_ms)) << s.output();
        s.send_signal(SIGTERM);
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + SIGTERM) << s.output();
        const std::string forced =
            "Cannot end the session in order: stopping the running statement did not finish within 10 s; ending now\n";
        ASSERT_TRUE(has(s.output(), forced)) << s.output();
        EXPECT_TRUE(has(s.output().substr(s.output().find(forced)), "Instrument off at ")) << s.output();
        EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
            << scratch::read_file(demo.path("results.txt")).size() << " bytes";
        EXPECT_EQ(scratch::read_file(demo.path("log.txt")), "logged first\n");
        if (c.left_behind) {
            EXPECT_TRUE(has(s.output(), "failed 106\n")) << s.output();   // the failed write, its error handled
            EXPECT_EQ(scratch::read_file(demo.path("closed.txt")), "closed line\n");
            EXPECT_TRUE(scratch::read_file(demo.path("failed.txt")) == result_lines(30000).substr(0, size_t(kSizeLimit)))
                << scratch::read_file(demo.path("failed.txt")).size() << " bytes";
            // What the printer's pipe holds is what was printed, from its start.
            std::string got(size_t(printer->capacity()), '\0');
            const int fd = open(demo.path("p.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const ssize_t n = fd >= 0 ? read(fd, got.data(), got.size()) : -1;
            if (fd >= 0)
                close(fd);
            got.resize(n > 0 ? size_t(n) : 0);
            EXPECT_TRUE(!got.empty() && printer_lines.compare(0, got.size(), got) == 0) << got.size() << " bytes";
            EXPECT_FALSE(has(s.output(), "a stream the console had closed")) << s.output();
            EXPECT_FALSE(has(s.output(), "AddressSanitizer")) << s.output();
        } else {
            EXPECT_EQ(scratch::read_file(demo.path("printer.txt")), "printed\n");
        }
        EXPECT_TRUE(switched_off(demo, family));
        EXPECT_EQ(switched_off_after_the_last_on(demo, family), once);
        if (family.pifoc) {
            EXPECT_TRUE(information_file_written(demo));
        }
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// A closed terminal while a statement that never stops runs with live video on (the PIFOC demo, its
// camera noisy enough that no picture compresses small): the forced end ends the process past the
// bound while the live display writes a picture beside the user's files. The picture's part is a FIFO
// whose reader is the test, so that its writing is held half-way until the forced end's clean-up has
// begun (the world's folder gone), and then goes on as the test reads. The clean-up has the display
// stop that picture and begin none more: no part of a picture is left in the working folder, the
// instrument is switched off and nothing else is left behind. Before, the process ended in the middle
// of the picture and left tinkra_live.png.part (as a forced end did now and then, on a plain file).
TEST(SessionEnds, AForcedEndByAClosedTerminalLeavesNoPartOfTheLivePicture)
{
    FamilyDemo copy(kPifoc);
    DemoCopy &demo = copy.demo;
    demo.replace("noise = 0.12", "noise = 40.0");
    const std::string picture = demo.path("tinkra_live.png"), part = picture + ".part";
    ASSERT_EQ(mkfifo(part.c_str(), 0600), 0);
    const int fifo = open(part.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const console_harness::RunOptions options = with_end_seams(demo);
    console_harness::PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
    s.send(power_on(kPifoc) + "10 print \"all \"; \"open\"\n20 " + kNeverStops + "\nrun\n");
    ASSERT_TRUE(s.wait_running("all open\n", "", demo.timeout_ms)) << s.output();
    pollfd writing{fifo, POLLIN, 0};
    ASSERT_EQ(poll(&writing, 1, demo.timeout_ms), 1) << "live video's first picture was never begun";
    const std::string world = fs::path(demo.line_of(s.pid(), "x")).parent_path().string();
    ASSERT_TRUE(fs::is_directory(world)) << world;

    s.hang_up();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(demo.timeout_ms);
    while (fs::exists(world) && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 5);
    EXPECT_FALSE(fs::exists(world));
    for (;;) {
        char buf[65536];
        const ssize_t got = read(fifo, buf, sizeof buf);
        if (got == 0)
            break;   // its writer let it go, or the process has gone
        pollfd more{fifo, POLLIN, 0};
        if (got < 0 && poll(&more, 1, demo.timeout_ms) != 1)
            break;
    }
    close(fifo);
    EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + SIGHUP);
    struct stat st {};
    EXPECT_NE(lstat(part.c_str(), &st), 0) << "the part of the picture is left";
    EXPECT_TRUE(lstat(picture.c_str(), &st) != 0 || S_ISREG(st.st_mode)) << "the part was put in place";
    EXPECT_TRUE(switched_off(demo, kPifoc));
    EXPECT_TRUE(information_file_written(demo));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

namespace {

// Where the stream whose reader stalls is: a file channel, the printer, the log file.
enum class StalledStream { Channel, Printer, Log };

// How the session's lines come: piped, piped with prompts (option p), or typed on a terminal. With
// prompts the log's prompt waits for the line typed after it (the `quit`).
enum class Input { Piped, PipedPrompted, Terminal };

struct StalledReaderCase {
    const char *name;
    StalledStream stream;
    bool by_kill;        // the end comes by SIGTERM at the prompt, else by `quit`
    int log_room = 32;   // the log's: the bytes left in its reader's pipe when the session ends
    Input input = Input::Piped;
    bool ctrl_c_at_prompt = false;   // on the terminal, a Ctrl-C at the prompt before the `quit`
};

// Everything the FIFO at path still gives, read by a reader of its own (its pipe is the one the stalled
// reader holds: what one reads the other no longer sees): until its last writer has gone, or, when
// its writer has gone already, what its pipe holds.
std::string read_until_writers_gone(const std::string &path, bool writer_there)
{
    std::string got;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return got;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (writer_there && poll(&p, 1, -1) < 0 && errno != EINTR)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, size_t(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    close(fd);
    return got;
}

// What the program writes into the stream, and the program: the stream's pipe is filled so that its
// reader holds a full pipe when the session ends (a channel or the printer also keeps the rest in
// its buffer; the log, flushed at every line, has less room left than the power-off says).
struct StalledProgram {
    std::string program;
    std::string written;
};

StalledProgram stalled_program(StalledStream stream, int capacity, int log_room)
{
    StalledProgram p;
    const std::string line = std::string(63, 'x') + "\n";
    std::string opening;
    std::string write;
    int lines = capacity / 64 + 2;
    std::string last_line;
    switch (stream) {
    case StalledStream::Channel:
        opening = "assign @f to \"s.fifo\" \"w\"";
        write = "output @f; ";
        break;
    case StalledStream::Printer:
        opening = "printer is \"s.fifo\"";
        write = "print ";
        break;
    case StalledStream::Log: {
        opening = "logfile is \"s.fifo\"";
        write = "print ";
        // log_room bytes left once "all open" is in: 32 is more than `quit` takes and less than a line
        // of the power-off; 3 and 0 are less than `quit` takes.
        const int fill = capacity - log_room - int(sizeof "all open\n" - 1);
        lines = fill / 64;
        last_line = std::string(size_t(fill % 64 - 1), 'y') + "\n";
        break;
    }
    }
    p.program = "10 print \"all open\"\n20 " + opening + "\n30 for i = 1 to " + std::to_string(lines) + "\n40 " + write +
                "\"" + line.substr(0, 63) + "\"\n50 next i\n";
    for (int i = 0; i < lines; ++i)
        p.written += line;
    if (!last_line.empty()) {
        p.program += "60 " + write + "\"" + last_line.substr(0, last_line.size() - 1) + "\"\n70 print \"all open\"\n";
        p.written += last_line + "all open\n";
    }
    return p;
}

}  // namespace

namespace {

// The console's standard error: its own stream when piped, the terminal's output otherwise.
const std::string &errors_of(const console_harness::PipedSession &s)
{
    return s.errors();
}

const std::string &errors_of(const console_harness::PtySession &s)
{
    return s.output();
}

template <typename Session>
void stalled_reader_case(const StalledReaderCase &c, Session &s, FamilyDemo &copy, StalledReader &reader)
{
    const DemoCopy &demo = copy.demo;
    const StalledProgram p = stalled_program(c.stream, reader.capacity(), c.log_room);
    const bool prompted = c.input != Input::Piped;
    s.send(power_on(kPifoc) + p.program + "run\n");
    ASSERT_TRUE(s.expect("all open\n", demo.timeout_ms)) << s.output() << errors_of(s);
    // At its prompt: the log's prompt, had it gone in before the line, would wait on the reader.
    ASSERT_TRUE(s.wait_reading_input(demo.timeout_ms)) << s.output() << errors_of(s);
    ASSERT_TRUE(reader.full());
    if constexpr (std::is_same_v<Session, console_harness::PtySession>) {
        if (c.ctrl_c_at_prompt) {
            // A new prompt on a new line, and its line end into the log as the prompt goes there.
            ASSERT_TRUE(s.expect("Tinkra> ", demo.timeout_ms)) << s.output();
            s.send_ctrl_c();
            ASSERT_TRUE(s.expect("Tinkra> ", demo.timeout_ms)) << s.output();
            ASSERT_TRUE(s.wait_reading_input(demo.timeout_ms)) << s.output();
        }
    }
    if (c.by_kill)
        s.send_signal(SIGTERM);
    else
        s.send("quit\n");
    ASSERT_TRUE(s.wait_blocked_writing(demo.path("s.fifo"), demo.timeout_ms)) << s.output() << errors_of(s);
    // Off already, though the reader has taken nothing since.
    EXPECT_TRUE(information_file_written(demo));
    if (c.stream != StalledStream::Printer) {
        EXPECT_TRUE(has(s.output(), "Instrument off at ")) << s.output();
    }
    // At `quit` the reader reads again now; at a kill only once the process has gone.
    std::string got;
    std::thread reading;
    if (!c.by_kill)
        reading = std::thread([&] { got = read_until_writers_gone(demo.path("s.fifo"), true); });
    const int status = s.wait_exit(demo.timeout_ms);
    if (reading.joinable())
        reading.join();
    else
        got = read_until_writers_gone(demo.path("s.fifo"), false);
    EXPECT_EQ(status, c.by_kill ? 128 + SIGTERM : 1) << s.output() << errors_of(s);
    EXPECT_FALSE(has(errors_of(s), "Cannot end the session in order")) << errors_of(s);
    if (c.by_kill) {
        // The reader never read again: the pipe holds what it held (and what of the prompt had room),
        // the rest was stopped.
        EXPECT_TRUE(got.size() >= size_t(reader.capacity() - 256) && got.substr(0, p.written.size()) ==
                                                                           p.written.substr(0, got.size()))
            << got.size() << " bytes";
        if (got.size() > p.written.size()) {
            EXPECT_TRUE(prompted && c.stream == StalledStream::Log) << got.substr(p.written.size());
            EXPECT_EQ(got.substr(p.written.size()), std::string("Tinkra> ").substr(0, got.size() - p.written.size()));
        }
        EXPECT_TRUE(has(s.output(), "stopped as the session ends\n")) << s.output();
    } else if (c.stream == StalledStream::Channel) {
        EXPECT_TRUE(got == p.written) << got.size() << " bytes of " << p.written.size();
    } else {
        // Then what the power-off said, after what the program wrote (and, in the log, the echo of
        // the `quit` typed before it, with its prompt).
        EXPECT_TRUE(got.substr(0, p.written.size()) == p.written) << got.size() << " bytes";
        EXPECT_TRUE(has(got.substr(p.written.size()), "Instrument off at ")) << got.substr(p.written.size());
        if (c.stream == StalledStream::Log) {
            const std::string echo =
                std::string(c.ctrl_c_at_prompt ? "Tinkra> \n" : "") + (prompted ? "Tinkra> quit\n" : "quit\n");
            EXPECT_EQ(got.substr(p.written.size(), echo.size()), echo) << got.substr(p.written.size());
        }
    }
    EXPECT_TRUE(switched_off(demo, kPifoc));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

}  // namespace

namespace {

void run_stalled_reader_cases(const std::vector<StalledReaderCase> &cases)
{
    for (const StalledReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        FamilyDemo copy(kPifoc);
        StalledReader reader(copy.demo.path("s.fifo"));
        ASSERT_TRUE(reader.opened());
        console_harness::RunOptions options = copy.demo.options();
        options.timeout_ms = copy.demo.timeout_ms;
        if (c.input == Input::Terminal) {
            console_harness::PtySession s({}, options);
            ASSERT_TRUE(s.started());
            stalled_reader_case(c, s, copy, reader);
        } else {
            console_harness::PipedSession s(c.input == Input::PipedPrompted ? std::vector<std::string>{"-p"}
                                                                              : std::vector<std::string>{},
                                            options);
            stalled_reader_case(c, s, copy, reader);
        }
    }
}

}  // namespace

// A file channel, the printer or the log file on a FIFO whose reader holds a full pipe and reads
// nothing more, then `quit` (or a kill at the prompt): the files' own writes wait on that reader, but
// the instrument is switched off before anything waits on it. Seen from outside: once the console
// waits on the FIFO, the power-off has run (its information file written, "Instrument off at" said on
// the console's output when the printer does not take it). Then at `quit` the reader reads again and
// gets every byte; at a kill it never does, and the end stops that write at half its bound and ends in
// order. Before, the power-off waited on the reader: at `quit` until it read, at a kill until the end's
// stop at half the bound; and a log with less room left than `quit` takes held the power-off in the
// echo of that `quit`, which now reaches the log after the power-off, before what it said.
TEST(SessionEnds, AStreamOnAStalledReaderWaitsUntilTheInstrumentIsOff)
{
    run_stalled_reader_cases({
        {"channel, quit", StalledStream::Channel, false}, {"printer, quit", StalledStream::Printer, false},
        {"log, quit", StalledStream::Log, false},         {"channel, SIGTERM", StalledStream::Channel, true},
        {"printer, SIGTERM", StalledStream::Printer, true}, {"log, SIGTERM", StalledStream::Log, true},
        {"log without room, quit", StalledStream::Log, false, 0},
        {"log with 3 bytes of room, quit", StalledStream::Log, false, 3},
    });
}

// The same log on a terminal (and with prompts on piped input): the prompt before the `quit` goes into
// the log with it, after the power-off, and so does the line end a Ctrl-C at the prompt gives; with
// 32 bytes of room, with none and with 3 (less than the prompt takes). Before, the prompt's copy into
// a log with less room than the prompt waited on the reader before the `quit` was read at all, and
// the instrument stayed on until the reader read.
TEST(SessionEnds, ThePromptGoesIntoAStalledLogWithTheLineTypedAfterIt)
{
    run_stalled_reader_cases({
        {"terminal: log, quit", StalledStream::Log, false, 32, Input::Terminal},
        {"terminal: log without room, quit", StalledStream::Log, false, 0, Input::Terminal},
        {"terminal: log with 3 bytes of room, quit", StalledStream::Log, false, 3, Input::Terminal},
        {"terminal: log, SIGTERM", StalledStream::Log, true, 32, Input::Terminal},
        {"terminal: log without room, SIGTERM", StalledStream::Log, true, 0, Input::Terminal},
        {"terminal: log without room, Ctrl-C at the prompt, quit", StalledStream::Log, false, 0, Input::Terminal,
         true},
        {"prompted: log without room, quit", StalledStream::Log, false, 0, Input::PipedPrompted},
    });
}

// Which typed line is the `quit` that ends the session, seen where it matters: the log on a FIFO whose
// reader holds a full pipe with no room left. The line that ends the session is echoed there once the
// instrument is off (the console waits on the reader only after the power-off); any other line is
// echoed at once, where it was typed, before what it makes the console say, and the session goes on.
TEST(SessionEnds, TheLineThatEndsTheSessionIsEchoedIntoAStalledLogAfterThePowerOff)
{
    const struct {
        const char *line;
        bool ends;
    } rows[] = {
        {"quit\n", true},     {" QUIT \n", true},    {"exit\n", true},      {"quit x\n", false},
        {"quit:\n", false},   {"\tquit\n", false},   {"10 quit\n", false},  {"Quit\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string("[") + row.line + "]");
        FamilyDemo copy(kPifoc);
        const DemoCopy &demo = copy.demo;
        StalledReader reader(demo.path("s.fifo"));
        ASSERT_TRUE(reader.opened());
        const StalledProgram p = stalled_program(StalledStream::Log, reader.capacity(), 0);
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        console_harness::PipedSession s({}, options);
        s.send(power_on(kPifoc) + p.program + "run\n");
        ASSERT_TRUE(s.expect("all open\n", demo.timeout_ms)) << s.output() << s.errors();
        ASSERT_TRUE(s.wait_reading_input(demo.timeout_ms)) << s.output() << s.errors();
        ASSERT_TRUE(reader.full());
        s.send(row.line);
        ASSERT_TRUE(s.wait_blocked_writing(demo.path("s.fifo"), demo.timeout_ms)) << s.output() << s.errors();
        // Waiting on the reader: after the power-off only when the line ends the session.
        EXPECT_EQ(bool(information_file_written(demo)), row.ends);
        std::string got;
        std::thread reading([&] { got = read_until_writers_gone(demo.path("s.fifo"), true); });
        if (!row.ends)
            s.send("print \"went on\"\nquit\n");
        const int status = s.wait_exit(demo.timeout_ms);
        if (status < 0)
            s.send_signal(SIGKILL);   // the session did not end: its reader must not wait for ever
        reading.join();
        EXPECT_EQ(status, 1) << s.output() << s.errors();
        ASSERT_TRUE(got.substr(0, p.written.size()) == p.written) << got.size() << " bytes";
        const std::string after = got.substr(p.written.size());
        EXPECT_EQ(after.substr(0, std::strlen(row.line)), row.line) << after;
        const size_t off = after.find("Instrument off at ");
        EXPECT_NE(off, std::string::npos) << after;
        if (!row.ends) {
            // Echoed where it was typed, not kept for the end with the `quit` that ends the session.
            const size_t went_on = after.find("went on\n");
            ASSERT_TRUE(went_on != std::string::npos && went_on < off) << after;
            EXPECT_FALSE(has(after.substr(went_on, off - went_on), row.line)) << after;
            EXPECT_TRUE(has(after.substr(went_on, off - went_on), "quit\n")) << after;
        }
        EXPECT_TRUE(switched_off(demo, kPifoc));
    }
}

// Two Ctrl-Cs typed just as the end writes out the files (tests/sim/fakes/end_seams.cpp gives them at
// the flush of the channel's file): they stop nothing that must go on, and the fatal break they count
// is taken back before the power-off, whose exchanges run whole ("Instrument off at"): the HVT board's
// late answer to the power-off's first command is waited for.
TEST(SessionEnds, TwoCtrlCsAsTheEndWritesOutTheFilesLeaveThePowerOffWhole)
{
    const std::string late_at_power_off = hvt_late_at_the_power_off();
    ASSERT_FALSE(late_at_power_off.empty());
    for (const Family *family : {&kPifoc, &kHvt}) {
        for (const bool by_kill : {false, true}) {
            SCOPED_TRACE(std::string(family->name) + (by_kill ? ", SIGTERM" : ", quit"));
            FamilyDemo copy(*family, family == &kHvt ? late_at_power_off : "");
            const DemoCopy &demo = copy.demo;
            console_harness::RunOptions options = with_end_seams(demo);
            options.env.push_back({"TINKRA_CTRL_C_AT_FLUSH", demo.path("typed.txt")});
            const std::string end = by_kill ? "30 x = execute(\"kill -TERM $PPID\")\n40 wait 1000000\n" : "";
            const auto r = console_harness::run_piped(
                {}, power_on(*family) + "10 assign @f to \"typed.txt\" \"w\"\n20 output @f; \"first line\"\n" +
                        "25 output @f; \"second line\"\n" + end + "run\nquit\nprint \"never\"\n",
                options);
            ASSERT_FALSE(r.timed_out) << r.out;
            EXPECT_EQ(r.status, by_kill ? 128 + SIGTERM : 1) << r.out << r.err;
            EXPECT_FALSE(has(r.out, "never")) << r.out;
            EXPECT_FALSE(has(r.err, "Cannot end the session in order")) << r.err;
            EXPECT_TRUE(has(r.out, "Instrument off at ")) << r.out << r.err;
            EXPECT_EQ(scratch::read_file(demo.path("typed.txt")), "first line\nsecond line\n");
            EXPECT_TRUE(switched_off(demo, *family));
            if (family->pifoc) {
                EXPECT_TRUE(information_file_written(demo));
            }
            EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
        }
    }
}

namespace {

// Where the Ctrl-Cs begin: at `quit` typed, at a kill, or at the very start (once the console's start
// has begun, before its world is made) until the session waits at its prompt, then on through `quit`.
enum class CtrlCsFrom { Quit, Kill, TheStart };

struct CtrlCsCase {
    const char *name;
    const Family *family;
    CtrlCsFrom from;
    bool late_board;   // the HVT board answers the power-off's first command late
    int status;        // as the README says: 1 after `quit`, 128 + the signal after a signal's end
};

// Whether the process runs the console's own program (it is past its exec) and catches the signal.
bool console_catches(pid_t pid, int signo)
{
    std::error_code ec;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (fs::read_symlink(proc + "/exe", ec) != fs::canonical(testpaths::tinkra_exe(), ec))
        return false;
    const std::string status = scratch::read_file(proc + "/status");
    const size_t at = status.find("\nSigCgt:");
    return at != std::string::npos &&
           ((std::stoull(status.substr(at + 9, status.find('\n', at + 1) - at - 9), nullptr, 16) >> (signo - 1)) & 1) != 0;
}

}  // namespace

// Ctrl-C pressed again and again (every millisecond) while the session ends, until the process has
// gone: at `quit`, at a kill, and from the very start of the console (its world being made) through
// `quit`. Once the end has begun a Ctrl-C has nothing to stop: the process ends with the status the
// README gives, the files whole, the power-off's exchanges run whole (a board that answers late is
// waited for) and reach the board, the world is stopped and its folder removed. Before, the session's
// end put SIGINT's default back before the world was stopped: a Ctrl-C there ended the process with
// status 130 and left the world's folder; one during the power-off cut its exchange with a late board
// short; one at the start, before the session's handler stood, did the same as the end's.
TEST(SessionEnds, CtrlCsDuringTheEndChangeNothing)
{
    const std::string late_at_power_off = hvt_late_at_the_power_off();
    ASSERT_FALSE(late_at_power_off.empty());
    const CtrlCsCase cases[] = {
        {"quit", &kDunlin, CtrlCsFrom::Quit, false, 1},
        {"SIGTERM", &kDunlin, CtrlCsFrom::Kill, false, 128 + SIGTERM},
        {"PIFOC: quit", &kPifoc, CtrlCsFrom::Quit, false, 1},
        {"HVT late at the power-off: quit", &kHvt, CtrlCsFrom::Quit, true, 1},
        {"HVT late at the power-off: SIGTERM", &kHvt, CtrlCsFrom::Kill, true, 128 + SIGTERM},
        {"from the start", &kDunlin, CtrlCsFrom::TheStart, false, 1},
    };
    constexpr int kEveryMs = 1;
    for (const CtrlCsCase &c : cases) {
        SCOPED_TRACE(c.name);
        FamilyDemo copy(*c.family, c.late_board ? late_at_power_off : "");
        const DemoCopy &demo = copy.demo;
        console_harness::HeldInputConsole console({"-p"}, demo.options(), demo.path("errors.txt"));
        if (c.from == CtrlCsFrom::TheStart) {
            // From the moment the console's start has begun (it catches SIGTERM: the end's handling
            // stands before the world is made) until it waits at its prompt.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(demo.timeout_ms);
            while (!console_catches(console.pid(), SIGTERM) && std::chrono::steady_clock::now() < deadline)
                poll(nullptr, 0, 1);
            ASSERT_TRUE(console_catches(console.pid(), SIGTERM)) << console.output();
            EXPECT_TRUE(console.signal_until(SIGINT, kEveryMs, "Tinkra> ", demo.timeout_ms)) << console.output();
            console.send("quit\n");
            console.close_input();
        } else {
            console.send(power_on(*c.family) + "assign @f to \"typed.txt\" \"w\"\noutput @f; \"first line\"\n"
                         "output @f; \"second line\"\nprint \"all \"; \"open\"\n");
            ASSERT_TRUE(console.expect("all open\n", demo.timeout_ms)) << console.output();
            if (c.from == CtrlCsFrom::Quit) {
                console.send("quit\n");
                console.close_input();   // a Ctrl-C that comes before `quit` runs drops it: the input's end
            } else {
                console.send_signal(SIGTERM);
            }
        }
        ASSERT_TRUE(console.signal_until(SIGINT, kEveryMs, "", demo.timeout_ms)) << console.output();
        EXPECT_EQ(console.wait_exit(demo.timeout_ms), c.status) << console.output();
        const std::string errors = scratch::read_file(demo.path("errors.txt"));
        EXPECT_FALSE(has(errors, "Cannot end the session in order")) << errors;
        if (c.from != CtrlCsFrom::TheStart) {
            EXPECT_TRUE(has(console.output(), "Instrument off at ")) << console.output();
            EXPECT_FALSE(has(console.output(), "failed")) << console.output();
            EXPECT_EQ(scratch::read_file(demo.path("typed.txt")), "first line\nsecond line\n");
            EXPECT_TRUE(switched_off(demo, *c.family));
        } else {
            EXPECT_TRUE(fs::exists(demo.path(c.family->board_log))) << "the world was not stopped in order";
        }
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// The reader of the console's output and standard error goes away, and the world, stopping as the
// process ends by SIGPIPE, says on that standard error that a log passed the file-size limit: the
// message meets the reader gone, a failed write, and the world's folder is still removed. Before, the
// session's end put SIGPIPE's default back before the world stopped: the message ended the process
// with the folder left behind.
TEST(SessionEnds, AMessageOfTheWorldsStopToAReaderGoneLeavesNoFolder)
{
    FamilyDemo copy(kDunlin);
    const DemoCopy &demo = copy.demo;
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    constexpr long long kLimit = 8 * 1024;   // the board's log passes it; the session writes no file
    options.file_size_limit = kLimit;
    options.exe = "/bin/bash";
    const auto r = console_harness::run_piped(
        {"-c",
         "\"$0\" 2>&1 | { while read -r line; do [ \"$line\" = \"all open\" ] && break; done; }; "
         "exit ${PIPESTATUS[0]}",
         testpaths::tinkra_exe()},
        power_on(kDunlin) + "10 print \"all \"; \"open\"\n20 for j = 1 to 1000000\n30 print \"tick \"; j\n"
                            "40 wait 10\n50 next j\nrun\n",
        options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.out << r.err;
    EXPECT_EQ(fs::file_size(demo.path(kDunlin.board_log)), uintmax_t(kLimit)) << "the world had nothing to say";
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

// A channel opened on the console's own output (through a name for /dev/fd/1) while the printer's
// FIFO, whose reader stopped reading, holds more than its pipe takes: the open waits on nothing but
// what goes to the output, the program writes on and a kill ends the session in order (the printer's
// write-out stopped at half the bound): the files whole, the channel's lines on the output, the
// instrument switched off, nothing left behind. Before, the open wrote out every stream first,
// outside any hold, and hung on the printer's reader past every Ctrl-C and the end's bound.
TEST(SessionEnds, AChannelOnTheOutputBesideAStalledPrinterEndsInOrder)
{
    for (const Family *family : {&kDunlin, &kPifoc}) {
        SCOPED_TRACE(family->name);
        FamilyDemo copy(*family);
        const DemoCopy &demo = copy.demo;
        StalledReader printer(demo.path("p.fifo"));
        ASSERT_TRUE(printer.opened());
        // A name of the demo's own that leads where /dev/fd/1 leads.
        ASSERT_EQ(symlink("/proc/self/fd/1", demo.path("fd1").c_str()), 0);
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        const auto r = console_harness::run_piped(
            {}, power_on(*family) +
                    "10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @f; \"result line \"; i\n"
                    "40 next i\n50 printer is \"p.fifo\"\n60 for k = 1 to 100\n"
                    "70 print \"a line of the printer that the reader will never read, 50 bytes\"\n80 next k\n"
                    "90 assign @o to \"fd1\" \"w\"\n100 output @o; \"on the output\"\n110 output @o; \"all open\"\n"
                    "120 x = execute(\"kill -TERM $PPID\")\n130 wait 1000000\nrun\nprint \"never\"\n",
            options);
        ASSERT_FALSE(r.timed_out) << r.out;
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
        EXPECT_TRUE(has(r.out, "on 1\n")) << r.out;
        EXPECT_TRUE(has(r.out, "on the output\nall open\n")) << r.out;
        EXPECT_TRUE(printer.full());
        EXPECT_FALSE(has(r.out, "never")) << r.out;
        EXPECT_FALSE(has(r.err, "Cannot end the session in order")) << r.err;
        EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
            << scratch::read_file(demo.path("results.txt")).size() << " bytes";
        EXPECT_TRUE(switched_off(demo, *family));
        if (family->pifoc) {
            EXPECT_TRUE(information_file_written(demo));
        }
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// The console's output and its standard error are one pipe whose reader stops reading, under a
// file-size limit (a shell's `ulimit -f 16`) that the live display's picture and the world's logs
// pass: the world's "Simulator: cannot write ..." and libpng's "libpng error: Write Error" meet that
// pipe. A kill ends the session in order: the program's file whole, the process ended by the kill,
// the world's folder removed and no part of a picture left behind. Before, those messages waited on
// the reader: the end ran out its bound and left the world's folder and tinkra_live.png.part.
TEST(SessionEnds, TheWorldsMessagesIntoAStalledStandardErrorHoldNothing)
{
    FamilyDemo copy(kDunlin);
    const DemoCopy &demo = copy.demo;
    console_harness::RunOptions options = demo.options();
    options.file_size_limit = 16 * 1024;
    console_harness::HeldInputConsole console({}, options, console_harness::HeldInputConsole::kErrorsToOutput);
    console.send(power_on(kDunlin) + kGrab +
                 "10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to 100\n30 output @f; \"result line \"; i\n"
                 "40 next i\n50 print \"all open\"\n60 for j = 1 to 10000000\n70 print \"tick \"; j\n80 next j\nrun\n");
    // The world's messages share the pipe and may come between a print's text and its line end.
    ASSERT_TRUE(console.expect("all open", demo.timeout_ms)) << console.output();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(demo.timeout_ms);
    while (!console.output_full() && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 5);
    ASSERT_TRUE(console.output_full());
    console.send_signal(SIGTERM);
    EXPECT_EQ(console.wait_exit(demo.timeout_ms), 128 + SIGTERM);
    EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
        << scratch::read_file(demo.path("results.txt")).size() << " bytes";
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(demo.path("tinkra_live.png.part")));
}

namespace {

// Program lines from 60 on that fill the console's output, once the test has read all before, with
// as many lines of 128 bytes as the test sends for and one of 98; the program ends there. Each print
// is written as it comes, its text then its line end: the lines of 128 bytes fill the pipe's pages
// exactly, and the last line leaves less room than a line of 31 bytes or more takes.
std::string filling_lines()
{
    return "60 input n\n70 for k = 1 to n\n80 print \"" + std::string(127, 'x') + "\"\n90 next k\n95 print \"" +
           std::string(97, 'x') + "\"\n";
}

// Sends the filling program its count and waits until the output holds all it wrote: nothing of the
// output is read from then on.
::testing::AssertionResult fill_output(console_harness::HeldInputConsole &console, int timeout_ms)
{
    const int lines = console.output_room() / 128 - 1, filled = lines * 128 + 98;
    if (console.output_room() - filled > 30)
        return ::testing::AssertionFailure() << "a pipe of " << console.output_room() << " bytes";
    console.send(std::to_string(lines) + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (console.output_held() < filled && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 5);
    if (console.output_held() != filled)
        return ::testing::AssertionFailure() << console.output_held() << " bytes held of " << filled;
    return ::testing::AssertionSuccess();
}

}  // namespace

// A channel file that holds more than the disk lets it grow to (a shell's `ulimit -f`), its last
// kilobyte still in the channel when a kill comes, and the console's own output a pipe whose reader
// stopped reading with less room left in it than a line: the end's write-out of the files fails with
// "File too large", and saying so waits on the output's reader. The instrument is switched off first
// (the PIFOC's information file written while the output is still full), and the failure is said
// after, once the reader reads again. Before, the message waited on the reader ahead of the power-off,
// until the end stopped it at half its bound: the power-off came late and the failure was never said.
TEST(SessionEnds, AFileThatFailsAsTheEndWritesItOutIsSaidOnceTheInstrumentIsOff)
{
    FamilyDemo copy(kPifoc);
    const DemoCopy &demo = copy.demo;
    console_harness::RunOptions options = demo.options();
    // The lines fill 97 blocks of 4096 bytes and a kilobyte more; the disk takes 10 bytes past the blocks.
    constexpr int kCount = 22747;
    constexpr long long kLimit = 4096 * 97 + 10;
    options.file_size_limit = kLimit;
    console_harness::HeldInputConsole console({}, options, demo.path("errors.txt"));
    // The channel is left open as the program ends; the console waits for a line that never comes.
    console.send(power_on(kPifoc) + "10 assign @f to \"results.txt\" \"w\"\n20 for i = 1 to " + std::to_string(kCount) +
                 "\n30 output @f; \"result line \"; i\n40 next i\n50 print \"all open\"\n" + filling_lines() + "run\n");
    ASSERT_TRUE(console.expect("all open\n", demo.timeout_ms)) << console.output();
    EXPECT_FALSE(has(console.output(), "File too large")) << console.output();
    ASSERT_TRUE(fill_output(console, demo.timeout_ms));
    console.send_signal(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(demo.timeout_ms);
    while (!information_file_written(demo) && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 5);
    EXPECT_TRUE(information_file_written(demo));
    EXPECT_EQ(console.wait_exit(demo.timeout_ms, true), 128 + SIGTERM);
    EXPECT_TRUE(has(console.output(), "Cannot write to File ID 'f': File too large\n"))
        << console.output().substr(console.output().size() > 1000 ? console.output().size() - 1000 : 0);
    EXPECT_FALSE(has(scratch::read_file(demo.path("errors.txt")), "Cannot end the session in order"));
    EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(kCount).substr(0, size_t(kLimit)))
        << scratch::read_file(demo.path("results.txt")).size() << " bytes";
    EXPECT_TRUE(switched_off(demo, kPifoc));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

// The Dunlin board's shut-down says its failures on standard output: a board whose PZT register
// refuses every write from the power-off on, and the console's output a pipe whose reader stopped
// reading with less room left in it than the line, at a kill. The power-off goes to its end (the
// board closed, the session ended by the kill within its bound) and the line is said once the reader
// reads again. Before, the line was written around the console's writes and waited on the reader
// inside the power-off, past the end's bound.
TEST(SessionEnds, TheBoardsOwnShutDownLinesWaitForNothingOfTheReader)
{
    // The PZT register's tenth access is the power-off's first.
    FamilyDemo copy(kDunlin, "\n[[faults]]\ndevice = \"RTIO0\"\nkind = \"code\"\naddress = 1\nfrom = 10\ntimes = 0\n"
                             "value = 5\n");
    const DemoCopy &demo = copy.demo;
    console_harness::RunOptions options = demo.options();
    console_harness::HeldInputConsole console({}, options, demo.path("errors.txt"));
    console.send(power_on(kDunlin) + "10 assign @f to \"typed.txt\" \"w\"\n20 output @f; \"first line\"\n"
                 "50 print \"all open\"\n" + filling_lines() + "run\n");
    ASSERT_TRUE(console.expect("all open\n", demo.timeout_ms)) << console.output();
    EXPECT_FALSE(has(console.output(), "dunlinHwDone")) << console.output();
    ASSERT_TRUE(fill_output(console, demo.timeout_ms));
    console.send_signal(SIGTERM);
    EXPECT_EQ(console.wait_exit(demo.timeout_ms, true), 128 + SIGTERM);
    EXPECT_TRUE(has(console.output(), "dunlinHwDone: dunlinPztPower(0) failed\n"))
        << console.output().substr(console.output().size() > 1000 ? console.output().size() - 1000 : 0);
    EXPECT_FALSE(has(scratch::read_file(demo.path("errors.txt")), "Cannot end the session in order"))
        << scratch::read_file(demo.path("errors.txt"));
    EXPECT_EQ(scratch::read_file(demo.path("typed.txt")), "first line\n");
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}

namespace {

// What a terminal's program writes to its channel file before its long work: the file that an end in
// order keeps whole.
const char kResults[] = "1 assign @r to \"results.txt\" \"w\"\n2 for i = 1 to 100\n3 output @r; \"result line \"; i\n"
                        "4 next i\n";

}  // namespace

// A kill while a statement whose work grows with its data runs (a product of two 2000 x 2000 matrices,
// an inverse, a determinant, a whole matrix written out): the statement stops between two steps of its
// work at the end's fatal break, and the end runs in order, within its bound: the channel file whole, the
// instrument switched off, nothing left behind. Before, the end waited for the statement, past its
// bound, and the forced end came.
TEST(SessionEnds, ALongStatementStopsAtAKillAndTheSessionEndsInOrder)
{
    for (const long_statements::Row &row : long_statements::kRows) {
        SCOPED_TRACE(row.name);
        FamilyDemo copy(kDunlin);
        const DemoCopy &demo = copy.demo;
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        console_harness::PtySession s({}, options);
        ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
        s.send(power_on(kDunlin));
        ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
        s.send(kResults + long_statements::program(row) + "run\n");
        ASSERT_TRUE(s.wait_computing(long_statements::kMarker, demo.timeout_ms)) << s.output();
        s.send_signal(SIGTERM);
        EXPECT_EQ(s.wait_exit(demo.timeout_ms), 128 + SIGTERM) << s.output();
        EXPECT_TRUE(has(s.output(), "Error executing line 100\n")) << s.output();
        EXPECT_FALSE(has(s.output(), long_statements::kAfter)) << s.output();
        EXPECT_FALSE(has(s.output(), "Cannot end the session in order")) << s.output();
        EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
            << scratch::read_file(demo.path("results.txt")).size() << " bytes";
        EXPECT_TRUE(switched_off(demo, kDunlin));
        EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
    }
}

// A program whose on error handler starts the work again (`on error goto` back into its loop) with its
// results written: the first Ctrl-C is error 300, which the handler takes; the second stops the program,
// and `quit` then ends the session in order: the channel file whole, the instrument switched off, nothing
// left behind. Before, every Ctrl-C was caught and the program could not be stopped short of a kill.
TEST(SessionEnds, AResumingHandlerStopsAtTheSecondCtrlCAndQuitEndsInOrder)
{
    FamilyDemo copy(kDunlin);
    const DemoCopy &demo = copy.demo;
    console_harness::RunOptions options = demo.options();
    options.timeout_ms = demo.timeout_ms;
    console_harness::PtySession s({}, options);
    ASSERT_TRUE(s.expect("Tinkra> ", options.timeout_ms)) << s.output();
    s.send(power_on(kDunlin));
    ASSERT_TRUE(s.expect("on 1\n", demo.timeout_ms)) << s.output();
    s.send(std::string(kResults) + "10 on error goto 100\n20 print \"all \"; \"open\"\n30 k = k + 1\n40 goto 30\n"
           "100 print \"caught \"; errn\n110 goto 30\nrun\n");
    ASSERT_TRUE(s.wait_computing("all open\n", demo.timeout_ms)) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("caught 300\n", demo.timeout_ms)) << s.output();
    s.send_ctrl_c();
    ASSERT_TRUE(s.expect("Processing aborted.\n", demo.timeout_ms)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", demo.timeout_ms)) << s.output();
    s.send("quit\n");
    EXPECT_EQ(s.wait_exit(demo.timeout_ms), 1) << s.output();
    EXPECT_FALSE(has(s.output(), "Cannot end the session in order")) << s.output();
    EXPECT_TRUE(scratch::read_file(demo.path("results.txt")) == result_lines(100))
        << scratch::read_file(demo.path("results.txt")).size() << " bytes";
    EXPECT_TRUE(switched_off(demo, kDunlin));
    EXPECT_EQ(temporaries(demo.dir.path()), std::vector<std::string>{});
}
