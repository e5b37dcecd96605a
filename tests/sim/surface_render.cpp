// The surface model term by term, and the rendered frames: the phase four frames recover is the
// surface's, masks are dark, the light, clipping, bad pixels, defocus and noise act as stated.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/rtio_devices.h"
#include "support/sim_world.h"

namespace {

// The sides differ, so a swap of width and height or of the two axes cannot pass unnoticed.
constexpr int kW = 64, kH = 48;

// The surface coordinates of a pixel, as the scenario's comments define them.
void coords(int x, int y, double *u, double *v)
{
    // Half the shorter side, 24 pixels, is the unit on both axes. The origin falls between pixels,
    // at x = 31.5 and y = 23.5, so u runs from -1.3125 to 1.3125 and v only to about 0.979 either
    // way.
    double half = 0.5 * (kW < kH ? kW : kH);
    *u = (x - 0.5 * (kW - 1)) / half;
    *v = (y - 0.5 * (kH - 1)) / half;
}

std::string camera(const std::string &extra = "", const std::string &instrument = "")
{
    // The extra text lands inside [camera] and the instrument text inside [instrument], so each
    // line passed in must end with a newline, and a test appends its other sections after this
    // string.
    return "[instrument]\n" + instrument + "[camera]\nwidth = " + std::to_string(kW) + "\nheight = " + std::to_string(kH) +
           "\n" + extra;
}

// Needs a live SimWorld, since sim() answers for the current scenario. The check is an EXPECT
// because gtest's ASSERT macros return void and do not compile in a function with a result.
std::vector<double> heights()
{
    std::vector<double> h(size_t(kW) * kH);
    EXPECT_EQ(sim().surface_heights(0, 0, kW, kH, h.data()), SIM_OK);
    return h;
}

// The buffer has 16-bit samples, which suits the depths of 12 and 16 used here; the 8-bit test
// calls render_frame itself with a byte buffer.
std::vector<uint16_t> render(double z_nm, int bits = 12, uint64_t seed = 1)
{
    std::vector<uint16_t> f(size_t(kW) * kH);
    EXPECT_EQ(sim().render_frame(f.data(), kW, kH, bits, z_nm, seed), SIM_OK);
    return f;
}

// The expected height takes (u, v) and gives NAN where the surface is masked.
struct TermCase {
    const char *surface;
    std::function<double(double, double)> height;
};

}  // namespace

TEST(Surface, EachTermGivesItsHeight)
{
    const double deg = M_PI / 180.0;
    // Pixel centres are odd multiples of 1/48 in u and v, so none lies exactly on an edge below
    // and the choice of >= or > decides nothing. The step at u = 0.25 falls at x = 37.5: pixel 37
    // stays low and pixel 38 is raised.
    const TermCase cases[] = {
        {"piston = 0.3\n", [](double, double) { return 0.3; }},
        {"tilt = [0.5, -0.25]\n", [](double u, double v) { return 0.5 * u - 0.25 * v; }},
        {"power = 2.0\n", [](double u, double v) { return 2.0 * (u * u + v * v); }},
        {"astigmatism = [0.4, 30.0]\n",
         [&](double u, double v) { return 0.4 * (u * u + v * v) * std::cos(2 * (std::atan2(v, u) - 30 * deg)); }},
        {"coma = [0.2, -45.0]\n",
         [&](double u, double v) { return 0.2 * std::pow(u * u + v * v, 1.5) * std::cos(std::atan2(v, u) + 45 * deg); }},
        {"[[surface.steps]]\nat = [0.25, 0.0]\nangle = 0.0\nheight = 0.125\n",
         [](double u, double) { return u >= 0.25 ? 0.125 : 0.0; }},
        {"[[surface.steps]]\nat = [0.0, -0.5]\nangle = 90.0\nheight = -0.2\n",
         [](double, double v) { return v >= -0.5 + 1e-12 ? -0.2 : 0.0; }},
        {"[[surface.islands]]\ncenter = [-0.5, 0.25]\nradius = 0.3\nheight = 0.05\n",
         [](double u, double v) { return (u + 0.5) * (u + 0.5) + (v - 0.25) * (v - 0.25) <= 0.09 ? 0.05 : 0.0; }},
        {"piston = 1.0\n[[surface.masks]]\ncircle = [0.5, 0.5, 0.25]\n",
         [](double u, double v) { return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) <= 0.0625 ? NAN : 1.0; }},
        {"piston = 1.0\n[[surface.masks]]\nrect = [-1.0, -1.0, 0.0, 0.0]\n",
         [](double u, double v) { return u >= -1 && u <= 0 && v >= -1 && v <= 0 ? NAN : 1.0; }},
        {"piston = 1.0\n[[surface.masks]]\ncircle = [0.0, 0.0, 0.9]\noutside = true\n",
         [](double u, double v) { return u * u + v * v <= 0.81 ? 1.0 : NAN; }},
    };
    for (const TermCase &c : cases) {
        // Each case gets its own world, which lasts until the end of the loop body, so no term
        // carries over into the next case.
        SimWorld world(camera() + "[surface]\n" + c.surface);
        ASSERT_TRUE(world.ok()) << world.error();
        std::vector<double> h = heights();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                double u, v;
                coords(x, y, &u, &v);
                double want = c.height(u, v), got = h[size_t(y) * kW + x];
                // NaN compares false with everything, so masked pixels need their own branch. In
                // the other branch an unexpected NaN still fails, as its difference is never
                // within the tolerance.
                if (std::isnan(want))
                    ASSERT_TRUE(std::isnan(got)) << c.surface << " at " << x << "," << y;
                else
                    ASSERT_NEAR(got, want, 1e-12) << c.surface << " at " << x << "," << y;
            }
        }
    }
}

