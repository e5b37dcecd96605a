// The measurement road typed in the console on the simulated demo instrument: power-on, window,
// light, acquire, convert, connect, fit, remove and ptov, whose PV must match the scenario's own
// surface (the PV, over the pixels kept, of its heights less their least-squares plane) within 2 % or
// 25 Angstrom; the same on the part in islands, on the serial-board demos with a PZT (also with a
// spoilt answer during their ramp's download) and on WsHvt's laser sweep (also after an early Ctrl-C,
// the light put back as it was); the phase step of the demo ramp; duplicate frames; the wait for the
// first frame of a ramp's grab.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <filesystem>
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
#include "support/sim_world.h"
#include "support/text_find.h"

using console_harness::run_piped;

namespace {

constexpr int W = 640;
constexpr int H = 480;
constexpr double ANGSTROM_PER_WAVE = 6328.0;    // heights in waves of the 632.8 nm laser
constexpr int32_t NO_DATA = 0x7FFFFFF8;

const char kRoad[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\n"
                     "convert\nconnect\nfit\nremove\nptov\n";

uint32_t be32(const std::string &s, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The phase map of a data file: its window and values.
struct Map {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<int32_t> v;
};

Map read_map(const std::string &path)
{
    std::string f = scratch::read_file(path);
    Map m;
    if (f.size() < 76)
        return m;
    uint32_t header = be32(f, 6);
    uint32_t intens = be32(f, 60);
    auto s16 = [&](size_t at) { return static_cast<int16_t>(static_cast<unsigned char>(f[at]) << 8 | static_cast<unsigned char>(f[at + 1])); };
    m.x = s16(64);
    m.y = s16(66);
    m.w = s16(68);
    m.h = s16(70);
    size_t at = header + intens;
    for (int i = 0; i < m.w * m.h && at + 4 <= f.size(); ++i, at += 4)
        m.v.push_back(static_cast<int32_t>(be32(f, at)));
    return m;
}

// The scenario's heights (waves) of the whole camera field, from the world itself.
std::vector<double> heights_of(const std::string &scenario)
{
    std::vector<double> h(static_cast<size_t>(W) * H, NAN);
    if (!sim().loaded || sim().start(scenario.c_str()) != SIM_OK)
        return {};
    sim().surface_heights(0, 0, W, H, h.data());
    sim().stop();
    return h;
}

// The PV in Angstrom of the heights over the kept pixels of the map, less their least-squares plane.
double truth_pv(const Map &map, const std::vector<double> &heights)
{
    double s[3][3] = {}, b[3] = {};
    std::vector<std::array<double, 3>> pts;
    for (int r = 0; r < map.h; ++r)
        for (int c = 0; c < map.w; ++c) {
            int x = map.x + c, y = map.y + r;
            double z = heights[static_cast<size_t>(y) * W + x];
            if (map.v[static_cast<size_t>(r) * map.w + c] >= NO_DATA || std::isnan(z))
                continue;
            double row[3] = {1.0, double(x), double(y)};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    s[i][j] += row[i] * row[j];
                b[i] += row[i] * z;
            }
            pts.push_back({double(x), double(y), z});
        }
    // Gaussian elimination of the 3 x 3 normal equations.
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k) {
            double f = s[k][i] / s[i][i];
            for (int j = 0; j < 3; ++j)
                s[k][j] -= f * s[i][j];
            b[k] -= f * b[i];
        }
    double coef[3];
    for (int i = 2; i >= 0; --i) {
        double v = b[i];
        for (int j = i + 1; j < 3; ++j)
            v -= s[i][j] * coef[j];
        coef[i] = v / s[i][i];
    }
    double lo = INFINITY, hi = -INFINITY;
    for (const auto &p : pts) {
        double r = p[2] - (coef[0] + coef[1] * p[0] + coef[2] * p[1]);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return (hi - lo) * ANGSTROM_PER_WAVE;
}

double printed_pv(const std::string &out)
{
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("PV = +([-0-9.]+) Angstrom")))
        return NAN;
    return std::stod(m[1]);
}

