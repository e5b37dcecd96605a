// The console on the simulated instrument: WX_SIM names the scenario, a bad one stops the start
// with its message and status 1, an empty one means real hardware, a good one gives the console
// its configuration folder and ports, and the world is taken down when the console ends.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"

using console_harness::run_piped;

namespace {

std::string demo_calibration()
{
    return scratch::read_file(testpaths::source_dir() + "/demo/dunlin.cal");
}

// A scenario folder with the demo calibration file in cfg/.
struct ScenarioFolder {
    scratch::Dir dir;
    std::string scenario;
    explicit ScenarioFolder(const std::string &extra = "")
    {
        pl_make_dir((dir / "cfg").c_str());
        scratch::write_file(dir / "cfg/dunlin.cal", demo_calibration());
        scenario = dir / "world.toml";
        scratch::write_file(scenario, "time_scale = 10.0\n[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\n"
                                      "config_dir = \"cfg\"\ncalibration = \"dunlin.cal\"\n" + extra);
    }
};

}  // namespace

TEST(Simulator, ABadScenarioStopsTheStart)
{
    scratch::Dir dir;
    std::string bad = dir / "bad.toml";
    scratch::write_file(bad, "[camera]\nbits = 99\n");
    console_harness::RunOptions options;
    options.env = {{"WX_SIM", bad}};
    auto r = run_piped({}, "!echo never\n", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Simulator: " + bad + ":2: 'bits' must be between 8 and 16\n");
    EXPECT_EQ(r.out, "");

    // A scenario that cannot be read is named by the whole path tried, a relative name (taken from the
    // console's working folder) too.
    for (const std::string &given : {dir / "missing.toml", std::string("scenarios/missing.toml")}) {
        SCOPED_TRACE(given);
        options.env = {{"WX_SIM", given}};
        options.cwd = dir.path();
        r = run_piped({}, "!echo never\n", options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Simulator: " + (given[0] == '/' ? given : dir / given) +
                             ":0: cannot read the scenario: No such file or directory\n");
    }
}

TEST(Simulator, AnEmptyValueMeansRealHardware)
{
    scratch::Env sim("WX_SIM", std::string());
    auto r = run_piped({}, "!echo \"[$WX_CONFIG_DIR]\"\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_EQ(r.err, "");
}

TEST(Simulator, AGoodScenarioGivesTheConsoleItsConfigurationAndPorts)
{
    ScenarioFolder folder("[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
    console_harness::RunOptions options;
    options.env = {{"WX_SIM", folder.scenario}, {"WX_CONFIG_DIR", ""}};
    auto r = run_piped({}, "reset 0 \"dunlin.cal\"\nprint si.instrBdType\nprint si.systemType\n"
                           "!echo \"$WX_CONFIG_DIR\"\n!echo \"$WX_PORT_COM3\"\n",
                       options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    std::string head = "Warning: Setting up without a frame grabber.\nReading system calibration file: \"" +
                       folder.dir / "cfg/dunlin.cal" + "\"\n5\n14\n" + folder.dir / "cfg" + "\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
    std::string port = r.out.substr(head.size());
    ASSERT_FALSE(port.empty());
    port.pop_back();
    EXPECT_NE(port.find("/COM3"), std::string::npos) << port;
    PlFileInfo info{};
    EXPECT_FALSE(pl_file_info(port.c_str(), info)) << "the world's lines are gone when the console has ended";
}

TEST(Simulator, TheUsersConfigurationFolderWins)
{
    ScenarioFolder folder;
    scratch::Dir mine;
    console_harness::RunOptions options;
    options.env = {{"WX_SIM", folder.scenario}, {"WX_CONFIG_DIR", mine.path()}};
    auto r = run_piped({}, "!echo \"$WX_CONFIG_DIR\"\n", options);
    EXPECT_EQ(r.out, mine.path() + "\n");
    EXPECT_EQ(r.status, 1);
}

// What the world cannot write is said once on the error stream, not lost: a live picture in a
// folder that does not exist, and a model's log whose file is taken by a folder.
TEST(Simulator, FilesTheWorldCannotWriteAreReported)
{
    DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
    pl_make_dir(demo.path("logs").c_str());
    pl_make_dir(demo.path("logs/RTIO0.log").c_str());
    console_harness::RunOptions options = demo.options();
    options.env.push_back({"WX_LIVE_PNG", demo.path("none/live.png")});
    auto r = run_piped({}, "reset 1 \"dunlin.cal\"\nfg_grab_live(1)\nwindow 100 50 200 150\n", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Simulator: cannot write " + demo.path("none/live.png") + ": No such file or directory\n"
                     "Simulator: cannot write " + demo.path("logs/RTIO0.log") + ": Is a directory\n");
    EXPECT_NE(scratch::read_file(demo.path("logs/ZuVov.log")).find("InitDeviceMgr(ZuVov.ini) -> 1"), std::string::npos)
        << "the other logs are written";
}
