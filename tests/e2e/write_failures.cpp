// Writes that fail (a full disk: /dev/full) on a file channel, the printer and the log file are
// reported as run-time errors the first time they show, at a write or at the close.
#include <gtest/gtest.h>

#include <string>

#include "support/console_harness.h"

using console_harness::run_piped;

namespace {

const std::string kFull = "No space left on device";

}  // namespace

TEST(WriteFailures, FileChannelReportsAtTheClose)
{
    // Three numbers stay in the stream's buffer until the channel is closed.
    auto r = run_piped({}, "assign @f to \"/dev/full\" \"w\"\noutput @f; 1,2,3\nassign @f to \"\"\n"
                           "print \"after\"\n");
    EXPECT_EQ(r.out, "Error:\nCannot write to File ID 'f': " + kFull + "\nafter\n");
}

TEST(WriteFailures, FileChannelReportsAtTheFirstFailedWriteOfARun)
{
    auto r = run_piped({}, "10 assign @f to \"/dev/full\" \"w\"\n20 for i = 1 to 10000\n30 output @f; i\n"
                           "40 next i\n50 print \"end\"\nrun\n");
    EXPECT_EQ(r.out, "Error executing line 30\n   30\toutput @f ; i\nCannot write to File ID 'f': " + kFull + "\n");
}

TEST(WriteFailures, ChannelLeftOpenReportsWhenTheSessionEnds)
{
    auto r = run_piped({}, "assign @g to \"/dev/full\" \"w\"\noutput @g; 1\n");
    EXPECT_EQ(r.out, "Error:\nCannot write to File ID 'g': " + kFull + "\n");
    EXPECT_EQ(r.status, 1);

    // A run starts with the variables cleared: the channel of the last run is closed then.
    auto rerun = run_piped({}, "10 assign @g to \"/dev/full\" \"w\"\n20 output @g; 1\nrun\nprint \"between\"\n"
                               "run\n");
    EXPECT_EQ(rerun.out, "between\nError:\nCannot write to File ID 'g': " + kFull + "\nError:\n"
                         "Cannot write to File ID 'g': " + kFull + "\n");
}

TEST(WriteFailures, PrinterReportsAtItsClose)
{
    auto closed = run_piped({}, "printer is \"/dev/full\"\nprint 5\nprinter is \"\"\nprint 6\n");
    EXPECT_EQ(closed.out, "Error:\nCannot write to the printer: " + kFull + "\n6\n");

    // scratch closes the printer outside any statement.
    auto scratched = run_piped({}, "printer is \"/dev/full\"\nprint 5\nscratch\nprint 6\n");
    EXPECT_EQ(scratched.out, "Error:\nCannot write to the printer: " + kFull + "\n6\n");
}

TEST(WriteFailures, LogFileReportsAtTheFirstEcho)
{
    // The typed line is echoed into the log before its statement runs; the print finds the failure.
    auto printed = run_piped({}, "logfile is \"/dev/full\"\nprint 7\nprint 8\n");
    EXPECT_EQ(printed.out, "7\nError:\nCannot write to the logfile: " + kFull + "\n8\n");

    // Without a statement the failure is reported when the line is done.
    auto listed = run_piped({}, "10 print 1\nlogfile is \"/dev/full\"\nlist\nlist\n");
    EXPECT_EQ(listed.out, "   10\tprint 1\nError:\nCannot write to the logfile: " + kFull + "\n   10\tprint 1\n");
}
