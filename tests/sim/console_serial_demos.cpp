// The serial-board demos as a user starts them, the console as a process: each powers on with its ramps
// (no ramp file missing, no error) ending "Instrument on at ...", passes its power check, and powers off
// with "Instrument off at ..."; the BorelGP demo's motorised turret moves; on LMW the acquisition's
// ramp calibration refuses the monitor's 80-bucket sweep, which the gain control alone acquires and
// convert refuses, each saying why.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "platform/files.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct DemoCase {
    const char *name;    // scenario and calibration file
    const char *ramps;   // the ramp list's total, as power-on prints it
};

void PrintTo(const DemoCase &c, std::ostream *os)
{
    *os << c.name;
}

class SerialDemo : public ::testing::TestWithParam<DemoCase> {};

TEST_P(SerialDemo, PowersOnWithItsRampsPassesItsCheckAndPowersOff)
{
    const DemoCase &c = GetParam();
    DemoCopy demo(std::string("scenarios/") + c.name + ".toml", 10.0);
    std::string out = demo.run("reset 1 \"" + std::string(c.name) + ".cal\"\nreset inst 1\nprint \"on\", si.nRamps\n"
                               "reset inst ramp\nprint \"checked\"\nreset inst 0\nprint \"off\"\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_FALSE(has(out, "Ramp config error")) << out;
    EXPECT_FALSE(has(out, "No usable ramp data")) << out;
    EXPECT_TRUE(has(out, "Loaded ramp file \"p5c30.p")) << out;
    EXPECT_TRUE(has(out, std::string("    ") + c.ramps + " Total\n")) << out;
    // Power-on's last line is its time line; the power check prints nothing when it passes.
    EXPECT_TRUE(std::regex_search(out, std::regex("\nInstrument on at [0-9]+ [^\n]+\non +[0-9]+ *\nchecked\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nInstrument off at [0-9]+ [^\n]+\noff\n"))) << out;
}

// LMW keeps the monitor's two sweeps as its list in place of the ramp files; the others list their files
// (three on TRU, whose board plays no 7-bucket ramp at 30 Hz).
INSTANTIATE_TEST_SUITE_P(Demos, SerialDemo,
                         ::testing::Values(DemoCase{"vovegp", "4"}, DemoCase{"hvt", "4"}, DemoCase{"lmw", "4"},
                                           DemoCase{"wshvt", "4"}, DemoCase{"tru", "3"}),
                         [](const ::testing::TestParamInfo<DemoCase> &info) { return std::string(info.param.name); });

TEST(SerialDemoTurret, MoveturMovesTheBorelGpTurret)
{
    DemoCopy demo("scenarios/vovegp.toml", 10.0);
    std::string out = demo.run("reset 1 \"vovegp.cal\"\nreset inst 1\nprint si.turretConfig, si.turretPos\n"
                               "movetur(3)\nprint si.turretPos\nmovetur(6)\nprint si.turretPos\nreset inst 0\n");
    EXPECT_TRUE(has(out, "\n2             1\n3\nError:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n3\nInstrument off at "))
        << out;
}

// The calibration of the ramp gain knows the 5-, 7-, 8-, 11- and 13-bucket step algorithms only: the
// defaults (gain control and calibration on) refuse LMW's 80-bucket sweep, saying why; without the
// calibration the gain control grabs its frames and the sweep is acquired, which convert, knowing 5, 7,
// 11 and 13 frames only, refuses saying why.
TEST(SerialDemoSweep, LmwAcquiresItsSweepWithTheGainControlButNotTheCalibration)
{
    DemoCopy demo("scenarios/lmw.toml", DemoCopy::kSweepSpeed, "log_dir = \"logs\"\n");
    pl_make_dir(demo.path("scenarios/logs").c_str());
    const std::string setup = "reset 1 \"lmw.cal\"\nreset inst 1\nselect ramp 1\nwindow default\ndg_ac_defaults()\n"
                              "di.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = 1000\ndi.ac.avg_count = 1\n";
    std::string out = demo.run(setup + "print di.ac.sw_llc, di.ac.ramp_cal, rh.nBuckets\nac_acquire()\n"
                                       "di.ac.ramp_cal = 0\nac_acquire()\nprint \"acquired\"\nconvert\n"
                                       "print \"converted\"\nreset inst 0\n");
    // (A grab that falls behind the sweep on a busy machine warns "ramp done early" between the lines.)
    EXPECT_TRUE(std::regex_search(out, std::regex("\n1 +1 +80\n(.*\n)*Error:\nWexhaven: ERR_INVALID_PARAM\n"
                                                  "(.*\n)*acquired\n")))
        << out;
    EXPECT_TRUE(has(out, "ac_ramp_calibrate: no calibration for 80 buckets (it knows 5, 7, 8, 11 and 13)\n"
                         "Error:\nWexhaven: ERR_INVALID_PARAM\n"))
        << out;
    const size_t refused = out.find("ERR_INVALID_PARAM");
    ASSERT_NE(refused, std::string::npos) << out;
    EXPECT_EQ(out.substr(refused, out.find("acquired\n") - refused).find("Error"), std::string::npos) << out;
    EXPECT_TRUE(has(out, "acquired\nconvert: no phase calculation for 80 frames (it knows 5, 7, 11 and 13)\n"
                         "Error:\nWexhaven: ERR_INVALID_PARAM\nconverted\n"))
        << out;
    std::string log = scratch::read_file(demo.path("scenarios/logs/COM7.log"));
    EXPECT_TRUE(has(log, "QR=80,4000,1250\\r")) << log;
}

}  // namespace