// The PV the road printed in `out` and the scenario's own over the pixels of the road.dat it wrote.
struct Pv {
    double printed = NAN;
    double truth = NAN;
};

Pv pv_of(const DemoCopy &demo, const std::string &out)
{
    Pv pv;
    pv.printed = printed_pv(out);
    Map map = read_map(demo.dir / "road.dat");
    EXPECT_EQ(map.w, W) << out;
    std::vector<double> heights = heights_of(demo.scenario);
    EXPECT_FALSE(heights.empty()) << sim_load_error();
    if (map.w == W && !heights.empty())
        pv.truth = truth_pv(map, heights);
    return pv;
}

// printed: where the console's output goes, when the test wants more of it.
void expect_measured(const DemoCopy &demo, const std::string &road = kRoad, std::string *printed = nullptr)
{
    std::string out = demo.run(road + "write data \"road.dat\"\n");
    if (printed != nullptr)
        *printed = out;
    ASSERT_FALSE(has(out, "Error")) << out;
    Pv pv = pv_of(demo, out);
    double allowed = std::max(0.02 * pv.truth, 25.0);
    EXPECT_NEAR(pv.printed, pv.truth, allowed) << out;
}

TEST(Measurement, TheDemoSurfaceIsMeasured)
{
    expect_measured(DemoCopy());
}

TEST(Measurement, ThePartInIslandsIsMeasured)
{
    expect_measured(DemoCopy("islands.toml"));
}

// The serial-board demos with a PZT measure the surface with their own ramps and the light their
// power-on leaves.
TEST(Measurement, TheSerialBoardDemosAreMeasured)
{
    for (const char *name : {"vovegp", "hvt", "tru"}) {
        SCOPED_TRACE(name);
        expect_measured(DemoCopy(std::string("scenarios/") + name + ".toml"),
                        std::string("reset 1 \"") + name + ".cal\"\nreset inst 1\nwindow default\nacquire 0 0\n"
                        "convert\nconnect\nfit\nremove\nptov\n");
    }
}

// The board keeps the points of every ramp-data frame it takes: a spoilt answer to one (the middle
// frame of the road's download, found in the board's log of a clean road) is not followed by that
// frame alone, the ramp is loaded anew, and the road measures what the clean road measures, within its
// noise (a frame stored twice shifts the ramp: the PV came out 2 to 4 % high).
TEST(Measurement, ASpoiltAnswerToARampDataFrameMeasuresAsTheCleanRoad)
{
    for (const char *name : {"vovegp", "hvt", "tru"}) {
        SCOPED_TRACE(name);
        const std::string scenario = std::string("scenarios/") + name + ".toml";
        const std::string road = std::string("reset 1 \"") + name + ".cal\"\nreset inst 1\nwindow default\n"
                                 "acquire 0 0\nconvert\nconnect\nfit\nremove\nptov\n";
        DemoCopy clean(scenario, 4.0, "log_dir = \"logs\"\n");
        std::filesystem::create_directory(clean.path("scenarios/logs"));
        const std::string clean_out = clean.run(road);
        ASSERT_FALSE(has(clean_out, "Error")) << clean_out;
        // The board's calls, one a line; only a ramp-data frame carries hundreds of bytes.
        std::vector<int> frames;
        std::istringstream calls(scratch::read_file(clean.path("scenarios/logs/COM3.log")));
        int call = 0;
        for (std::string line; std::getline(calls, line);) {
            ++call;
            if (line.size() > 200)
                frames.push_back(call);
        }
        ASSERT_GE(frames.size(), 3u) << "a download of several frames";
        const size_t middle = frames.size() / 2;

        DemoCopy spoilt(scenario, 4.0, "", "\n[[faults]]\ndevice = \"COM3\"\nkind = \"checksum\"\nfrom = " +
                                               std::to_string(frames[middle]) + "\n");
        const std::string out = spoilt.run(road);
        EXPECT_TRUE(has(out, "ur_readQB: checksum err")) << out;
        EXPECT_TRUE(has(out, "rr_download_ramp: block " + std::to_string(middle + 1) + " of " +
                                 std::to_string(frames.size()) + " failed, loading the ramp again\n"))
            << out;
        EXPECT_FALSE(has(out, "Error")) << out;
        EXPECT_NEAR(printed_pv(out), printed_pv(clean_out), 25.0) << clean_out << out;
    }
}