TEST(Surface, WindowsOfTheMapAndTheirLimits)
{
    SimWorld world(camera() + "[surface]\ntilt = [1.0, 0.0]\n");
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<double> all = heights(), part(6);
    // The window is packed by its own width: row y starts at part[3 * y], while the same row
    // starts at (20 + y) * 64 + 10 in the full map.
    ASSERT_EQ(sim().surface_heights(10, 20, 3, 2, part.data()), SIM_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(part[size_t(y) * 3 + x], all[size_t(20 + y) * kW + 10 + x]);
    // Columns 62 to 64 would pass the last column, 63; a window over the edge is refused, not cut
    // short.
    EXPECT_EQ(sim().surface_heights(62, 0, 3, 1, part.data()), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().surface_heights(-1, 0, 1, 1, part.data()), SIM_BAD_ARGUMENT);
}

TEST(Render, FourPhaseStepsRecoverTheSurface)
{
    // Steps of a quarter wave of PZT travel shift the fringes by a quarter period each; the
    // four-bucket phase is then the surface's phase 4 pi h (reflection doubles the path).
    const double wavelength_nm = 632.8;
    SimWorld world(camera("noise = 0.0\nbits = 12\n") +
                   "[surface]\ntilt = [0.7, 0.3]\npower = 0.4\ncontrast = 0.8\n"
                   "[[surface.steps]]\nat = [0.3, 0.0]\nheight = 0.1\n"
                   "[light]\nbrightness = 0.9\n");
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<double> h = heights();
    std::vector<std::vector<uint16_t>> frames;
    for (int k = 0; k < 4; ++k)
        frames.push_back(render(k * wavelength_nm / 8.0));
    double worst = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        // Frame k goes as A + B cos(phase + k pi/2). So frame 0 minus frame 2 is 2B cos(phase),
        // frame 3 minus frame 1 is 2B sin(phase), and the mean A cancels in both.
        double phase = std::atan2(double(frames[3][i]) - frames[1][i], double(frames[0][i]) - frames[2][i]);
        // atan2 gives the phase only within one turn, so whole turns are removed before comparing.
        // With h = 0.3 the surface phase is 3.77, atan2 gives -2.51, and the difference of -6.28
        // reduces to 0.
        double diff = std::remainder(phase - 4 * M_PI * h[i], 2 * M_PI);
        worst = std::max(worst, std::fabs(diff));
    }
    // Rounding to whole counts shifts each difference by at most 1 in 2B, about 2948 counts, or
    // under 0.0005 rad in all; the limit leaves room for ten times that.
    EXPECT_LT(worst, 0.005);
    // The fringes' mean and modulation: A = brightness x half full scale, B = contrast x A.
    double a = (double(frames[0][100]) + frames[2][100]) / 2, b = std::hypot(double(frames[0][100]) - frames[2][100],
                                                                              double(frames[3][100]) - frames[1][100]) / 2;
    // A is 1842.75 and B 1474.2, so the crests reach about 3317 counts and stay below full scale;
    // clipping would spoil both the phase and these figures.
    EXPECT_NEAR(a, 0.9 * 4095 / 2, 1.0);
    EXPECT_NEAR(b, 0.8 * 0.9 * 4095 / 2, 1.0);
}

