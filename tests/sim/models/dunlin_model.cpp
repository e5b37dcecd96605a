// The Dunlin register model driven with raw requests through the register-device registry:
// both sides of its registers, ramp memory and playback on the clock, the PZT and light outputs,
// the zoom, identity and every standing or injected fault.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "support/sim_world.h"

namespace {

const char kDunlinScenario[] = "time_scale = 100.0\n[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\n"
                       "[pzt]\ngain = 0.05\nnonlinearity = 0.02\n[dunlin]\nzoom_time_ms = 800\n"
                       "version_low = 3\nversion_high = 2\n";

int access(uint32_t operation, uint32_t address, uint32_t *value)
{
    rtioRequest r{operation, address, value ? *value : 0};
    int e = rtio_device_call(0, RTIO_IOCTL_CODE, &r);
    if (value)
        *value = r.value;
    return e;
}

void w8(uint32_t address, uint32_t value)
{
    ASSERT_EQ(access(4, address, &value), 0) << "write " << address;
}

uint32_t r8(uint32_t address)
{
    uint32_t v = 0xDEAD;
    EXPECT_EQ(access(1, address, &v), 0) << "read " << address;
    return v;
}

void w16(uint32_t low_register, uint32_t value)
{
    w8(low_register, value & 0xFF);
    w8(low_register + 1, (value >> 8) & 0xFF);
}

// Writes memory words at consecutive addresses through the page and word registers.
void load_words(uint32_t first, const std::vector<uint16_t> &words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t address = first + uint32_t(i);
        w16(10, address / 8);
        w16(16 + 2 * (address % 8), words[i]);
    }
}

double state(const char *name)
{
    return sim_state_value("RTIO0", name);
}

uint16_t word14(int value, bool flag = false)
{
    return uint16_t((value & 0x3FFF) | (flag ? 0x8000 : 0));
}

class DunlinModel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world_.start(kDunlinScenario)) << world_.error(); }
    SimWorld world_;
};

}  // namespace

TEST_F(DunlinModel, StatusAndIdentityAtStart)
{
    // Zoom at position 0, coherence mode 1, both supplies good; high voltage off; versions 3 and 2.
    EXPECT_EQ(r8(0), 0x04u | 0x20 | 0x40 | 0x80);
    EXPECT_EQ(r8(1), 0x40u);
    EXPECT_EQ(r8(12), 0x23u);
    EXPECT_EQ(r8(13), 5u);
    EXPECT_EQ(r8(14), 0u);
    EXPECT_EQ(sim().device_set("RTIO0", "board_type", 3), SIM_OK);
    EXPECT_EQ(sim().device_set("RTIO0", "version_high", 9), SIM_OK);
    EXPECT_EQ(sim().device_set("RTIO0", "coherence_mode", 2), SIM_OK);
    EXPECT_EQ(sim().device_set("RTIO0", "surface_filter", 2), SIM_OK);
    EXPECT_EQ(r8(13), 3u);
    EXPECT_EQ(r8(12), 0x93u);
    EXPECT_EQ(r8(0) & 0x20, 0u);
    EXPECT_EQ(r8(14), 0x02u);
    EXPECT_EQ(sim().device_set("RTIO0", "board_type", 256), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().device_set("RTIO0", "colour", 1), SIM_BAD_ARGUMENT);
}

TEST_F(DunlinModel, WritesAndReadsReachDifferentRegisters)
{
    w16(12, 0x0ABC);   // light level: the read side keeps the versions and the board type
    EXPECT_EQ(r8(12), 0x23u);
    EXPECT_EQ(r8(13), 5u);
    EXPECT_EQ(state("light_register"), 0x0ABC);
    w8(0, 0x10);       // shutter
    EXPECT_EQ(r8(14), 0x04u);
    EXPECT_EQ(state("shutter"), 1.0);
    w8(4, 0x55);       // the current-address registers are read-only
    EXPECT_EQ(r8(4), 0u);
    for (uint32_t write_only : {2u, 3u, 6u, 7u, 8u, 9u, 10u, 11u})
        EXPECT_EQ(r8(write_only), 0u) << write_only;
    w8(1, 0x80);
    EXPECT_EQ(state("llc_range"), 1.0);
}

TEST_F(DunlinModel, RampMemoryIsPaged)
{
    const uint32_t first = 16384 * 2 + 6;   // words 6 and 7 of one page, word 0 of the next
    load_words(first, {0x1234, 0x8765, 0x0001});
    w16(10, first / 8);
    EXPECT_EQ(r8(16 + 2 * 6), 0x34u);
    EXPECT_EQ(r8(17 + 2 * 6), 0x12u);
    EXPECT_EQ(r8(16 + 2 * 7) | (r8(17 + 2 * 7) << 8), 0x8765u);
    EXPECT_EQ(r8(16), 0u);
    w16(10, first / 8 + 1);
    EXPECT_EQ(r8(16), 0x01u);
    EXPECT_EQ(r8(18), 0u);
}

