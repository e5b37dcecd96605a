// The gain control and the ramp-gain calibration typed in the console on the simulated instrument:
// the demo and the scenarios of demo/scenarios (a light too dim, one saturating above half, stray
// light; PZTs of other gains). The light settles with the frames' brightest modulated samples at
// the target, the calibrated gain is the ramp's default over the PZT's gain factor, a gain written by
// hand reaches the Dunlin's loaded ramp, and the phase step of an uncalibrated ramp is the one the PZT's
// gain makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/fb_file.h"
#include "core/framebuf.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

using console_harness::run_piped;

namespace {

const char kOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\n";

// The numbers printed on the line after `label` (printed as `print "label"`).
std::vector<double> gain_numbers_after(const std::string &out, const std::string &label)
{
    std::vector<double> v;
    size_t at = out.find(label + "\n");
    if (at == std::string::npos)
        return v;
    std::string line = out.substr(at + label.size() + 1);
    line = line.substr(0, line.find('\n'));
    std::istringstream in(line);
    for (double x; in >> x;)
        v.push_back(x);
    return v;
}

// The modulated samples (depth above 30) of the quarter-fringe frame sets starting at frames 0 and
// 1 of a 5-frame grab, brightest first.
std::vector<int> modulated_samples(const std::string &grab_file, int start)
{
    mt_frame_buf_t fb{};
    mt_init_fb(&fb);
    EXPECT_EQ(fb_read_file(grab_file.c_str(), &fb), 0);
    std::vector<int> samples;
    if (fb.matrix == nullptr || fb.n_buckets < start + 4) {
        mt_free_fb(&fb);
        return samples;
    }
    const int w = fb.window.width, h = fb.window.height, stride = fb.stored.width;
    const int ox = fb.window.x - fb.stored.x, oy = fb.window.y - fb.stored.y;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = mt_fb_frame(&fb, start + k)[(y + oy) * stride + x + ox];
            if (std::max(std::abs(v[0] - v[2]), std::abs(v[1] - v[3])) > 30)
                samples.insert(samples.end(), v, v + 4);
        }
    mt_free_fb(&fb);
    std::sort(samples.rbegin(), samples.rend());
    return samples;
}

// After the phase control: the 11th brightest modulated sample reaches the target (204 of 255) and
// at most 3 saturated samples stay beyond the 10 tolerated, in both sample sets.
void expect_settled(const DemoCopy &world, const std::string &grab)
{
    for (int start = 0; start < 2; ++start) {
        std::vector<int> s = modulated_samples(world.path(grab), start);
        ASSERT_GT(s.size(), 11u) << grab;
        EXPECT_GE(s[10], 204) << grab << " from frame " << start;
        EXPECT_LE(std::count(s.begin(), s.end(), 255), 10 + 3) << grab << " from frame " << start;
    }
}