TEST(Render, MasksAreDarkBadPixelsFixedAndLightClipped)
{
    SimWorld world(camera("noise = 0.0\nbits = 8\ngain = 3.0\nsaturation = 200\nbad_pixels = [[3, 4, 17]]\n") +
                   "[surface]\ntilt = [2.0, 0.0]\n[[surface.masks]]\nrect = [-0.2, -0.2, 0.2, 0.2]\n");
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<double> h = heights();
    std::vector<uint8_t> f(size_t(kW) * kH);
    ASSERT_EQ(sim().render_frame(f.data(), kW, kH, 8, 0.0, 1), SIM_OK);
    int clipped = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        // The bad pixel is given as x, y, value, hence index 4 * 64 + 3. It is tested first
        // because its fixed value holds whatever the surface does there.
        if (i == size_t(4) * kW + 3)
            EXPECT_EQ(f[i], 17);
        else if (std::isnan(h[i]))
            EXPECT_EQ(f[i], 0) << i;
        else
            EXPECT_LE(f[i], 200);
        clipped += f[i] == 200;
    }
    // Without this count the upper limit alone would also pass on a frame that never got bright
    // enough to clip.
    EXPECT_GT(clipped, 0);
}

TEST(Render, TheLightRegisterOfTheBoardDimsTheFrame)
{
    SimWorld world(camera("noise = 0.0\n", "board = \"Dunlin\"\n") + "[surface]\ncontrast = 0.0\n");
    ASSERT_TRUE(world.ok()) << world.error();
    auto write_light = [](int value) {
        // The 12-bit value is split over two registers, the low eight bits in 12 and the rest in
        // 13: 1365 goes out as 0x55 and 0x05.
        rtioRequest low{4, 12, uint32_t(value & 0xFF)}, high{4, 13, uint32_t(value >> 8)};
        // An ASSERT inside a lambda leaves only the lambda, so after a failed write the test
        // itself goes on.
        ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &low), 0);
        ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &high), 0);
    };
    write_light(0);
    EXPECT_EQ(sim().light_level(), 0.0);
    // With contrast 0 and no noise the frame is flat, so one pixel speaks for all of them.
    EXPECT_EQ(render(0.0)[500], 0);
    write_light(4095);
    EXPECT_EQ(sim().light_level(), 1.0);
    EXPECT_EQ(render(0.0)[500], 2048);   // half of full scale at contrast 0
    write_light(1365);
    // A third of full light gives 682.5 counts, which rounds up to 683.
    EXPECT_EQ(render(0.0)[500], uint16_t(std::floor(1365.0 / 4095 * 4095 / 2 + 0.5)));
}

