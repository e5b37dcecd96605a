// The console's file writers (save, write data, write grab) under a file-size limit that stops the
// new file half-way: the file they were to replace is left byte for byte as it was, no temporary
// file stays beside it, and the session says the write failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kAcquire[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n";

// A 200-line program as its listing, about 10 KB: the form save writes and load reads.
std::string program_listing()
{
    std::string text;
    for (int line = 10; line <= 2000; line += 10) {
        char row[64];
        std::snprintf(row, sizeof row, "%5d\tprint \"line %04d of the program that is saved\"\n", line, line);
        text += row;
    }
    return text;
}

}  // namespace

TEST(ReplacedFiles, AWriteStoppedHalfWayLeavesTheOldFileWhole)
{
    const std::string listing = program_listing();
    ASSERT_GT(listing.size(), 2u * 4096u);
    const struct {
        const char *writer;
        std::string file;
        std::string old;       // what the file holds before
        std::string input;     // the console's input, ending with the write
        long long limit;       // bytes a file may grow to: less than the new file
        std::string reported;  // what the session says
    } cases[] = {
        {"save", "prog.bas", listing, "load \"prog.bas\"\nsave \"prog.bas\"\n", 4096,
         "Error: Cannot write file 'prog.bas': File too large\n"},
        {"write data", "road.dat", scratch::pattern(4300000), std::string(kAcquire) + "convert\nwrite data \"road.dat\"\n",
         512 * 1024, "Writing data file road.dat\nError:\nWexhaven: ERR_CANT_WRITE_FILE\n"},
        {"write grab", "frames.fb", scratch::pattern(1500000), std::string(kAcquire) + "write grab \"frames.fb\"\n",
         512 * 1024, "Writing fb_mat file frames.fb\nError:\nWexhaven: ERR_CANT_WRITE_FILE\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writer);
        DemoCopy demo;
        scratch::write_file(demo.path(c.file), c.old);
        console_harness::RunOptions options = demo.options();
        options.timeout_ms = demo.timeout_ms;
        options.file_size_limit = c.limit;
        const auto r = console_harness::run_piped({}, c.input + "print \"alive\"\n", options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(has(r.out, c.reported + "alive\n")) << r.out;
        EXPECT_TRUE(scratch::read_file(demo.path(c.file)) == c.old) << "the old file changed";
        for (const auto &entry : std::filesystem::directory_iterator(demo.dir.path()))
            EXPECT_FALSE(has(entry.path().filename().string(), ".new")) << entry.path();
    }
}