TEST(PhaseControl, TheDemoSettlesFromBrightAndFromDark)
{
    DemoCopy world("scenario.toml", 8.0);
    std::string out = world.run(std::string(kOn) + "di.ac.trace_sw_llc = 1\nwrite inst llc bright\nacquire 1 0\n"
                                "write grab \"bright.fb\"\nprint \"dark\"\nwrite inst llc dark\nacquire 1 0\n"
                                "write grab \"dark.fb\"\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    const size_t dark = out.find("dark\n");
    ASSERT_NE(dark, std::string::npos) << out;
    for (const std::string &part : {out.substr(0, dark), out.substr(dark)})
        EXPECT_TRUE(has(part, "OK\nEnd ag_phase_agc\n")) << part;
    expect_settled(world, "bright.fb");
    expect_settled(world, "dark.fb");
}

TEST(PhaseControl, ALightTooDimRisesToFullLightAndSucceeds)
{
    DemoCopy world("scenarios/dim.toml", 8.0);
    std::string out = world.run(std::string(kOn) + "write inst llc dark\ndi.ac.trace_sw_llc = 1\nacquire 1 0\n"
                                "print \"level\"\nprint di.ac.light_level\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    const size_t at50 = out.find("pcnt   = 50.0\n"), at75 = out.find("pcnt   = 75.0\n"),
                 at87 = out.find("pcnt   = 87.5\n");
    EXPECT_TRUE(at50 < at75 && at75 < at87 && at87 != std::string::npos) << out;
    EXPECT_TRUE(has(out, "End ag_phase_agc\n")) << out;
    std::vector<double> level = gain_numbers_after(out, "level");
    ASSERT_EQ(level.size(), 1u) << out;
    EXPECT_LE(level[0], 4095 * 0.01) << "within 1 % of full light (level 0)";
}

TEST(PhaseControl, ALightSaturatingAboveHalfSettlesBelowHalf)
{
    DemoCopy world("scenarios/bright.toml", 8.0);
    std::string out = world.run(std::string(kOn) + "write inst llc bright\ndi.ac.trace_sw_llc = 1\nacquire 1 0\n"
                                "write grab \"settled.fb\"\nprint \"level\"\nprint di.ac.light_level\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_TRUE(has(out, "pcnt   = 50.0\n")) << out;
    EXPECT_TRUE(has(out, "OK\nEnd ag_phase_agc\n")) << out;
    std::vector<double> level = gain_numbers_after(out, "level");
    ASSERT_EQ(level.size(), 1u) << out;
    EXPECT_GT(level[0], 4095 * 0.5) << "below half the light (level 4095 is dark)";
    expect_settled(world, "settled.fb");
}

TEST(PhaseControl, StrayLightCannotBeControlled)
{
    DemoCopy world("scenarios/stray.toml", 8.0);
    std::string out = world.run(std::string(kOn) + "write inst llc bright\nacquire 1 0\nwrite inst llc dark\n"
                                "acquire 1 0\n");
    size_t first = out.find("Error:\nWexhaven: ERR_AC_CANT_AGC\n");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("Error:\nWexhaven: ERR_AC_CANT_AGC\n", first + 1), std::string::npos) << out;
}

// The calibrated gain of every demo ramp (selected in turn) against its default gain over kappa.
void expect_calibrated(const std::string &scenario, double kappa)
{
    DemoCopy world(scenario, 8.0);
    std::string input = std::string(kOn) + "write inst llc 1000\n";
    for (int i = 0; i < 4; ++i)
        input += "si.rampIndex = " + std::to_string(i) + "\nacquire 0 1\nprint \"ramp " + std::to_string(i) +
                 "\"\nprint di.ac.n_buckets, di.ac.ramp_gain, di.ac.ramp_gain_dflt\n";
    std::string out = world.run(input);
    EXPECT_FALSE(has(out, "Error")) << out;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        std::vector<double> v = gain_numbers_after(out, "ramp " + std::to_string(i));
        ASSERT_EQ(v.size(), 3u) << out;
        const int buckets = static_cast<int>(v[0]);
        const double want = v[2] / kappa;
        const double tolerance = buckets == 5 || buckets == 11 ? 0.01 : 0.03;
        EXPECT_NEAR(v[1], want, want * tolerance) << buckets << " buckets at kappa " << kappa;
        seen.push_back(buckets);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{5, 7, 11, 13}));
}

TEST(RampCalibration, AWeakerPzt)
{
    expect_calibrated("scenarios/pzt-0.92.toml", 0.92);
}

TEST(RampCalibration, AStrongerPzt)
{
    expect_calibrated("scenarios/pzt-1.08.toml", 1.08);
}

TEST(RampCalibration, APztOfHalfTheGainIsOutOfRange)
{
    DemoCopy world("scenarios/pzt-0.5.toml", 8.0);
    std::string out = world.run(std::string(kOn) + "write inst llc 1000\nacquire 0 1\n");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(out, m, std::regex("ac_ramp_calibrate_5_11: gain=[0-9]+ out of range \\[205,3891\\]\n"
                                                     "Error:\nWexhaven: ERR_AC_CANT_CALIBRATE\n")))
        << out;
}

// On the Dunlin the gain is baked into the ramp as its slot is loaded, and `ri.rampGain` is the one way to
// set a gain by hand there: a gain written after the ramp is in its slot reaches the board at the next
// acquisition and the record names what the board plays. Without the calibration the phase step follows
// the gain written (256 cos of a quarter fringe times gain over 2048); with it, on a PZT 10 % strong,
// the calibration starts from what the board plays and ends with the record and the board at 2048 / 1.1
// whatever gain was written. The grab road (a grab with the ramp selected, the ramp started by hand,
// also by the Dunlin board's own start) plays the gain written too, both ways, on the Dunlin and on a
// CAN PZT node, whose tables keep the channel gains last written to them.
struct ByHand {
    const char *name;
    const char *scenario;
    const char *acquisition;
    std::vector<int> gains;
    double (*record)(int gain);   // ri.rampGain after the acquisition, within record_within
    double record_within;
    double (*step)(int gain);     // ac_calibrate() of its frames, within 20
    const char *setup = "";       // after the power-on, before the first acquisition
    const char *cal = "dunlin.cal";
};

