// The console on a scenario that works on a copy of its folder (demo/pifoc.toml): a FIFO in the folder
// reaches the instrument as a FIFO, and a console ended by SIGTERM or a closed terminal takes the copy
// away with it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/lonely_fifo.h"
#include "support/text_find.h"

namespace {

namespace fs = std::filesystem;

// The demo's PIFOC scenario as shipped: the world copies the folder at start (in the copy's TMPDIR).
struct CopiedPifoc : DemoCopy {
    CopiedPifoc() : DemoCopy("pifoc.toml", 10.0) { replace("config_copy = false", "config_copy = true"); }
};

// The worlds' folders in the temporary folder.
std::vector<std::string> world_folders(const std::string &temp_dir)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(temp_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tinkra_sim_", 0) == 0)
            found.push_back(name);
    }
    return found;
}

}  // namespace

// The world starts on a folder holding a FIFO in place of the PIFOC's information file, and the
// power-on refuses the FIFO at once (then starts the time on afresh).
TEST(ConsoleConfigCopy, AFifoForTheInformationFileIsRefusedByThePowerOnNotByTheWorld)
{
    CopiedPifoc demo;
    fs::remove(demo.path("ramps/pifoc.31415"));
    ASSERT_TRUE(lonely_fifo::make(demo.path("ramps/pifoc.31415")));
    auto r = demo.run_result("reset 1 \"pifoc.cal\"\nreset inst 1\nprint \"after\"; \" the power-on\"\n");
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_FALSE(has(r.err, "Simulator:")) << r.err;
    static const std::regex refused("Cannot open pifoc info file " + demo.dir.path() +
                                    "/tinkra_sim_[0-9]+_[A-Za-z0-9]+/config/ramps/pifoc\\.31415\n");
    EXPECT_TRUE(std::regex_search(r.out, refused)) << r.out;
    EXPECT_TRUE(has(r.out, "Instrument on at ")) << r.out;
    EXPECT_TRUE(has(r.out, "\nafter the power-on\n")) << r.out;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(demo.path("ramps/pifoc.31415"))));
}

// A console ended by the system (SIGTERM) or by its terminal closing (SIGHUP) removes the world's
// folder and the copy in it on its way out, at the prompt or inside a statement.
TEST(ConsoleConfigCopy, AConsoleEndedBySigtermOrAHangUpLeavesNoCopy)
{
    const struct {
        const char *name;
        const char *typed;    // what runs when the console is ended ("": the prompt)
        bool hang_up;
    } cases[] = {{"SIGTERM at the prompt", "", false},
                 {"SIGTERM during a wait", "print \"wait\"; \"ing\"\nwait 1000\n", false},
                 {"hang-up at the prompt", "", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CopiedPifoc demo;
        console_harness::PtySession s({}, demo.options());
        ASSERT_TRUE(s.expect("Tinkra> ", 60000)) << s.output();
        const std::vector<std::string> worlds = world_folders(demo.dir.path());
        ASSERT_EQ(worlds.size(), 1u);
        EXPECT_TRUE(fs::exists(demo.path(worlds[0] + "/config/pifoc.cal")));
        if (c.typed[0] != '\0') {
            s.send(c.typed);
            ASSERT_TRUE(s.expect("\nwaiting\n", 60000)) << s.output();
        }
        if (c.hang_up)
            s.hang_up();
        else
            s.send_signal(SIGTERM);
        const int status = s.wait_exit(60000);
        // Ended by the signal, as without the clean-up (a hang-up may end the session first: its read fails).
        if (c.hang_up)
            EXPECT_TRUE(status == 128 + SIGHUP || status == 1) << status;
        else
            EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_TRUE(world_folders(demo.dir.path()).empty()) << "status " << status;
    }
}
