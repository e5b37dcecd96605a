// The world runs on the program's own services: one clock (with one time scale for the library's
// sleeps and the models alike), one register-device registry, and the frame clock on that time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "support/sim_world.h"

namespace {

int write8(uint32_t address, uint32_t value)
{
    rtioRequest r{4, address, value};
    return rtio_device_call(0, RTIO_IOCTL_CODE, &r);
}

uint32_t read8(uint32_t address)
{
    rtioRequest r{1, address, 0xDEAD};
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), 0) << address;
    return r.value;
}

}  // namespace

TEST(SharedServices, TheWorldSetsAndReadsTheProgramsClock)
{
    SimWorld world("time_scale = 40.0\n[instrument]\n");
    ASSERT_TRUE(world.ok()) << world.error();
    EXPECT_EQ(pl_time_scale(), 40.0);          // the world set the program's clock
    pl_set_time_scale(3.0);
    EXPECT_EQ(sim().time_scale(), 3.0);        // and sees what the program sets
}

TEST(SharedServices, TheWorldsRegisterDeviceIsInTheProgramsRegistry)
{
    rtioRequest r{1, 13, 0};
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), ENODEV);
    {
        SimWorld world("[instrument]\nboard = \"Dunlin\"\n");
        ASSERT_TRUE(world.ok()) << world.error();
        EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), 0);
        EXPECT_EQ(r.value, 5u);
    }
    EXPECT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &r), ENODEV);
}

TEST(SharedServices, OneTimeScaleSpeedsTheLibrarysSleepsAndTheModels)
{
    // A ramp of 2000 points at 1 ms a point plays for 2 s of world time; a library sleep of 2 s
    // outlasts it, and at time scale 200 both take about 10 ms.
    SimWorld world("time_scale = 200.0\n[instrument]\nboard = \"Dunlin\"\n");
    ASSERT_TRUE(world.ok()) << world.error();
    auto real_start = std::chrono::steady_clock::now();
    const uint32_t points = 2000, rate = 10000;   // rate x 0.1 us = 1 ms
    ASSERT_EQ(write8(6, (points - 1) & 0xFF), 0);
    ASSERT_EQ(write8(7, (points - 1) >> 8), 0);
    ASSERT_EQ(write8(8, rate & 0xFF), 0);
    ASSERT_EQ(write8(9, rate >> 8), 0);
    int64_t before = sim().world_us();
    ASSERT_EQ(write8(1, 0x01), 0);
    uint32_t status = read8(1);
    if (sim().world_us() - before < 2000000)
        EXPECT_EQ(status & 0x02, 0x02u) << "busy while the ramp plays";
    pl_sleep_ms(2000);
    EXPECT_EQ(read8(1) & 0x02, 0u);
    EXPECT_EQ(read8(4) | (read8(5) << 8), points - 1);
    EXPECT_GE(sim().world_us() - before, 2000000);
    auto real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real_start);
    EXPECT_LT(real_ms.count(), 1500) << "the sleep was not sped up";
}

TEST(SharedServices, TheFrameClockCountsFramesOfWorldTime)
{
    SimWorld world("time_scale = 10.0\n[instrument]\n[camera]\nframe_rate = 30.0\n");
    ASSERT_TRUE(world.ok()) << world.error();
    pl_sleep_ms(100);
    int64_t first = sim().frame_number();
    int64_t t = sim().world_us();
    int64_t last = sim().frame_number();
    int64_t expected = int64_t(std::floor(double(t) * 30.0 / 1e6));
    EXPECT_LE(first, expected);
    EXPECT_GE(last, expected);
    EXPECT_GE(first, 3);   // 100 ms of world time hold three frames at 30 Hz
}