void PrintTo(const ByHand &c, std::ostream *os)
{
    *os << c.name;
}

class RampGainByHand : public ::testing::TestWithParam<ByHand> {};

TEST_P(RampGainByHand, TheGainWrittenAfterTheRampIsLoadedIsPlayed)
{
    const ByHand &c = GetParam();
    DemoCopy world(c.scenario, 8.0);
    std::string input = "reset 1 \"" + std::string(c.cal) + "\"\nreset inst 1\nwindow default\nwrite inst llc 1000\n" +
                        c.setup + c.acquisition;
    for (int gain : c.gains)
        input += "ri.rampGain = " + std::to_string(gain) + "\n" + c.acquisition + "print \"gain " + std::to_string(gain) +
                 "\"\nprint ri.rampGain, ac_calibrate()\n";
    std::string out = world.run(input);
    EXPECT_FALSE(has(out, "Error")) << out;
    for (int gain : c.gains) {
        std::vector<double> v = gain_numbers_after(out, "gain " + std::to_string(gain));
        ASSERT_EQ(v.size(), 2u) << out;
        EXPECT_NEAR(v[0], c.record(gain), c.record_within) << "written " << gain << "\n" << out;
        EXPECT_NEAR(v[1], c.step(gain), 20) << "written " << gain << "\n" << out;
    }
}

double gain_written(int gain)
{
    return double(gain);
}

double uncalibrated_step(int gain)
{
    return 256.0 * std::cos(M_PI / 2 * gain / 2048.0);
}

const char kGrabRoad[] = "grab 0\nrr_ramp_start(ri.slot)\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n";
const char kSelected[] = "acquire 0 0\ndi.nFrames = rh.nBuckets\n";   // the grab road's ramp

INSTANTIATE_TEST_SUITE_P(
    Dunlin, RampGainByHand,
    ::testing::Values(ByHand{"Uncalibrated", "scenario.toml", "acquire 0 0\n", {1000, 3000, 2048}, gain_written, 0.0,
                             uncalibrated_step},
                      ByHand{"Calibrated", "scenarios/pzt-1.1.toml", "acquire 0 1\n", {1500, 3000, 500},
                             [](int) { return 2048 / 1.1; }, 2048 / 1.1 * 0.01, [](int) { return 0.0; }},
                      ByHand{"GrabRoad", "scenario.toml", kGrabRoad, {1000, 2048}, gain_written, 0.0, uncalibrated_step,
                             kSelected},
                      ByHand{"GrabRoadBoardStart", "scenario.toml",
                             "grab 0\ndunlin_ramp_start(ri.slot)\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n", {1000, 2048},
                             gain_written, 0.0, uncalibrated_step, kSelected}),
    [](const ::testing::TestParamInfo<ByHand> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Can, RampGainByHand,
                         ::testing::Values(ByHand{"GrabRoad", "scenarios/hvtcan.toml", kGrabRoad, {1000, 2048},
                                                  gain_written, 0.0, uncalibrated_step, kSelected, "hvtcan.cal"}),
                         [](const ::testing::TestParamInfo<ByHand> &info) { return std::string(info.param.name); });

// ac_calibrate() and ac_calc_sfactor(1) of an uncalibrated 5-bucket grab: 256 cos of the step.
void expect_step(const std::string &scenario, double kappa)
{
    DemoCopy world(scenario, 8.0);
    std::string out = world.run(std::string(kOn) + "write inst llc 1000\nacquire 0 0\nprint \"step\"\n"
                                "print ac_calibrate(), ac_calc_sfactor(1)\n");
    std::vector<double> v = gain_numbers_after(out, "step");
    ASSERT_EQ(v.size(), 2u) << out;
    const double want = 256.0 * std::cos(kappa * M_PI / 2);
    EXPECT_NEAR(v[0], want, 10) << out;
    EXPECT_NEAR(v[1], want, 10) << out;
}

TEST(PhaseStepEstimate, AShortStep)
{
    expect_step("scenarios/pzt-0.9.toml", 0.9);
}

TEST(PhaseStepEstimate, ALongStep)
{
    expect_step("scenarios/pzt-1.1.toml", 1.1);
}

}  // namespace
