// Writes that fail (a file-size limit, as a full disk) on a file channel, the printer and the log
// file are reported as run-time errors the first time they show, at a write or at the close. The
// files are the test's own, in its own folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <optional>

#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/leaving_reader.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const std::string kFull = "File too large";

// The console in a folder of its own, where no file may grow past one byte, started as a shell's
// `ulimit -f` starts it: SIGXFSZ at its default (the console ignores it itself, and the write fails).
console_harness::RunResult run_full_disk(const std::vector<std::string> &args, const std::string &input)
{
    scratch::Dir dir;
    console_harness::RunOptions options;
    options.cwd = dir.path();
    options.file_size_limit = 1;
    options.exe = "/usr/bin/env";
    std::vector<std::string> all = {"--default-signal=XFSZ", testpaths::tinkra_exe()};
    all.insert(all.end(), args.begin(), args.end());
    return console_harness::run_piped(all, input, options);
}

}  // namespace

TEST(WriteFailures, FileChannelReportsAtTheClose)
{
    // Three numbers stay in the stream's buffer until the channel is closed.
    auto r = run_full_disk({}, "assign @f to \"full.txt\" \"w\"\noutput @f; 1,2,3\nassign @f to \"\"\n"
                           "print \"after\"\n");
    EXPECT_EQ(r.out, "Error:\nCannot write to File ID 'f': " + kFull + "\nafter\n");
}

TEST(WriteFailures, FileChannelReportsAtTheFirstFailedWriteOfARun)
{
    auto r = run_full_disk({}, "10 assign @f to \"full.txt\" \"w\"\n20 for i = 1 to 10000\n30 output @f; i\n"
                           "40 next i\n50 print \"end\"\nrun\n");
    EXPECT_EQ(r.out, "Error executing line 30\n   30\toutput @f ; i\nCannot write to File ID 'f': " + kFull + "\n");
}

TEST(WriteFailures, ChannelLeftOpenReportsWhenTheSessionEnds)
{
    auto r = run_full_disk({}, "assign @g to \"full.txt\" \"w\"\noutput @g; 1\n");
    EXPECT_EQ(r.out, "Error:\nCannot write to File ID 'g': " + kFull + "\n");
    EXPECT_EQ(r.status, 1);

    // A run starts with the variables cleared: the channel of the last run is closed then.
    auto rerun = run_full_disk({}, "10 assign @g to \"full.txt\" \"w\"\n20 output @g; 1\nrun\nprint \"between\"\n"
                               "run\n");
    EXPECT_EQ(rerun.out, "between\nError:\nCannot write to File ID 'g': " + kFull + "\nError:\n"
                         "Cannot write to File ID 'g': " + kFull + "\n");
}

TEST(WriteFailures, PrinterReportsAtItsClose)
{
    auto closed = run_full_disk({}, "printer is \"full.txt\"\nprint 5\nprinter is \"\"\nprint 6\n");
    EXPECT_EQ(closed.out, "Error:\nCannot write to the printer: " + kFull + "\n6\n");

    // scratch closes the printer outside any statement.
    auto scratched = run_full_disk({}, "printer is \"full.txt\"\nprint 5\nscratch\nprint 6\n");
    EXPECT_EQ(scratched.out, "Error:\nCannot write to the printer: " + kFull + "\n6\n");
}

TEST(WriteFailures, LogFileReportsAtTheFirstEcho)
{
    // The typed line is echoed into the log before its statement runs; the print finds the failure.
    auto printed = run_full_disk({}, "logfile is \"full.txt\"\nprint 7\nprint 8\n");
    EXPECT_EQ(printed.out, "7\nError:\nCannot write to the logfile: " + kFull + "\n8\n");

    // Without a statement the failure is reported when the line is done.
    auto listed = run_full_disk({}, "10 print 1\nlogfile is \"full.txt\"\nlist\nlist\n");
    EXPECT_EQ(listed.out, "   10\tprint 1\nError:\nCannot write to the logfile: " + kFull + "\n   10\tprint 1\n");
}

