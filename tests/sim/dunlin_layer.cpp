// The Dunlin register layer of the product driving the world's Dunlin model through the real
// register-device registry: the start-up's resting outputs, PZT power in single-count steps, a ramp
// refused while the high voltage stays off and played once it is on (its flag bit kept, bit 14
// dropped), and a zoom that never arrives.
#include "hw/dunlin/dunlin_regs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rtio_devices.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

// The register accesses the model logged, one "R n" or "W n v" per line.
std::vector<std::string> accesses()
{
    return sim_log_lines("RTIO0");
}

size_t count(const std::vector<std::string> &log, const std::string &prefix)
{
    size_t n = 0;
    for (const std::string &line : log)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

double layer_state(const char *name)
{
    return sim_state_value("RTIO0", name);
}

// A ramp-memory word read back through the page and word registers.
uint16_t memory_word(uint32_t address)
{
    auto access = [](uint32_t op, uint32_t reg, uint32_t value) {
        rtioRequest r{op, reg, value};
        EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), 0);
        return r.value;
    };
    access(4, 10, (address / 8) & 0xFF);
    access(4, 11, (address / 8) >> 8);
    uint32_t low = access(1, 16 + 2 * (address % 8), 0), high = access(1, 17 + 2 * (address % 8), 0);
    return uint16_t(low | (high << 8));
}

class DunlinLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world_.start("time_scale = 1000.0\n[instrument]\nboard = \"Dunlin\"\n[pzt]\ngain = 0.05\n"
                                 "[dunlin]\nzoom_time_ms = 800\n"))
            << world_.error();
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
    }
    void TearDown() override { dunlinHwDone(); }

    SimWorld world_;
    scratch::CapturePrint print_;
};

}  // namespace

TEST_F(DunlinLayer, StartUpLeavesTheBoardAtRest)
{
    EXPECT_EQ(sim_log_text("RTIO0"), "W 0 0\nW 1 0\nW 1 8\nW 1 32\nW 0 8\nW 14 0\nW 15 224\nW 12 0\nW 13 0\n");
    EXPECT_EQ(layer_state("dac"), -8192);
    EXPECT_EQ(layer_state("light_register"), 0);
    EXPECT_EQ(layer_state("hv_on"), 0);
    EXPECT_EQ(sim().light_level(), 0.0) << "the board's light off";
}

TEST_F(DunlinLayer, PztPowerStepsOneCountAtATimeBothWays)
{
    ASSERT_EQ(sim().log_clear("RTIO0"), SIM_OK);
    ASSERT_EQ(dunlinPztPower(1), DUNLIN_ST_OK);
    std::vector<std::string> up = accesses();
    EXPECT_EQ(count(up, "W 14 "), 501u);
    EXPECT_EQ(layer_state("pzt_output"), -7692);
    EXPECT_EQ(layer_state("hv_on"), 1);
    EXPECT_NEAR(sim().pzt_nm(), 0.05 * 500, 1e-9) << "500 counts above the bottom, outputs enabled";

    ASSERT_EQ(sim().log_clear("RTIO0"), SIM_OK);
    ASSERT_EQ(dunlinPztPower(0), DUNLIN_ST_OK);
    std::vector<std::string> down = accesses();
    EXPECT_EQ(count(down, "W 14 "), 501u);
    // The last step writes 0xE000, the bottom of the range; then outputs and high voltage go off.
    std::vector<std::string> tail(down.end() - 4, down.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"W 14 0", "W 15 224", "W 1 64", "W 1 0"}));
    EXPECT_EQ(layer_state("dac"), -8192);
    EXPECT_EQ(layer_state("hv_on"), 0);
    EXPECT_EQ(sim().pzt_nm(), 0.0);
}

TEST_F(DunlinLayer, ARampIsRefusedWhileTheHighVoltageStaysOffAndPlaysOnceItIsOn)
{
    // Point 1 carries the flag bit, point 2 bit 14 (dropped); scale 1, rate 1000 (0.1 ms a point).
    std::vector<uint16_t> points = {0, 0x8000 | 100, 0x4000 | 200, 300};
    ASSERT_EQ(dunlinRampLoad(2, 1.0, 4, 1000, points.data()), DUNLIN_ST_OK);
    ASSERT_EQ(sim().device_set("RTIO0", "hv_stays_off", 1), SIM_OK);
    ASSERT_EQ(dunlinPztPower(1), DUNLIN_ST_OK);
    ASSERT_EQ(sim().log_clear("RTIO0"), SIM_OK);
    EXPECT_EQ(dunlinRampStart(2), DUNLIN_ST_RAMP_FAULT);
    EXPECT_EQ(count(accesses(), "W 1 "), 0u) << "not started";
    EXPECT_EQ(layer_state("ramp_start_us"), -1.0);

    ASSERT_EQ(sim().device_set("RTIO0", "hv_stays_off", 0), SIM_OK);
    int64_t before = sim().world_us();
    ASSERT_EQ(dunlinRampStart(2), DUNLIN_ST_OK);
    double started = layer_state("ramp_start_us");
    EXPECT_GE(started, double(before));
    EXPECT_EQ(layer_state("ramp_rate"), 1000);
    EXPECT_EQ(sim().trigger_us(), int64_t(started) + 100) << "the flagged point plays 0.1 ms after the start";
    const uint32_t slot = 2 * 16384;
    auto word = [](int scaled, bool flag) { return uint16_t(((scaled - 7692) & 0x3FFF) | (flag ? 0x8000 : 0)); };
    EXPECT_EQ(memory_word(slot + 0), word(0, false));
    EXPECT_EQ(memory_word(slot + 1), word(100, true));
    EXPECT_EQ(memory_word(slot + 2), word(200, false));
    EXPECT_EQ(memory_word(slot + 3), word(300, false));
}

TEST_F(DunlinLayer, TheZoomArrivesOrIsStoppedAfterTwentyPolls)
{
    EXPECT_EQ(dunlinZoomCtrl(1), DUNLIN_ST_OK);
    EXPECT_EQ(layer_state("zoom_position"), 1);
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_AT_1);

    ASSERT_EQ(sim().device_set("RTIO0", "zoom_never_arrives", 1), SIM_OK);
    ASSERT_EQ(sim().log_clear("RTIO0"), SIM_OK);
    EXPECT_EQ(dunlinZoomCtrl(0), DUNLIN_ST_ZOOM_TIMEOUT);
    std::vector<std::string> log = accesses();
    EXPECT_EQ(count(log, "R 0"), 20u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "W 0 9") << "driven toward 0";
    EXPECT_EQ(log.back(), "W 0 8") << "then stopped";
    EXPECT_EQ(layer_state("zoom_position"), -1) << "left between the positions";
}