// HvtCan steps the phase with the triple PZT node playing the CAN ramps; its light is settled by the
// gain control turning the ND wheel. The KQ7000 scans with its PIFOC: it has no PZT for a phase
// measurement, so acquire refuses the PMI ramp.
TEST(Measurement, TheCanDemosAreMeasured)
{
    expect_measured(DemoCopy("scenarios/hvtcan.toml"),
                    "reset 1 \"hvtcan.cal\"\nreset inst 1\nwindow default\nwrite inst llc auto\nacquire 0 0\n"
                    "convert\nconnect\nfit\nremove\nptov\n");
    DemoCopy kq("scenarios/kq7000.toml");
    std::string out = kq.run("reset 1 \"kq7000.cal\"\nreset inst 1\nprint \"pzt\"; si.pztType\nacquire 0 0\n");
    EXPECT_TRUE(has(out, "Instrument ON\n")) << out;
    EXPECT_TRUE(has(out, "\npzt1\n")) << out;   // the PIFOC
    EXPECT_TRUE(has(out, "Error:\nInstrument PZT not selected\n")) << out;
}

// Where the brightest 100 pixels of a frame of the grab file begin: the level the CAN gain control
// brings to its target.
int brightest_hundred(const std::string &grab_file, int frame)
{
    mt_frame_buf_t fb{};
    mt_init_fb(&fb);
    EXPECT_EQ(fb_read_file(grab_file.c_str(), &fb), 0) << grab_file;
    if (fb.matrix == nullptr || fb.n_buckets <= frame) {
        mt_free_fb(&fb);
        return -1;
    }
    std::vector<int> count(256, 0);
    const uint8_t *pixels = mt_fb_frame(&fb, frame);
    for (int y = 0; y < fb.stored.height; ++y)
        for (int x = 0; x < fb.stored.width; ++x)
            ++count[pixels[y * fb.stored.width + x]];
    mt_free_fb(&fb);
    int sum = 0, level = 255;
    for (; level > 0 && (sum += count[level]) < 100; --level) {
    }
    return level;
}

// The HvtCan demo with its ND wheel started far off the light it needs: the gain control turns the
// wheel until it holds still with the brightest pixels at the target, and the road then measures.
TEST(Measurement, AnHvtCanNdWheelStartedOffTargetIsRegulatedThenMeasures)
{
    DemoCopy demo("scenarios/hvtcan.toml", DemoCopy::kCanGainControlSpeed, "",
                  "\n[[settings]]\ndevice = \"CAN64\"\nname = \"level\"\nvalue = 32768\n");   // half the light
    demo.timeout_ms = 240000;
    // The wheel is taken as settled once four reads a second apart find it where it was.
    std::string out;
    expect_measured(demo, "reset 1 \"hvtcan.cal\"\nreset inst 1\nwrite inst llc auto\n"
                          "10 last = -1\n20 same = 0\n30 for i = 1 to 600\n40 wait 1\n50 level = ac_llc_read()\n"
                          "60 if level = last then same = same + 1 else same = 0\n70 if same = 4 then goto 100\n"
                          "80 last = level\n90 next i\n100 print \"held\"; level\nrun\n"
                          "window default\nacquire 0 0\nwrite grab \"agc.fb\"\nconvert\nconnect\nfit\nremove\nptov\n",
                    &out);
    // The gain control runs from the power-on, so the level the scenario put the wheel at (half the
    // light: attenuation 32767) may be gone before any read: the wheel holds a level the gain control
    // wrote, with the brightest pixels at the target.
    std::smatch held;
    ASSERT_TRUE(std::regex_search(out, held, std::regex("\nheld([0-9]+)\n"))) << out;
    EXPECT_NE(std::stoi(held[1]), 32767) << out;
    // Target 180 of 255 ("LLC Target 180"): (B + 1) / 256 within 1/32 of 181 / 256.
    const int b = brightest_hundred(demo.path("agc.fb"), 0);
    EXPECT_NEAR(b, 180, 8);
}