// A printer or log file that is a FIFO whose reader takes 100 bytes and leaves, under a program that
// prints 20,000 lines: the write fails with the reason, the printer or log is closed, and the session
// goes on (never ended by SIGPIPE, the program in it kept).
TEST(WriteFailures, APrinterOrLogWhoseReaderLeavesIsClosedAndTheSessionGoesOn)
{
    for (const char *what : {"printer", "logfile"}) {
        SCOPED_TRACE(what);
        scratch::Dir dir;
        const std::string fifo = dir / "out.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        leaving_reader::Reader reader(fifo);
        ASSERT_TRUE(reader.opened());
        reader.start();
        console_harness::RunOptions options;
        options.cwd = dir.path();
        auto r = console_harness::run_piped(
            {}, std::string(what) + " is \"out.fifo\"\n10 for i = 1 to 20000\n20 print i\n30 next i\nrun\n"
                "print \"alive\"\nlist 10\n",
            options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << "ended by the reader's leaving";
        EXPECT_TRUE(has(r.out, std::string("Cannot write to the ") + what + ": Broken pipe\n")) << r.out;
        EXPECT_TRUE(has(r.out, "alive\n   10\tfor i = 1 to 20000\n")) << r.out;
        EXPECT_EQ(reader.taken(), 100u);
    }
}

namespace {

// The console's own output read by a filter that stops reading (`tinkra | head`): the console ends as
// a filter does, by SIGPIPE, rather than running on with nobody reading what it says.
// The same where what meets the gone reader is not a print but the session's messages (errors typed
// one after another), its prompts, or the library's messages (a loop of `write grab`, whose only
// output is "Writing fb_mat file ...").
// The console's input stays open until the reader has left, and one more line follows then: however
// late a busy machine runs the reader, the console meets the pipe it left, never the end of its input
// first (the prompts of 5000 lines fit in the pipe).
TEST(WriteFailures, TheSessionWhoseOwnOutputsReaderLeavesEndsByTheBrokenPipe)
{
    std::string errors, prompts;
    for (int i = 0; i < 5000; ++i) {
        errors += "x = 1/0\n";
        prompts += "x = 1\n";
    }
    const struct {
        const char *name;
        std::vector<std::string> options;   // the console's option letters
        std::string input;
        bool demo = false;                  // on the simulated instrument
        // The reader: takes the first byte and leaves, or (here) reads up to the line "looping",
        // then leaves, so that only what the loop writes meets the pipe it left.
        const char *reader = "head -c 1 > first.txt";
    } cases[] = {{"prints", {}, "10 for i = 1 to 1000000\n20 print i\n30 next i\nrun\nprint \"never\"\n"},
                 {"error messages", {}, errors},
                 {"prompts", {"-p"}, prompts},
                 {"library messages", {},
                  "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n"
                  "print \"looping\"\n10 write grab \"g.fb\"\n20 goto 10\nrun\nprint \"never\"\n",
                  true, "{ while read -r line; do [ \"$line\" = looping ] && break; done; printf x > first.txt; }"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DemoCopy> demo;
        if (c.demo)
            demo.emplace();
        scratch::Dir own;
        const scratch::Dir &dir = c.demo ? demo->dir : own;
        console_harness::RunOptions options = c.demo ? demo->options() : console_harness::RunOptions{};
        options.cwd = dir.path();
        options.exe = "/bin/bash";
        // The reader has left once its end of the pipe is closed (the shell around it holds it too); it
        // says so by opening left.fifo, which the input's feeder waits for.
        ASSERT_EQ(mkfifo((dir / "left.fifo").c_str(), 0600), 0);
        std::vector<std::string> args = {"-c",
                                         "{ cat; read -r _ < left.fifo; echo 'x = 1'; } | \"$0\" \"$@\" | { " +
                                             std::string(c.reader) + "; exec <&-; : > left.fifo; }; exit ${PIPESTATUS[1]}",
                                         testpaths::tinkra_exe()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = console_harness::run_piped(args, c.input, options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
        EXPECT_EQ(scratch::read_file(dir / "first.txt").size(), 1u);
    }
}

}  // namespace
