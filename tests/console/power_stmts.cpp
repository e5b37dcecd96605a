// The power and light statements and functions typed in the console, on the simulated world's Dunlin
// board: reset inst on and off, the power check, read and write inst llc, the light functions, and
// the ramp bindings a power-on leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/sysinfo.h"
#include "dunlin_lines.h"
#include "core/dirs.h"
#include "hw/dunlin/dunlin_api.h"
#include "instrument/power/inst_power.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/text_find.h"

namespace {

const char kCal[] = "Dunlin 24 10 999999\nVersion Pulsar 1 Dunlin\nCamera Type XC77CE\nLight HeNe 0.6328\nInvertData 0\n";

double world_state(const char *name)
{
    return sim_state_value("RTIO0", name);
}

// Writes to the light register (12 and 13) in the board's log.
int light_writes()
{
    std::string log = sim_log_text("RTIO0");
    int n = 0;
    for (size_t at = 0; (at = log.find("W 1", at)) != std::string::npos; ++at) {
        if (log.compare(at, 5, "W 12 ") == 0 || log.compare(at, 5, "W 13 ") == 0)
            ++n;
    }
    return n;
}

class PowerStmts : public DunlinLines {
protected:
    void prepare() override { scratch::write_file(cal, kCal); }
};

TEST_F(PowerStmts, TheLightAfterPowerOn)
{
    std::string out = run("reset inst 1\n");
    EXPECT_TRUE(has(out, "Instrument on at ")) << out;
    EXPECT_EQ(run("read inst llc\nread inst llc status\n"), "LLC = 0xfff = 4095\nLLC = 4095  Mode = Manual\n");

    EXPECT_EQ(run("write inst llc bright\nread inst llc\n"), "LLC = 0000 = 0\n");
    EXPECT_EQ(world_state("light_register"), 4095.0);

    // A level past the range is clamped to it; the same level again writes nothing.
    int before = light_writes();
    EXPECT_EQ(run("write inst llc 5000\nread inst llc\n"), "LLC = 0xfff = 4095\n");
    EXPECT_EQ(world_state("light_register"), 0.0);
    int after = light_writes();
    EXPECT_GT(after, before);
    EXPECT_EQ(run("write inst llc 5000\n"), "");
    EXPECT_EQ(light_writes(), after);

    EXPECT_EQ(run("write inst llc 1000\nprint ac_llc_read()\nprint ac_llc_get_pcnt()\n"), "1000\n75.58\n");
    EXPECT_EQ(world_state("light_register"), 3095.0);
    EXPECT_EQ(run("ac_llc_set_pcnt(50, 1)\nprint llc.curLightLevel\nac_llc_set_pcnt(-10, 0)\nprint llc.curLightLevel\n"),
              "2047\n2456\n");
    EXPECT_EQ(run("write inst llc max\nprint llc.curLightLevel\nwrite inst llc min\nprint llc.curLightLevel\n"),
              "4095\n0\n");
    // No automatic light control on this board: the modes leave it manual.
    EXPECT_EQ(run("write inst llc auto\nwrite inst llc knob\nread inst llc status\n"), "LLC = 0  Mode = Manual\n");
    // Without a frame grabber there is no frame to judge: the static control refuses before it
    // touches the light.
    int before_best = light_writes();
    EXPECT_EQ(run("write inst llc best\nread inst llc\n"), "Error:\nWexhaven: ERR_IMPROPER_WINDOW\nLLC = 0000 = 0\n");
    EXPECT_EQ(light_writes(), before_best);
}

TEST_F(PowerStmts, PowerCheckAndPowerOffTwice)
{
    run("reset inst 1\n");
    EXPECT_EQ(run("reset inst ramp\n"), "");
    ASSERT_EQ(sim().device_set("RTIO0", "controller_supply_fault", 1), SIM_OK);
    EXPECT_EQ(run("reset inst ramp\n"), "Controller board power supply fault\nError:\nWexhaven: ERR_INST_POWER\n");
    ASSERT_EQ(sim().device_set("RTIO0", "controller_supply_fault", 0), SIM_OK);

    std::string out = run("reset inst 0\nprint si.instrumentOn, si.rampIndex\n");
    EXPECT_TRUE(has(out, "Instrument off at ")) << out;
    EXPECT_TRUE(has(out, "\n0             -1\n")) << out;
    EXPECT_EQ(world_state("hv_on"), 0.0);
    EXPECT_EQ(run("reset inst 0\n"), "") << "the second does nothing";
    EXPECT_EQ(run("sb_inst_off()\n"), "");
}

TEST_F(PowerStmts, AnIncompatibleGrabberLeavesTheInstrumentOff)
{
    std::string out = run("si.boardType = 10\nsi.cameraType = 6\nreset inst 1\nprint si.instrumentOn\n");
    EXPECT_TRUE(has(out, "GigE frame grabber is incompatible with camera type TM6705\nInstrument off at ")) << out;
    EXPECT_TRUE(has(out, "Error:\nWexhaven: ERR_SB_INST_CONFIG\n0\n")) << out;
    EXPECT_EQ(world_state("hv_on"), 0.0);
}

TEST_F(PowerStmts, TheRampBindingsFollowTheListAPowerOnBuilt)
{
    std::filesystem::remove(ramps.path());
    std::filesystem::copy(testpaths::source_dir() + "/demo/ramps", ramps.path());
    std::string out = run("reset inst 1\nprint si.nRamps, si.rampIndex, rh.nBuckets\n");
    EXPECT_TRUE(has(out, "\n4             0             5\n")) << out;

    // A power-on that fails after the list was built anew: the selection stays, and the bindings are
    // on the new list.
    out = run("reset inst 0\nsi.rampIndex = 3\nsi.boardType = 10\nsi.cameraType = 6\nreset inst 1\n"
              "print si.rampIndex, si.nRamps, rh.nBuckets\n");
    EXPECT_TRUE(has(out, "Wexhaven: ERR_SB_INST_CONFIG\n3             4             13\n")) << out;

    // A power-on that finds no ramp: the bindings read the empty entry.
    for (const auto &entry : std::filesystem::directory_iterator(ramps.path()))
        std::filesystem::remove(entry.path());
    out = run("si.boardType = 3\nsi.cameraType = 1\nreset inst 1\nprint si.nRamps, si.rampIndex, rh.nBuckets\n");
    EXPECT_TRUE(has(out, "\n0             -1            0\n")) << out;
    out = run("sb_inst_on()\nprint si.rampIndex, rh.nBuckets\n");
    EXPECT_TRUE(has(out, "\n-1            0\n")) << out;
}

// A power-on rebuilds the list but keeps the selection: the next acquisition runs the ramp that was
// chosen. A selection past the new list is dropped, with the bindings on the empty entry.
TEST_F(PowerStmts, APowerOnKeepsTheSelectedRamp)
{
    std::filesystem::remove(ramps.path());
    std::filesystem::copy(testpaths::source_dir() + "/demo/ramps", ramps.path());
    std::string out = run("reset inst 1\nselect ramp 2\nsb_inst_on()\nprint si.rampIndex, rh.nBuckets\n");
    EXPECT_TRUE(has(out, "\n2             11\n")) << out;

    // The last ramp's file is gone: the list shrinks below the selection.
    std::filesystem::remove(ramps / "p13c30.p999999");
    out = run("select ramp 3\nsb_inst_on()\nprint si.nRamps, si.rampIndex, rh.nBuckets\n");
    EXPECT_TRUE(has(out, "\n3             -1            0\n")) << out;
}

}  // namespace
