// The board road of the ramps, typed in-process on the simulated world's Dunlin board with the demo
// ramps: once the board and its PZT are up, `load inst ramp pmi 5` puts the 5-bucket ramp into a slot
// at its default gain, rr_ramp_start plays it and rr_ramp_wait returns once it has ended.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "config/sysinfo.h"
#include "dunlin_lines.h"
#include "core/dirs.h"
#include "hw/dunlin/dunlin_api.h"
#include "instrument/power/inst_power.h"
#include "support/paths.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/text_find.h"

namespace {

double state(const std::string &name)
{
    return sim_state_value("RTIO0", name.c_str());
}

// The output a ramp point drives at a gain, as a signed 14-bit count, and its memory word.
int output_of(uint16_t point, int32_t gain)
{
    return static_cast<int>(std::trunc((point & 0x3FFF) * (gain / 4095.0) + 0.5)) - 7692;
}

uint16_t word_of(uint16_t point, int32_t gain)
{
    return static_cast<uint16_t>((output_of(point, gain) & 0x3FFF) | (point & 0x8000));
}

class RampBoardRoad : public DunlinLines {
protected:
    void prepare() override
    {
        std::filesystem::remove(ramps.path());
        std::filesystem::copy(testpaths::source_dir() + "/demo/ramps", ramps.path());
        std::filesystem::copy_file(testpaths::source_dir() + "/demo/dunlin.cal", cal);
    }
    void SetUp() override
    {
        DunlinLines::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(rampfix::read(ramps / "p5c30.p999999", &ramp), 0);
    }

    // Loads, starts and waits for the 5-bucket ramp, and checks what the board did.
    void ride()
    {
        ASSERT_EQ(sip->pztType, 2);
        std::string out = run("load inst ramp pmi 5\nprint si.rampIndex, ri.slot, ri.rampGain, rh.nBuckets\n");
        ASSERT_FALSE(has(out, "Error")) << out;
        EXPECT_EQ(out, "Loading ramp 0 (5 bucket PMI)\n0             0             2048          5\n");
        const int32_t gain = ramp.h.rampGainDflt;
        ASSERT_EQ(gain, 2048);
        for (int32_t i = 0; i < ramp.h.nPoints; ++i)
            ASSERT_EQ(state("memory " + std::to_string(i)), word_of(ramp.points[i], gain)) << "word " << i;
        EXPECT_EQ(state("ramp_starts"), 0.0) << "loading starts nothing";

        const int64_t before = sim().world_us();
        EXPECT_EQ(run("rr_ramp_start(ri.slot)\n"), "");
        EXPECT_EQ(state("ramp_starts"), 1.0);
        EXPECT_EQ(state("ramp_rate"), ramp.h.updateRate);
        const double started = state("ramp_start_us");
        EXPECT_GE(started, double(before));
        EXPECT_GE(sim().trigger_us(), int64_t(started)) << "the ramp's flagged point plays";

        EXPECT_EQ(run("rr_ramp_wait(5)\n"), "");
        EXPECT_EQ(state("ramp_busy"), 0.0);
        EXPECT_EQ(state("ramp_address"), ramp.h.nPoints - 1);
        EXPECT_EQ(state("pzt_output"), output_of(ramp.points[ramp.h.nPoints - 1], gain)) << "the output rests on the last point";

        // A ramp that never ends: a start is refused while it runs, and the wait gives up.
        ASSERT_EQ(sim().device_set("RTIO0", "ramp_never_ends", 1), SIM_OK);
        EXPECT_EQ(run("rr_ramp_start(0)\n"),
                  "dunlin_ramp_start: ramp already in progress\nError:\nWexhaven: ERR_RAMP_BUSY\n");
        EXPECT_EQ(run("rr_ramp_wait(1)\n"), "Error:\nWexhaven: ERR_RAMP_WAIT_TIMEOUT\n");
        ASSERT_EQ(sim().device_set("RTIO0", "ramp_never_ends", 0), SIM_OK);
        EXPECT_EQ(run("rr_ramp_start(3)\n"), "dunlin_ramp_start: slot 3 not initialized\nError:\nWexhaven: ERR_INVALID_PARAM\n");
    }

    scratch::Env keep_env{"KEEP_RAMPS_LOADED_IN_INSTR", ""};
    rampfix::Ramp ramp;  // the 5-bucket demo ramp, as its file holds it
};

TEST_F(RampBoardRoad, AfterTheBoardAndItsPztAreUp)
{
    std::string out = run("rr_get_ramp_info()\n");
    ASSERT_TRUE(has(out, "    4 PMI\n")) << out;
    ASSERT_EQ(dunlin_power_up(sip), 0);
    EXPECT_EQ(run("dunlin_pzt_power(1)\nsi.pztType = 2\n"), "");
    EXPECT_EQ(state("hv_on"), 1.0);
    ride();
}

TEST_F(RampBoardRoad, AfterThePowerOn)
{
    std::string out = run("reset inst 1\n");
    ASSERT_TRUE(has(out, "Instrument on at ")) << out;
    ASSERT_FALSE(has(out, "Error")) << out;
    ride();
}

}  // namespace