// WsHvt steps the phase by the wave monitor's laser sweep: the acquisition function with its defaults
// (gain control and ramp calibration on) and the selected ramp's buckets and gains.
TEST(Measurement, TheWsHvtSweepIsMeasured)
{
    expect_measured(DemoCopy("scenarios/wshvt.toml", DemoCopy::kSweepSpeed),
                    "reset 1 \"wshvt.cal\"\nreset inst 1\nwindow default\ndg_ac_defaults()\n"
                    "di.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = ri.rampGain\n"
                    "di.ac.ramp_gain_dflt = rh.rampGainDflt\ndi.ac.avg_count = 1\nac_acquire()\n"
                    "convert\nconnect\nfit\nremove\nptov\n");
}

const char kWsHvtOn[] = "reset 1 \"wshvt.cal\"\nreset inst 1\nwindow default\ndg_ac_defaults()\n"
                        "di.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = ri.rampGain\n"
                        "di.ac.ramp_gain_dflt = rh.rampGainDflt\ndi.ac.avg_count = 1\n";
const char kAnalysis[] = "convert\nconnect\nfit\nremove\nptov\nwrite data \"road.dat\"\n";
// Undisturbed WsHvt roads agree within a few Angstrom; a light or a step that is off moves the PV
// by tens.
constexpr double kWsHvtNoise = 15.0;

// A monitor whose sweep steps 20 % more than a quarter fringe at the ramp's default gain: its step
// follows the gain, so the ramp-gain calibration lowers the gain by that factor, the step comes back
// to a quarter fringe (ac_calibrate gives 256 cos of the step: within 3 degrees of 90) and the road
// measures within 1 %.
TEST(Measurement, AWsHvtSweepTwentyPercentLongIsCalibratedBackToAQuarterFringe)
{
    DemoCopy demo("scenarios/wshvt.toml", DemoCopy::kSweepSpeed);
    const double step_nm = 1.2 * demo.setting("", "wavelength") * 1000.0 / 8.0;
    demo.replace("model = \"WaveMonitor\"\ncom = 7", "model = \"WaveMonitor\"\ncom = 7\nstep_nm = " + std::to_string(step_nm));
    std::string out = demo.run(std::string(kWsHvtOn) + "print \"default\"; di.ac.ramp_gain\nac_acquire()\n"
                               "print \"calibrated\"; di.ac.ramp_gain; \" \"; ac_calibrate()\n" + kAnalysis);
    ASSERT_FALSE(has(out, "Error")) << out;
    std::smatch d, c;
    ASSERT_TRUE(std::regex_search(out, d, std::regex("default *([0-9]+)\n"))) << out;
    ASSERT_TRUE(std::regex_search(out, c, std::regex("calibrated *([0-9]+) +(-?[0-9]+)\n"))) << out;
    const double dflt = std::stod(d[1]);
    EXPECT_NEAR(std::stod(c[1]), dflt / 1.2, dflt / 1.2 * 0.03) << out;
    EXPECT_LE(std::abs(std::stoi(c[2])), 13) << out;
    Pv pv = pv_of(demo, out);
    EXPECT_NEAR(pv.printed, pv.truth, 0.01 * pv.truth) << out;
}

