// The world runs on the program's own services: one clock (with one time scale for the library's
// sleeps and the models alike), one register-device registry, and the frame clock on that time.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/rtio_devices.h"
#include "platform/clock.h"
#include "support/scratch.h"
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
    const uint32_t points = 2000, rate = 10000;   // rate x 0.1 us = 1 ms
    ASSERT_EQ(write8(6, (points - 1) & 0xFF), 0);
    ASSERT_EQ(write8(7, (points - 1) >> 8), 0);
    ASSERT_EQ(write8(8, rate & 0xFF), 0);
    ASSERT_EQ(write8(9, rate >> 8), 0);
    int64_t before = sim().world_us();
    ASSERT_EQ(write8(1, 0x01), 0);
    uint32_t status = read8(1);
    if (sim().world_us() - before < 2000000) {
        EXPECT_EQ(status & 0x02, 0x02u) << "busy while the ramp plays";
    }
    const auto sleep_start = std::chrono::steady_clock::now();
    pl_sleep_ms(2000);
    const auto slept = std::chrono::steady_clock::now() - sleep_start;
    EXPECT_EQ(read8(1) & 0x02, 0u);
    EXPECT_EQ(read8(4) | (read8(5) << 8), points - 1);
    EXPECT_GE(sim().world_us() - before, 2000000);
    // A sleep not sped up lasts its 2 s of real time; sped up it lasts about 10 ms.
    EXPECT_LT(slept, std::chrono::milliseconds(2000)) << "the sleep was not sped up";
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

// A console killed while its world ran leaves the world's folder behind (its serial lines' links
// dangling). A new world removes the folders of processes that are gone, and none other; its own
// folder also holds the lock of its frame grabber, so that simulated instruments never take each
// other's, and goes when the world stops.
TEST(SharedServices, TheWorldRemovesTheFoldersOfWorldsThatDied)
{
    namespace fs = std::filesystem;
    scratch::Dir tmp;
    scratch::Env env("TMPDIR", tmp.path());
    scratch::Env lock_env("WX_LOCK_DIR", std::nullopt);
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string gone = tmp / ("tinkra_sim_" + std::to_string(dead) + "_a1b2c3");
    const std::string alive = tmp / ("tinkra_sim_" + std::to_string(getpid()) + "_d4e5f6");
    const std::string other = tmp / "tinkra_sim_notes";
    for (const std::string &dir : {gone, alive, other}) {
        fs::create_directory(dir);
        fs::create_symlink("/dev/pts/999999", dir + "/COM3");
    }

    std::string world_dir;
    {
        SimWorld world("[instrument]\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
        ASSERT_TRUE(world.ok()) << world.error();
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << "the folder of a process that is gone";
        EXPECT_TRUE(fs::exists(alive)) << "a living process's folder stays";
        EXPECT_TRUE(fs::exists(other)) << "a folder not named by a process stays";
        const char *lock_dir = std::getenv("WX_LOCK_DIR");
        ASSERT_NE(lock_dir, nullptr);
        world_dir = lock_dir;
        EXPECT_EQ(fs::path(world_dir).parent_path(), fs::path(tmp.path()));
        EXPECT_EQ(fs::path(world_dir).filename().string().rfind("tinkra_sim_" + std::to_string(getpid()) + "_", 0), 0u)
            << world_dir;
        const char *port = std::getenv("WX_PORT_COM3");
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(fs::path(port).parent_path(), fs::path(world_dir));
    }
    EXPECT_EQ(std::getenv("WX_LOCK_DIR"), nullptr) << "the lock folder is the world's only while it runs";
    EXPECT_FALSE(fs::exists(world_dir));
}
