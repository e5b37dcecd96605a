// Files the console reads by name that are no files: a FIFO with nobody at its other end, or a link
// to a device that never ends (/dev/zero, only ever read), in the place of a file a statement reads
// through a library's own reader (the acquisition manager's INI file, given to the INI parser) or
// through a plain stream (the syntax help file). Each is refused at once, naming the file, and the
// next statement runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/demo_copy.h"
#include "support/lonely_fifo.h"
#include "support/text_find.h"

TEST(UnreadableFiles, AFifoOrADeviceInAFilesPlaceIsRefusedAtOnceNamingIt)
{
    const std::string kNoFile = "\": it is no regular file (a FIFO or a device is never read)\n";
    const struct {
        const char *reader;
        std::string file;      // in the demo copy's folder (its configuration and install folder)
        std::string input;     // the statements that read it
        std::string before;    // what the session says, the file's path between before and after
        std::string after;
    } cases[] = {
        {"the INI parser", "ZuVov.ini", "reset 1 \"dunlin.cal\"\n", "Not reading \"", kNoFile},
        {"the syntax help", "TinkraSyntax.txt", "help more\n", "Help file ", " not available\n"},
    };
    for (const auto &c : cases) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(c.reader) + (fifo ? ", a FIFO" : ", a link to /dev/zero"));
            DemoCopy demo;
            const std::string path = demo.path(c.file);
            std::filesystem::remove(path);
            if (fifo)
                ASSERT_TRUE(lonely_fifo::make(path));
            else
                ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
            const auto r = demo.run_result(c.input + "print \"alive\"\n");
            EXPECT_FALSE(r.timed_out) << "hung on " << c.file;
            EXPECT_TRUE(has(r.out, c.before + path + c.after)) << r.out;
            EXPECT_TRUE(r.out.size() >= 6 && r.out.compare(r.out.size() - 6, 6, "alive\n") == 0) << r.out;
            // Nothing was written to what stands there.
            EXPECT_EQ(std::filesystem::symlink_status(path).type(),
                      fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::symlink);
        }
    }
}