// A monitor whose sweep starts 20 frames after it is asked: its first bucket lies past the ring's
// first pass (the five buckets' ring holds fifteen frames), so the ring must hold the grab's latest
// frames; turned to that bucket it holds the sweep, which steps a quarter fringe (ac_calibrate gives
// 256 cos of the step) and measures the surface as an undelayed sweep does. The world runs at a
// quarter speed: the monitor answers for the moment it is asked, not for the frame the console has
// reached, and rendering the full field on a busy machine must not put the console frames behind the
// camera before the sweep has ended.
TEST(Measurement, AWsHvtSweepThatStartsPastTheRingsFirstPassIsMeasured)
{
    DemoCopy demo("scenarios/wshvt.toml", DemoCopy::kSweepSpeed);
    demo.timeout_ms = 240000;
    demo.replace("model = \"WaveMonitor\"\ncom = 7", "model = \"WaveMonitor\"\ncom = 7\nstart_frames = 20");
    std::string out = demo.run(std::string(kWsHvtOn) + "print \"buckets\"; rh.nBuckets\nac_acquire()\n"
                               "print \"step\"; ac_calibrate()\n" + kAnalysis);
    ASSERT_FALSE(has(out, "Error")) << out;
    std::smatch buckets, step;
    ASSERT_TRUE(std::regex_search(out, buckets, std::regex("\nbuckets *([0-9]+)\n"))) << out;
    ASSERT_LE(std::stoi(buckets[1]) + 10, 20) << "the first bucket lies past the ring's first pass: " << out;
    ASSERT_TRUE(std::regex_search(out, step, std::regex("\nstep *(-?[0-9]+)\n"))) << out;
    EXPECT_NEAR(std::acos(std::stoi(step[1]) / 256.0) * 180.0 / M_PI, 90.0, 3.0) << out;
    Pv pv = pv_of(demo, out);
    EXPECT_NEAR(pv.printed, pv.truth, 0.005 * pv.truth) << out;
}

// The light the board is left at before the road: level 0 and level 10 (the brightest of the HVT's
// range) both light the camera well, so the road measures the same surface within its noise.
TEST(Measurement, TheWsHvtRoadMeasuresTheSameAtLightLevels0And10)
{
    double pv[2] = {NAN, NAN};
    const int levels[2] = {0, 10};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(levels[i]);
        DemoCopy demo("scenarios/wshvt.toml", DemoCopy::kSweepSpeed);
        std::string out = demo.run(std::string(kWsHvtOn) + "qb_write_llc(" + std::to_string(levels[i]) + ")\n"
                                   "ac_acquire()\n" + kAnalysis);
        ASSERT_FALSE(has(out, "Error")) << out;
        Pv p = pv_of(demo, out);
        EXPECT_NEAR(p.printed, p.truth, 0.005 * p.truth) << out;
        pv[i] = p.printed;
    }
    EXPECT_NEAR(pv[0], pv[1], kWsHvtNoise);
}

// A Ctrl-C early in a WsHvt acquisition, once its light is set (the monitor's first sweep-status
// answer is held back 3 s so that the break comes there): the light goes back to what it was, the
// board's automatic control or a manual level, and the next acquisition measures as an undisturbed one.
struct LightBefore {
    const char *name;
    const char *set;          // what puts the light there before the acquisition, and prints `ready`
    const char *ready;
    const char *mode;         // the line `read inst llc status` ends with after the break
    const char *acquisition;  // the board's light frame (a line of its log) the gain control sends first
    const char *back;         // the frame that puts the light back, the next light frame after it
};

void PrintTo(const LightBefore &c, std::ostream *os)
{
    *os << c.name;
}

class WsHvtAbortedEarly : public ::testing::TestWithParam<LightBefore> {};

