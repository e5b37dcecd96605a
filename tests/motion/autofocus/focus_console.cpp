// Autofocus as a user types it, on a copy of the focus demo (the sharpest picture 0.3 mm above Z's
// home): the grabbing scan and the live one find the focus at every frame rate, a frame lost once
// repeats the pass from the top of the range and twice fails with everything put back, a key ends the
// scan early and a key after Ctrl-C stops it, a stage without Z, a range too short to rate a frame, no
// motion set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "motion/logged_frame.h"
#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/scratch.h"

namespace {

using motiontest::logged;

std::vector<std::string> focus_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

const char kBringUp[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nreset motion\nwindow default\nwrite inst llc 1000\n";
// Z's steps per millimetre in the demo's motion configuration (200 steps, 16 microsteps, 1 mm a turn).
constexpr int kZStepsPerMm = 3200;
// How long a console may take before it counts as hung: a scan runs in world time, sped up only a
// few times, and a busy machine slows the console around it; no figure here is a goal.
constexpr int kHangMs = 600000;

// The number printed on the line after the marker's (on a terminal, after the prompt).
double printed_after(const std::string &out, const std::string &marker)
{
    size_t at = out.find(marker + "\n");
    if (at == std::string::npos)
        return NAN;
    at += marker.size() + 1;
    const std::string prompt = "Tinkra> ";
    while (out.compare(at, prompt.size(), prompt) == 0)
        at += prompt.size();
    return std::strtod(out.c_str() + at, nullptr);
}

class FocusConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        pl_make_dir((demo.dir / "logs").c_str());
        demo.timeout_ms = kHangMs;
    }
    std::vector<std::string> log() const { return focus_lines(scratch::read_file(demo.path("logs/COM5.log"))); }
    double best() const { return demo.setting("[stage]", "best_focus"); }
    // How often the log shows Z sent to a position (mm).
    int z_moves_to(double mm) const
    {
        const std::string mv = logged("MV 2 " + std::to_string(int(std::lround(mm * kZStepsPerMm))));
        int n = 0;
        for (const std::string &entry : log())
            n += entry == mv ? 1 : 0;
        return n;
    }

    DemoCopy demo{"focus.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n"};
};

TEST_F(FocusConsole, TheGrabbingScanFindsTheFocus)
{
    auto r = demo.run_result(std::string(kBringUp) + "fg_grab_live(0)\naf_scan_focus(0.5)\nprint 12345\nprint getzpos\n"
                             "print si.grabLive\n");
    const double z = printed_after(r.out, "12345");
    EXPECT_NEAR(z, best(), 0.01) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_EQ(z_moves_to(0.5), 1) << "one pass from the top of the range";
    EXPECT_EQ(z_moves_to(-0.5), 1) << "down through it";
}

// Both scans through the README's range (+-0.5 mm) at the frame rates a camera runs, started off the
// focus below it and above it. Z's velocity register holds whole units, so the speed a scan asks is
// rounded (at 10 frames a second the grabbing scan's stage runs 12.6 % fast, the live one's 6 %
// slow), and the live display hands over the newest frame, so a busy machine reads it unevenly:
// each frame's Z is where the stage really was when it was exposed. The scans read the library's
// clock around the move's start and the frames, and a busy machine's pauses there grow with the time
// scale: the world runs only twice as fast as real time.
struct RateCase {
    const char *name;
    bool live;
    double fps;
    double start;   // mm
};

void PrintTo(const RateCase &c, std::ostream *os)
{
    *os << c.name;
}

class FocusConsoleRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(FocusConsoleRates, TheScanFindsTheFocus)
{
    const RateCase &c = GetParam();
    DemoCopy demo{"focus.toml", DemoCopy::kTessilSpeed};
    demo.replace("frame_rate = 30.0", "frame_rate = " + std::to_string(c.fps));
    demo.timeout_ms = kHangMs;
    const double best = demo.setting("[stage]", "best_focus");
    ASSERT_GT(std::fabs(c.start - best), 0.25) << "started off the focus";
    const std::string grab = c.live ? "" : "fg_grab_live(0)\n";
    auto r = demo.run_result(std::string(kBringUp) + grab + "movez(" + std::to_string(c.start) +
                             ")\nprint 777\nprint si.grabLive\naf_scan_focus(0.5)\nprint 12345\nprint getzpos\n");
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(printed_after(r.out, "777"), c.live ? 1.0 : 0.0) << "live video as the scan wants it: " << r.out;
    EXPECT_NEAR(printed_after(r.out, "12345"), best, 0.01) << r.out;
    EXPECT_EQ(r.out.find("Wexhaven"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(BothScans, FocusConsoleRates,
                         ::testing::Values(RateCase{"Grab10FromBelow", false, 10.0, 0.0},
                                           RateCase{"Grab15FromAbove", false, 15.0, 0.6},
                                           RateCase{"Grab30FromBelow", false, 30.0, 0.0},
                                           RateCase{"Live10FromAbove", true, 10.0, 0.6},
                                           RateCase{"Live15FromBelow", true, 15.0, 0.0},
                                           RateCase{"Live30FromAbove", true, 30.0, 0.6}),
                         [](const ::testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

TEST_F(FocusConsole, AFrameLostOnceRepeatsThePassAndTwiceFails)
{
    // ReadDevice calls: 1 the mask's frame, 2 and 3 the first pass's frames 0 and 1.
    const std::string once = "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\nvalue = 21\nfrom = 3\n";
    {
        DemoCopy lost{"focus.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n", once};
        lost.timeout_ms = kHangMs;
        pl_make_dir((lost.dir / "logs").c_str());
        auto r = lost.run_result(std::string(kBringUp) + "fg_grab_live(0)\naf_scan_focus(0.5)\nprint 12345\nprint getzpos\n");
        EXPECT_NEAR(printed_after(r.out, "12345"), best(), 0.01) << r.out;
        EXPECT_EQ(r.out.find("Wexhaven"), std::string::npos) << r.out;
        const std::string mv = logged("MV 2 1600");
        int tops = 0;
        for (const std::string &entry : focus_lines(scratch::read_file(lost.path("logs/COM5.log"))))
            tops += entry == mv ? 1 : 0;
        EXPECT_EQ(tops, 2) << "the pass ran again from the top of the range";
    }
    DemoCopy twice{"focus.toml", DemoCopy::kTessilSpeed, "log_dir = \"logs\"\n", once + "times = 2\n"};
    twice.timeout_ms = kHangMs;
    pl_make_dir((twice.dir / "logs").c_str());
    auto r = twice.run_result(std::string(kBringUp) + "fg_grab_live(0)\naf_scan_focus(0.5)\n");
    EXPECT_NE(r.out.find("Wexhaven: ERR_LOST_FRAME"), std::string::npos) << r.out;
    // After the failure the velocity register is the one before the scan, joysticks and reports as
    // they were.
    const std::vector<std::string> entries = focus_lines(scratch::read_file(twice.path("logs/COM5.log")));
    std::vector<std::string> z_speeds;
    for (const std::string &entry : entries)
        if (entry.rfind("AR 2 ", 0) == 0)
            z_speeds.push_back(entry);
    ASSERT_EQ(z_speeds.size(), 4u) << "scan speed, restored, scan speed again, restored";
    EXPECT_NE(z_speeds[0], z_speeds[1]);
    EXPECT_EQ(z_speeds[0], z_speeds[2]);
    EXPECT_EQ(z_speeds[1], z_speeds[3]);
    // Reports and joysticks as they were: the same three frames every waited move ends with.
    ASSERT_GE(entries.size(), 3u);
    const std::vector<std::string> last(entries.end() - 3, entries.end());
    EXPECT_EQ(last, (std::vector<std::string>{logged("PD "), logged("JE 6 "), logged("RS ")}));
}

TEST_F(FocusConsole, AKeyEndsTheScanAndAKeyAfterCtrlCStopsIt)
{
    DemoCopy slow{"focus.toml", DemoCopy::kTessilSpeed};
    console_harness::PtySession s({}, slow.options());
    ASSERT_TRUE(s.started());
    s.send(kBringUp);
    s.send("fg_grab_live(0)\nprint 700 + 77\n");
    ASSERT_TRUE(s.expect("777\n", kHangMs)) << s.output();
    ASSERT_TRUE(s.expect("Tinkra> ", kHangMs)) << s.output();
    s.send("af_scan_focus(0.5)\n");
    // A key typed while Z is still far above the focus is seen at the next check (every two seconds
    // of camera time): the scan ends there, at the best frame so far.
    ASSERT_TRUE(s.wait_running("af_scan_focus(0.5)\n", "", kHangMs)) << s.output();
    s.send("\n");
    s.send("print 12000 + 345\nprint getzpos\n");
    ASSERT_TRUE(s.expect("12345\n", kHangMs)) << s.output();
    ASSERT_TRUE(s.expect("\n", kHangMs));
    const double z = printed_after(s.output(), "12345");
    EXPECT_EQ(s.output().find("Wexhaven"), std::string::npos) << s.output();
    EXPECT_GT(z, slow.setting("[stage]", "best_focus") + 0.02) << "stopped above the focus: " << s.output();
    EXPECT_LE(z, 0.5 + 1e-6);
    // A key after Ctrl-C: the user's stop.
    ASSERT_TRUE(s.expect("Tinkra> ", kHangMs)) << s.output();
    s.send("af_scan_focus(0.5)\n");
    ASSERT_TRUE(s.ctrl_c_once_running("af_scan_focus(0.5)\n", "", kHangMs)) << s.output();
    s.send("\n");
    EXPECT_TRUE(s.expect("Wexhaven: ERR_WEXHAVEN_ABORTED", kHangMs)) << s.output();
    s.send("quit\n");
    s.wait_exit();
}

TEST_F(FocusConsole, NoZAxisATooShortRangeAndNoSetUp)
{
    auto none = demo.run_result(std::string("reset 1 \"dunlin.cal\"\naf_scan_focus(0.5)\n"));
    EXPECT_NE(none.out.find("Motion controller not initialized"), std::string::npos) << none.out;

    auto r = demo.run_result(std::string(kBringUp) + "fg_grab_live(0)\nprint getzpos\naf_scan_focus(0.001)\n"
                             "print 12345\nprint getzpos\n");
    EXPECT_NE(r.out.find("Wexhaven: ERR_AUTO_FOCUS_FAILED"), std::string::npos) << r.out;
    EXPECT_NEAR(printed_after(r.out, "12345"), 0.0, 1e-6) << "Z where it was: " << r.out;

    // The demo's configuration without its Z section.
    std::string cfg = scratch::read_file(demo.path("motion.cfg"));
    size_t z = cfg.find("AXIS 2\n"), r_axis = cfg.find("AXIS 3\n");
    ASSERT_TRUE(z != std::string::npos && r_axis != std::string::npos);
    cfg.erase(z, r_axis - z);
    scratch::write_file(demo.path("motion.cfg"), cfg);
    auto grab = demo.run_result(std::string(kBringUp) + "fg_grab_live(0)\naf_scan_focus(0.5)\n");
    EXPECT_NE(grab.out.find("af_image_contr_scan_focus_and_tilt: no z axis\n"), std::string::npos) << grab.out;
    EXPECT_NE(grab.out.find("Wexhaven: ERR_MC_INVALID_CONFIG"), std::string::npos) << grab.out;
    auto live = demo.run_result(std::string(kBringUp) + "af_scan_focus(0.5)\n");
    EXPECT_NE(live.out.find("af_image_contr_scan_focus_live: no z axis\n"), std::string::npos) << live.out;
}

}  // namespace
