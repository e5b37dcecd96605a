// Camera frames as the world renders them for the frame-grabber substitute: a window of a frame
// grid holds the whole frame's pixels, the PZT position is that of the middle of the exposure, the
// light scales with gain and exposure, and the noise is chosen by the frame's number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/rtio_devices.h"
#include "support/sim_world.h"

namespace {

constexpr int kFrameW = 64, kFrameH = 48;

std::string frames_scenario(const std::string &camera_extra, const std::string &rest = "", const std::string &instrument = "")
{
    return "[instrument]\n" + instrument + "[camera]\nwidth = 64\nheight = 48\n" + camera_extra +
           "[surface]\ntilt = [1.5, 0.5]\npower = 0.5\n[[surface.masks]]\ncircle = [0.0, 0.0, 1.1]\noutside = true\n" +
           rest;
}

template <typename Pixel>
std::vector<Pixel> whole(int w, int h, int bits, double z_nm)
{
    std::vector<Pixel> f(size_t(w) * h);
    EXPECT_EQ(sim().render_frame(f.data(), w, h, bits, z_nm, 1), SIM_OK);
    return f;
}

template <typename Pixel>
std::vector<Pixel> window(int grid_w, int grid_h, int x, int y, int w, int h, int bits, int64_t start = 0,
                          int64_t exposure = 1000, double light = 1.0, uint64_t number = 0)
{
    std::vector<Pixel> f(size_t(w) * h);
    EXPECT_EQ(sim().render_window(f.data(), grid_w, grid_h, x, y, w, h, bits, start, exposure, light, number), SIM_OK);
    return f;
}

// The largest difference between a window and the same pixels of a whole frame.
template <typename Pixel>
int worst(const std::vector<Pixel> &part, const std::vector<Pixel> &all, int all_w, int x, int y, int w, int h)
{
    int most = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            most = std::max(most, std::abs(int(part[size_t(r) * w + c]) - int(all[size_t(y + r) * all_w + x + c])));
    return most;
}

void write16(uint32_t low, uint32_t value)
{
    rtioRequest a{4, low, value & 0xFF}, b{4, low + 1, (value >> 8) & 0xFF};
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &a), 0);
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &b), 0);
}

}  // namespace