TEST_P(WsHvtAbortedEarly, LeavesTheLightAsItWas)
{
    const LightBefore &c = GetParam();
    // Calls of the monitor: scale, status and calibration at power-on, the range of the ramp gain
    // twice, then the first sweep-status query of the acquisition.
    DemoCopy demo("scenarios/wshvt.toml", DemoCopy::kSweepSpeed, "log_dir = \"logs\"\n",
                  "\n[[faults]]\ndevice = \"COM7\"\nkind = \"late\"\nvalue = 3000\nfrom = 6\n");
    std::filesystem::create_directory(demo.path("scenarios/logs"));
    console_harness::PtySession s({}, demo.options());
    ASSERT_TRUE(s.started());
    s.send(std::string(kWsHvtOn) + c.set);
    ASSERT_TRUE(s.expect(c.ready, 60000)) << s.output();
    s.send("ac_acquire()\n");
    // While the console waits for the held-back answer on the monitor's line.
    ASSERT_TRUE(s.ctrl_c_once_running("ac_acquire()\n", demo.line_of(s.pid(), "COM7"))) << s.output();
    ASSERT_TRUE(s.expect("Wexhaven: ERR_WEXHAVEN_ABORTED\n", 30000)) << s.output();
    s.send("read inst llc status\n");
    EXPECT_TRUE(s.expect(c.mode)) << s.output();
    const size_t mark = s.output().size();
    s.send("ac_acquire()\n" + std::string(kAnalysis) + "print \"measured\"\n");
    ASSERT_TRUE(s.expect("measured\n", 60000)) << s.output();
    std::string out = s.output().substr(mark);
    s.send("quit\n");
    EXPECT_NE(s.wait_exit(30000), -1) << s.output();
    // (Read before the scenario's heights are taken: that world writes its own, empty, logs.)
    std::string log = scratch::read_file(demo.path("scenarios/logs/COM3.log"));
    EXPECT_FALSE(has(out, "Error")) << out;
    Pv pv = pv_of(demo, out);
    EXPECT_NEAR(pv.printed, pv.truth, 0.005 * pv.truth) << out;
    // The board's light frames (a line each, the mode command 0x05 or the level command 0x03): the
    // aborted acquisition's first, then the one that puts the light back before anything else sets it.
    size_t set = log.find(c.acquisition);
    ASSERT_NE(set, std::string::npos) << log;
    size_t next = std::min(log.find("\n\\x04\\x05", set + 1), log.find("\n\\x03\\x03", set + 1));
    EXPECT_EQ(next, log.find(c.back, set + 1)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Lights, WsHvtAbortedEarly,
    ::testing::Values(
        // Automatic at the target 180 (0xB4); the gain control switches to manual at level 10.
        LightBefore{"Automatic", "read inst llc status\n", "Mode = Auto\n", "Mode = Auto\n",
                    "\n\\x04\\x05\\x00\\n\\x0F\n", "\n\\x04\\x05\\x01\\xB4\\xBA\n"},
        // Manual at level 50 ("2"): the gain control sets level 10, and the light goes back to 50.
        LightBefore{"ManualLevel", "write inst llc 50\nprint \"light set\"\n", "light set\n", "Mode = Manual\n",
                    "\n\\x03\\x03\\n\\r\n", "\n\\x03\\x0325\n"}),
    [](const ::testing::TestParamInfo<LightBefore> &info) { return std::string(info.param.name); });

// Every family's demo steps its phase a quarter fringe a frame, as the console measures it (the
// phase-step estimate of the acquired frames: 256 cos(step)), and measures its surface: the PZT
// gains of the demos and the ramps' gains agree.
struct FamilyDemo {
    const char *name;
    const char *scenario;
    double speed;
    const char *acquisition;   // after power-on and `window default`, up to the acquired frames
};

void PrintTo(const FamilyDemo &c, std::ostream *os)
{
    *os << c.name;
}

class EveryFamilyDemo : public ::testing::TestWithParam<FamilyDemo> {};

TEST_P(EveryFamilyDemo, StepsAQuarterFringeAndMeasures)
{
    const FamilyDemo &f = GetParam();
    DemoCopy demo(f.scenario, f.speed);
    std::string out;
    expect_measured(demo,
                    std::string("reset 1 \"") + f.name + ".cal\"\nreset inst 1\nwindow default\n" + f.acquisition +
                        "print \"step\"; ac_calibrate()\nconvert\nconnect\nfit\nremove\nptov\n",
                    &out);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\nstep(-?[0-9]+)\n"))) << out;
    const double degrees = std::acos(std::stoi(m[1]) / 256.0) * 180.0 / M_PI;
    EXPECT_NEAR(degrees, 90.0, 3.0) << out;
}

const char kAcquireOnly[] = "acquire 0 0\n";
const char kSweep[] = "dg_ac_defaults()\ndi.ac.n_buckets = rh.nBuckets\ndi.ac.ramp_gain = ri.rampGain\n"
                      "di.ac.ramp_gain_dflt = rh.rampGainDflt\ndi.ac.avg_count = 1\nac_acquire()\n";

INSTANTIATE_TEST_SUITE_P(
    Demos, EveryFamilyDemo,
    ::testing::Values(FamilyDemo{"dunlin", "scenario.toml", 4.0, "write inst llc 1000\nacquire 0 0\n"},
                      FamilyDemo{"hvt", "scenarios/hvt.toml", 4.0, kAcquireOnly},
                      FamilyDemo{"tru", "scenarios/tru.toml", 4.0, kAcquireOnly},
                      FamilyDemo{"vovegp", "scenarios/vovegp.toml", 4.0, kAcquireOnly},
                      FamilyDemo{"hvtcan", "scenarios/hvtcan.toml", DemoCopy::kCanGainControlSpeed, "write inst llc auto\nacquire 0 0\n"},
                      FamilyDemo{"rdxcan", "scenarios/rdxcan.toml", DemoCopy::kCanGainControlSpeed, "write inst llc auto\nacquire 0 0\n"},
                      FamilyDemo{"kq700p", "scenarios/kq700p.toml", 4.0, kAcquireOnly},
                      FamilyDemo{"wshvt", "scenarios/wshvt.toml", DemoCopy::kSweepSpeed, kSweep},
                      FamilyDemo{"wshvtcan", "scenarios/wshvtcan.toml", DemoCopy::kSweepSpeed, kSweep}),
    [](const ::testing::TestParamInfo<FamilyDemo> &info) { return std::string(info.param.name); });

TEST(Measurement, TheDemoRampStepsAQuarterFringe)
{
    DemoCopy demo;
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\n"
                               "acquire 0 0\nprint \"step\"; ac_calibrate()\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("step *(-?[0-9]+)"))) << out;
    EXPECT_LE(std::abs(std::stoi(m[1])), 20) << out;
}

// An interlaced camera exposing field by field: its odd rows see the ramp half a frame later, and
// convert takes that half step out again, so the surface is measured as on the demo camera. On an
// interlaced camera whose fields are exposed together the same correction puts the step in.
TEST(Measurement, AnInterlacedCameraIsMeasuredOnceItsFieldsAreJoined)
{
    auto camera = [](DemoCopy &demo, const char *lines) {
        demo.replace("\nseed = 1", std::string("\nseed = 1\n") + lines);
    };
    {
        DemoCopy demo;
        camera(demo, "interlaced = true\nrow_timing = true\n");
        std::string out = demo.run("reset 1 \"dunlin.cal\"\nprint si.cameraInterlace\n");
        EXPECT_TRUE(has(out, "\n1\n")) << out;
        expect_measured(demo);
    }
    DemoCopy together;
    camera(together, "interlaced = true\n");
    std::string out = together.run(std::string(kRoad) + "write data \"road.dat\"\n");
    Map map = read_map(together.dir / "road.dat");
    ASSERT_EQ(map.w, W) << out;
    std::vector<double> heights = heights_of(together.scenario);
    ASSERT_FALSE(heights.empty());
    EXPECT_GT(printed_pv(out) - truth_pv(map, heights), 200.0) << "an eighth of a fringe between the fields\n" << out;
}

TEST(Measurement, TheDemoCameraFrameIsItsVerticalPeriodInLines)
{
    // 525 lines (1050 half lines) of 800 pixel clocks at 12.6 MHz: one 30 Hz frame, as the demo
    // ramps' headers say. The linearity scenario has the same camera, exposing row by row.
    for (const char *name : {"scenario.toml", "pzt-nonlinear.toml"}) {
        DemoCopy demo(name);
        std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\n"
                                   "print si.cameraVPeriod\nprint si.cameraHPeriod\nprint si.cameraPClock\n"
                                   "print si.cameraRate\n");
        EXPECT_TRUE(has(out, "\n1050\n800\n12.6\n30\n")) << name << "\n" << out;
    }
}