TEST_F(DunlinModel, ARampPlaysOnTheClockAndDrivesThePzt)
{
    // 400 points at rate 5000 (0.5 ms a point): 200 ms of world time.
    std::vector<uint16_t> points;
    for (int i = 0; i < 400; ++i)
        points.push_back(word14(-7692 + 20 * i, i == 37));
    const uint32_t first = 16384;
    load_words(first, points);
    w16(2, first);
    w16(6, first + 399);
    w16(8, 5000);
    w8(1, 0x40 | 0x14);   // high voltage and the output enables
    int64_t before = sim().world_us();
    w8(1, 0x40 | 0x14 | 0x01);
    int64_t after = sim().world_us();
    uint32_t busy = r8(1) & 0x02;
    int64_t read_at = sim().world_us();
    uint32_t address = r8(4) | (r8(5) << 8);
    int64_t address_after = sim().world_us();
    if (read_at - before < 200000) {
        EXPECT_EQ(busy, 0x02u);
    }
    // The address is that of the point playing when it was read (one every 500 us).
    EXPECT_GE(int64_t(address), int64_t(first) + std::min<int64_t>(399, (read_at - after) / 500));
    EXPECT_LE(int64_t(address), int64_t(first) + std::min<int64_t>(399, (address_after - before) / 500));
    double start_us = state("ramp_start_us");
    EXPECT_GE(start_us, before);
    EXPECT_LE(start_us, after);
    EXPECT_DOUBLE_EQ(state("trigger_us"), start_us + 37 * 500.0) << "the first bit-15 point";

    pl_sleep_ms(200);
    EXPECT_EQ(r8(1) & 0x02, 0u);
    EXPECT_EQ(r8(4) | (r8(5) << 8), first + 399);
    EXPECT_EQ(state("pzt_output"), -7692 + 20 * 399);
    double c = -7692 + 20 * 399 + 8192;
    EXPECT_NEAR(sim().pzt_nm(), 0.05 * c * (1 + 0.02 * c / 16383), 1e-9);

    // A DAC write takes the output back from the ramp.
    w16(14, uint16_t(-100));
    EXPECT_EQ(state("pzt_output"), -100);
    EXPECT_EQ(state("dac"), -100);
}

TEST_F(DunlinModel, ThePztAtAGivenTimeIsThatOfThePointPlayingThen)
{
    // Four points of 1 ms each; the third carries bit 15. Before the ramp, the DAC's output.
    const std::vector<int> values = {-6000, -4000, -2000, 0};
    std::vector<uint16_t> points;
    for (size_t i = 0; i < values.size(); ++i)
        points.push_back(word14(values[i], i == 2));
    load_words(0, points);
    w16(2, 0);
    w16(6, 3);
    w16(8, 10000);
    w16(14, uint16_t(-8000));
    w8(1, 0x40 | 0x04);
    auto nm = [](int output) {
        double c = output + 8192;
        return 0.05 * c * (1 + 0.02 * c / 16383);
    };
    EXPECT_EQ(sim().trigger_us(), -1);
    w8(1, 0x40 | 0x04 | 0x01);
    int64_t t0 = int64_t(state("ramp_start_us"));
    EXPECT_EQ(sim().trigger_us(), t0 + 2000);
    EXPECT_NEAR(sim().pzt_nm_at(t0 - 1), nm(-8000), 1e-9);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(sim().pzt_nm_at(t0 + 1000 * int64_t(i) + 500), nm(values[i]), 1e-9) << i;
    EXPECT_NEAR(sim().pzt_nm_at(t0 + 100000), nm(0), 1e-9) << "the last point stays";
}

TEST_F(DunlinModel, TheLightRegisterStartsAtTheScenariosLevel)
{
    SimWorld dim(std::string(kDunlinScenario) + "[light]\nlevel = 0.5\n");
    ASSERT_TRUE(dim.ok()) << dim.error();
    EXPECT_EQ(state("light_register"), 2048);
    EXPECT_EQ(sim().light_level(), 0.5) << "until the register is written, the scenario's level";
    w16(12, 0);
    EXPECT_EQ(sim().light_level(), 0.0);
}

TEST_F(DunlinModel, NoDisplacementWithoutHighVoltage)
{
    w16(14, 1000);
    EXPECT_EQ(state("pzt_output"), 1000);
    EXPECT_EQ(sim().pzt_nm(), 0.0);              // nothing switched on
    w8(1, 0x40 | 0x14);
    EXPECT_GT(sim().pzt_nm(), 0.0);
    EXPECT_EQ(r8(1) & 0x40, 0u);
    ASSERT_EQ(sim().device_set("RTIO0", "hv_stays_off", 1), SIM_OK);
    EXPECT_EQ(r8(1) & 0x40, 0x40u);
    EXPECT_EQ(sim().pzt_nm(), 0.0);
}