TEST(CameraFrames, AWindowOfAGridHoldsTheWholeFramesPixels)
{
    SimWorld world(frames_scenario("noise = 0.0\nbits = 12\nbad_pixels = [[20, 10, 4000]]\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    struct Case {
        int grid_w, grid_h, x, y, w, h, bits;
    } cases[] = {
        {kFrameW, kFrameH, 10, 5, 20, 8, 12},     // the camera's own grid, a window holding the bad pixel
        {kFrameW, kFrameH, 0, 0, kFrameW, kFrameH, 16},
        {kFrameW / 2, kFrameH / 2, 3, 4, 10, 12, 12},   // sub-sampled by 2
        {kFrameW, kFrameH, 30, 20, 4, 4, 8},
    };
    for (const Case &c : cases) {
        int differ;
        if (c.bits == 8)
            differ = worst(window<uint8_t>(c.grid_w, c.grid_h, c.x, c.y, c.w, c.h, 8),
                           whole<uint8_t>(c.grid_w, c.grid_h, 8, 0.0), c.grid_w, c.x, c.y, c.w, c.h);
        else
            differ = worst(window<uint16_t>(c.grid_w, c.grid_h, c.x, c.y, c.w, c.h, c.bits),
                           whole<uint16_t>(c.grid_w, c.grid_h, c.bits, 0.0), c.grid_w, c.x, c.y, c.w, c.h);
        // Single precision in the prepared field can turn a rounding the other way.
        EXPECT_LE(differ, 1) << c.grid_w << " " << c.x << " " << c.bits;
    }
    EXPECT_EQ(window<uint16_t>(kFrameW, kFrameH, 20, 10, 1, 1, 12)[0], 4000) << "the bad pixel";
    std::vector<uint16_t> out(16);
    EXPECT_EQ(sim().render_window(out.data(), kFrameW, kFrameH, 62, 0, 4, 4, 12, 0, 1000, 1.0, 0), SIM_BAD_ARGUMENT)
        << "the window must lie inside the grid";
    EXPECT_EQ(sim().render_window(out.data(), kFrameW, kFrameH, 0, 0, 4, 4, 7, 0, 1000, 1.0, 0), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().render_window(out.data(), 0, kFrameH, 0, 0, 4, 4, 12, 0, 1000, 1.0, 0), SIM_BAD_ARGUMENT);
    sim().stop();
    EXPECT_EQ(sim().render_window(out.data(), kFrameW, kFrameH, 0, 0, 4, 4, 12, 0, 1000, 1.0, 0), SIM_NO_WORLD);
}

TEST(CameraFrames, TheLightScalesWithGainAndExposure)
{
    SimWorld world("[instrument]\n[camera]\nwidth = 64\nheight = 48\nnoise = 0.0\nbits = 16\n[surface]\ncontrast = 0.0\n");
    ASSERT_TRUE(world.ok()) << world.error();
    double full = window<uint16_t>(kFrameW, kFrameH, 5, 5, 1, 1, 16, 0, 1000, 1.0)[0];
    EXPECT_NEAR(full, 65535 / 2.0, 1.0);
    for (double scale : {0.5, 0.25, 1.5})
        EXPECT_NEAR(window<uint16_t>(kFrameW, kFrameH, 5, 5, 1, 1, 16, 0, 1000, scale)[0], std::min(65535.0, full * scale), 1.0)
            << scale;
}

TEST(CameraFrames, ThePztPositionIsThatOfTheMiddleOfTheExposure)
{
    SimWorld world(frames_scenario("noise = 0.0\nbits = 16\n", "[pzt]\ngain = 0.05\n", "board = \"Dunlin\"\n"));
    ASSERT_TRUE(world.ok()) << world.error();
    // A ramp of two points of 10 ms each, high voltage and an output on.
    write16(16, uint16_t(-6000) & 0x3FFF);
    write16(18, uint16_t(-2000) & 0x3FFF);
    write16(2, 0);
    write16(6, 1);
    write16(8, 65535);   // 6.5535 ms a point
    rtioRequest on{4, 1, 0x44}, start{4, 1, 0x45};
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &on), 0);
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &start), 0);
    int64_t t0 = int64_t(sim_state_value("RTIO0", "ramp_start_us"));
    for (int point = 0; point < 2; ++point) {
        int64_t middle = t0 + 6553 * point + 3000;
        double z = sim().pzt_nm_at(middle);
        std::vector<uint16_t> expected = whole<uint16_t>(kFrameW, kFrameH, 16, z);
        // An exposure of 4 ms whose middle lies in the point, started 2 ms before it.
        std::vector<uint16_t> got = window<uint16_t>(kFrameW, kFrameH, 0, 0, kFrameW, kFrameH, 16, middle - 2000, 4000);
        EXPECT_LE(worst(got, expected, kFrameW, 0, 0, kFrameW, kFrameH), 1) << point;
    }
    EXPECT_NE(sim().pzt_nm_at(t0 + 3000), sim().pzt_nm_at(t0 + 9553)) << "the two points differ";
}

TEST(CameraFrames, TheNoiseIsChosenByTheFrameNumber)
{
    SimWorld world("[instrument]\n[camera]\nwidth = 64\nheight = 48\nnoise = 20.0\nbits = 16\nseed = 5\n[surface]\ncontrast = 0.0\n");
    ASSERT_TRUE(world.ok()) << world.error();
    auto frame = [](uint64_t n) { return window<uint16_t>(kFrameW, kFrameH, 0, 0, kFrameW, kFrameH, 16, 0, 1000, 1.0, n); };
    EXPECT_EQ(frame(7), frame(7));
    std::vector<uint16_t> a = frame(7), b = frame(8);
    double sum = 0, sum2 = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d;
        sum2 += d * d;
    }
    double n = double(a.size());
    double sd = std::sqrt(sum2 / n - (sum / n) * (sum / n));
    // Two frames' independent noise of 20 counts differ by sqrt(2) times it.
    EXPECT_NEAR(sd, std::sqrt(2.0) * 20.0, 0.1 * std::sqrt(2.0) * 20.0);
    EXPECT_NEAR(sum / n, 0.0, 2.0);
    // Another seed gives other frames.
    ASSERT_TRUE(world.start("[instrument]\n[camera]\nwidth = 64\nheight = 48\nnoise = 20.0\nbits = 16\nseed = 6\n[surface]\ncontrast = 0.0\n"));
    EXPECT_NE(frame(7), a);
}