TEST(Measurement, TwoFramesOfAStillNoiseFreeWorldAreDuplicates)
{
    DemoCopy demo;
    std::string text = scratch::read_file(demo.scenario);
    scratch::write_file(demo.scenario, std::regex_replace(text, std::regex("\nnoise = [0-9.]+"), "\nnoise = 0.0"));
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nsi.rampIndex = -1\n"
                               "di.nFrames = 2\ngrab 0\ncopy grab\nfdf\n");
    EXPECT_TRUE(has(out, "Duplicate region in frame   1 containing 307200 pixels\n1 frames contain duplicate regions\n"))
        << out;
}

}  // namespace

// The first frame of a ramp's grab is waited for as long as the ramp runs and a second and a half
// more, in whole seconds (the demo's ramp of about a third of a second gives one second); the
// frames after it get no extra wait. A first frame that comes within that wait is taken; one that
// comes later makes the acquisition try its pass again.
TEST(Measurement, TheFirstFrameIsWaitedForAsLongAsTheRampRuns)
{
    struct Case {
        int late_ms;
        size_t passes;
    } cases[] = {{600, 1}, {5000, 2}};
    for (const Case &c : cases) {
        DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n",
                      "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"late\"\nvalue = " +
                          std::to_string(c.late_ms) + "\naddress = 0\ntimes = 1\n");
        std::filesystem::create_directory(demo.dir / "logs");
        std::string out = demo.run(std::string(kRoad).substr(0, std::string(kRoad).find("convert")) +
                                   "print \"ramp \"; ri.rampDuration\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("ramp +([0-9]+)\n"))) << out;
        const int timeout_ms = (std::stoi(m[1]) + 1500) / 1000 * 1000;
        EXPECT_EQ(timeout_ms, 1000) << out;
        EXPECT_FALSE(has(out, "Error:\n")) << out;
        std::string log = scratch::read_file(demo.path("logs/ZuVov.log"));
        size_t pass = log.find("AcquireStart(1 ");
        ASSERT_NE(pass, std::string::npos) << log;
        const std::string first = "ReadDevice(3 0 " + std::to_string(timeout_ms) + " ";
        EXPECT_EQ(log.substr(log.find("ReadDevice(3 ", pass), first.size()), first) << "the first read waits";
        std::string last = log.substr(log.rfind("AcquireStart(1 "));
        EXPECT_TRUE(has(last, "ReadDevice(3 1 0 ")) << "later frames wait no longer: " << last;
        size_t passes = 0;
        for (size_t at = 0; (at = log.find("AcquireStart(1 ", at)) != std::string::npos; ++at)
            ++passes;
        EXPECT_EQ(passes, c.passes) << c.late_ms << " ms late\n" << log;
    }
}