TEST_F(DunlinModel, SupplyStackAndGroundFaults)
{
    ASSERT_EQ(sim().device_set("RTIO0", "controller_supply_fault", 1), SIM_OK);
    EXPECT_EQ(r8(0) & 0xC0, 0x80u);
    ASSERT_EQ(sim().device_set("RTIO0", "instrument_supply_fault", 1), SIM_OK);
    EXPECT_EQ(r8(0) & 0xC0, 0x00u);

    ASSERT_EQ(sim().device_set("RTIO0", "stack_fault", 1), SIM_OK);   // until cleared
    ASSERT_EQ(sim().device_set("RTIO0", "ground_fault", 2), SIM_OK);  // persistent
    EXPECT_EQ(r8(1) & 0x14, 0x14u);
    w8(1, 0x08 | 0x20);   // both one-shot clears
    EXPECT_EQ(r8(1) & 0x14, 0x10u);
    w8(1, 0x20);
    EXPECT_EQ(r8(1) & 0x10, 0x10u) << "a persistent ground fault stays";
    EXPECT_EQ(state("ramp_control"), 0.0) << "one-shot bits are not kept";
}

TEST_F(DunlinModel, TheZoomArrivesAfterItsTime)
{
    int64_t before = sim().world_us();
    w8(0, 0x08 | 0x02);   // drive toward position 1
    uint32_t moving = r8(0);
    if (sim().world_us() - before < 800000) {
        EXPECT_EQ(moving & 0x0C, 0u) << "between the positions";
    }
    pl_sleep_ms(800);
    EXPECT_EQ(r8(0) & 0x0C, 0x08u);
    EXPECT_EQ(state("zoom_position"), 1.0);

    // Stopped on its way back: between the positions for good.
    w8(0, 0x08 | 0x01);
    w8(0, 0x08);
    pl_sleep_ms(800);
    uint32_t stopped = r8(0);
    EXPECT_EQ(stopped & 0x0C, 0u);
}

TEST_F(DunlinModel, ZoomFaults)
{
    ASSERT_EQ(sim().device_set("RTIO0", "zoom_never_arrives", 1), SIM_OK);
    w8(0, 0x02);
    pl_sleep_ms(5000);
    EXPECT_EQ(r8(0) & 0x1C, 0u);
    w8(0, 0x00);

    ASSERT_EQ(sim().device_set("RTIO0", "zoom_never_arrives", 0), SIM_OK);
    ASSERT_EQ(sim().device_set("RTIO0", "zoom_over_current", 1), SIM_OK);
    w8(0, 0x01);
    EXPECT_EQ(r8(0) & 0x10, 0x10u);
    w8(0, 0x08 | 0x01);   // the clear bit resets the trip; the drive bits were already set
    EXPECT_EQ(r8(0) & 0x10, 0u);
}

TEST_F(DunlinModel, AFailingRegisterAndAGivenCode)
{
    // The second and third reads of register 13 fail; other registers do not count.
    ASSERT_EQ(sim().fault("RTIO0", "register", 2, 2, 0, 13), SIM_OK);
    uint32_t v = 0;
    EXPECT_EQ(access(1, 13, &v), 0);
    EXPECT_EQ(access(1, 12, &v), 0);
    EXPECT_EQ(access(1, 13, &v), EIO);
    EXPECT_EQ(access(1, 13, &v), EIO);
    EXPECT_EQ(access(1, 13, &v), 0);
    EXPECT_EQ(v, 5u);

    ASSERT_EQ(sim().fault_clear("RTIO0"), SIM_OK);
    ASSERT_EQ(sim().fault("RTIO0", "code", 1, 0, EACCES, -1), SIM_OK);   // every access from now on
    EXPECT_EQ(access(4, 0, &v), EACCES);
    EXPECT_EQ(access(1, 1, &v), EACCES);
    ASSERT_EQ(sim().fault_clear("RTIO0"), SIM_OK);
    EXPECT_EQ(access(1, 1, &v), 0);
    EXPECT_EQ(sim().fault("RTIO0", "explode", 1, 1, 0, -1), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().fault("RTIO9", "drop", 1, 1, 0, -1), SIM_NO_DEVICE);
}

TEST_F(DunlinModel, ItTakesEightBitAccessesOfItsRegistersOnly)
{
    uint32_t v = 0;
    EXPECT_EQ(access(2, 13, &v), EINVAL);
    EXPECT_EQ(access(6, 12, &v), EINVAL);
    EXPECT_EQ(access(1, 32, &v), ENXIO);
    rtioRequest r{1, 13, 0};
    EXPECT_EQ(rtio_device_call(0, 0x12345678u, &r), EINVAL);
}

TEST_F(DunlinModel, TheLogHoldsEveryAccess)
{
    ASSERT_EQ(sim().log_clear("RTIO0"), SIM_OK);
    w8(12, 7);
    r8(13);
    EXPECT_EQ(sim_log_text("RTIO0"), "W 12 7\nR 13\n");
}
