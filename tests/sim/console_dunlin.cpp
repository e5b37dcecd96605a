// The Dunlin-board functions of the console on a simulated Dunlin instrument (WX_SIM): before
// power-on each one says the board is not initialised, ends in error 114, and leaves the world's
// board untouched.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/console_harness.h"
#include "support/dunlin_calls.h"
#include "support/paths.h"
#include "support/scratch.h"

TEST(ConsoleDunlin, BeforePowerOnEveryFunctionSaysTheSimulatedBoardIsNotInitialised)
{
    scratch::Dir dir;
    // The scenario names its log and configuration folders relatively; the scenario file and the
    // console's working directory both sit in this scratch folder, so the names resolve here
    // either way.
    pl_make_dir((dir / "logs").c_str());
    pl_make_dir((dir / "cfg").c_str());
    scratch::write_file(dir / "cfg/dunlin.cal", scratch::read_file(testpaths::source_dir() + "/demo/dunlin.cal"));
    scratch::write_file(dir / "world.toml", "time_scale = 20.0\nlog_dir = \"logs\"\n[instrument]\nfamily = \"Dunlin\"\n"
                                            "board = \"Dunlin\"\nconfig_dir = \"cfg\"\ncalibration = \"dunlin.cal\"\n");
    std::string input = "reset 0 \"dunlin.cal\"\n";
    // The / binds before the +, so the expected text holds the calibration file's full scratch
    // path.
    std::string expected = "Warning: Setting up without a frame grabber.\nReading system calibration file: \"" +
                           dir / "cfg/dunlin.cal" + "\"\n";
    // Input and expected output grow in step, because the whole output is compared as one string
    // and order counts.
    for (const dunlin_calls::Call &c : dunlin_calls::kCalls) {
        input += std::string(c.line) + "\n";
        expected += std::string(c.said) + "Error:\nWexhaven: ERR_HW_FAIL\n";
    }
    // The untrapped calls above show only the error's text; trapping one shows its number. The
    // failure at 20 jumps to 100, whereas a call that succeeded would end at 30 without printing
    // "error 114".
    input += "10 on error goto 100\n20 print dunlin_read_pzt()\n30 end\n100 print \"error \"; errn\nrun\n";
    expected += "dunlin_read_pzt: Dunlin board not initialised\nerror 114\n";
    console_harness::RunOptions o;
    o.cwd = dir.path();
    o.env = {{"WX_SIM", dir / "world.toml"}, {"WX_CONFIG_DIR", ""}, {"TMPDIR", dir.path()}};
    auto r = console_harness::run_piped({}, input, o);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 1);
    // An empty log shows an untouched board only if the file exists, so that is asserted first.
    ASSERT_TRUE(pl_is_regular_file((dir / "logs/RTIO0.log").c_str())) << "the world ran with its Dunlin board";
    EXPECT_EQ(scratch::read_file(dir / "logs/RTIO0.log"), "") << "nothing reached the board before power-on";
}