// The light comes from the device the instrument drives: an attenuator listed beside the board but
// never moved takes no part, whatever its place in the device list; the device set last gives the
// light.
TEST(Render, AnAttenuatorNeverMovedDoesNotDarkenTheWorld)
{
    SimWorld world(camera("noise = 0.0\n", "board = \"Dunlin\"\n") +
                   "[surface]\ncontrast = 0.0\n[light]\nlevel = 0.5\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
    ASSERT_TRUE(world.ok()) << world.error();
    EXPECT_EQ(sim().light_level(), 0.5) << "nothing set yet: the scenario's level";
    rtioRequest low{4, 12, 4095 & 0xFF}, high{4, 13, 4095 >> 8};
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &low), 0);
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &high), 0);
    EXPECT_EQ(sim().light_level(), 1.0) << "the board's light register, the attenuator never moved";
    EXPECT_EQ(render(0.0)[500], 2048);
    ASSERT_EQ(sim().device_set("COM3", "position", 2500), SIM_OK);
    EXPECT_EQ(sim().light_level(), 0.25) << "the attenuator, moved last";
    // Only the high byte is written again, with the value it already had. The low byte still holds
    // 0xFF, so the level is back at 1.0: a write makes the board the last device set even when it
    // changes nothing.
    ASSERT_EQ(rtio_device_call(0, RTIO_IOCTL_CODE, &high), 0);
    EXPECT_EQ(sim().light_level(), 1.0) << "the board again, written last";
}

TEST(Render, DefocusLowersTheModulation)
{
    // The stage position is part of the scenario, so each call builds its own world and measures B
    // from four phase steps at one pixel.
    auto modulation = [](const std::string &z_position) {
        SimWorld world(camera("noise = 0.0\nbits = 16\n") + "[surface]\ntilt = [0.5, 0.0]\n[stage]\nbest_focus = 2.0\n"
                       "depth_of_focus = 0.5\n[[stage.axes]]\nname = \"z\"\nmin = 0.0\nmax = 5.0\nposition = " +
                       z_position + "\n");
        EXPECT_TRUE(world.ok()) << world.error();
        std::vector<std::vector<uint16_t>> f;
        for (int k = 0; k < 4; ++k)
            f.push_back(render(k * 632.8 / 8.0, 16));
        return std::hypot(double(f[0][10]) - f[2][10], double(f[3][10]) - f[1][10]) / 2;
    };
    double focused = modulation("2.0"), off = modulation("2.5");
    // The stage is 0.5 from best focus, exactly one depth of focus, where the modulation falls to
    // 1/e, about 0.368. Taking the ratio removes the brightness and contrast.
    EXPECT_NEAR(off / focused, std::exp(-1.0), 1e-3);
}

TEST(Render, NoiseHasItsSpreadAndFollowsTheSeed)
{
    SimWorld world(camera("noise = 4.0\nbits = 12\n") + "[surface]\ncontrast = 0.0\n");
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<uint16_t> a = render(0.0, 12, 7), b = render(0.0, 12, 7), c = render(0.0, 12, 8);
    // Whole frames are compared: the same seed must repeat every pixel, while another seed need
    // differ in only one.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double mean = 0, var = 0;
    for (uint16_t v : a)
        mean += v;
    mean /= double(a.size());
    for (uint16_t v : a)
        var += (v - mean) * (v - mean);
    double sigma = std::sqrt(var / double(a.size() - 1));
    // Noise is given in counts of the camera's own depth (12 bits here).
    EXPECT_NEAR(mean, 2048, 0.5);
    // The surface adds no spread at contrast 0, so sigma is the noise alone. Over 3072 pixels its
    // estimate varies by about 0.05, well inside the tolerance.
    EXPECT_NEAR(sigma, 4.0, 0.3);
}

TEST(Render, RefusesSizesAndDepthsItCannotMake)
{
    SimWorld world(camera());
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<uint16_t> f(size_t(kW) * kH);
    // Depths 7 and 17 lie just outside the accepted ends, 8 and 16.
    EXPECT_EQ(sim().render_frame(f.data(), kW, kH, 7, 0.0, 1), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().render_frame(f.data(), kW, kH, 17, 0.0, 1), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().render_frame(f.data(), 0, kH, 8, 0.0, 1), SIM_BAD_ARGUMENT);
    EXPECT_EQ(sim().render_frame(nullptr, kW, kH, 8, 0.0, 1), SIM_BAD_ARGUMENT);
    // The requested size and depth need not match the camera's: a quarter-size frame at 16 bits is
    // made from a 64 by 48 scenario.
    EXPECT_EQ(sim().render_frame(f.data(), kW / 2, kH / 2, 16, 0.0, 1), SIM_OK);
}
