// The console as a process on a simulated instrument (WX_SIM) with the camera substitutes joined to
// the world: the reset's enumeration of the scenario's cameras, live video and a grab pass as the
// world logs them, live video off on a camera whose grab mode differs from its view mode and skips
// frames, frames that fail or never come, the frames of Fixture G against the world's own picture,
// and the window cursor in the live display's PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/fb_file.h"
#include "core/framebuf.h"
#include "platform/files.h"
#include "support/console_harness.h"
#include "support/frame_failures.h"
#include "support/live_picture.h"
#include "support/log_lines.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/text_find.h"

namespace {

using logtext::lines_with;
using logtext::log_from;
using live_picture::Picture;
using live_picture::read_png;

const std::string kReset = "reset 1 \"dunlin.cal\"\n";

// A 160 x 120 8-bit camera at 30 Hz without noise and fringes across the field.
std::string camera_and_surface(const std::string &camera_extra = "", const std::string &rest = "")
{
    return "[camera]\nwidth = 160\nheight = 120\nnoise = 0.0\n" + camera_extra +
           "[surface]\ntilt = [2.0, 1.5]\npower = 0.3\n" + rest;
}

// That camera on the demo's Dunlin instrument and calibration, library time 20 times real time.
std::string camera_scenario(const std::string &camera_extra = "", const std::string &rest = "")
{
    return "time_scale = 20.0\nlog_dir = \"logs\"\n[display]\npng = \"live.png\"\n"
           "[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\nconfig_dir = \"cfg\"\ncalibration = \"dunlin.cal\"\n" +
           camera_and_surface(camera_extra, rest);
}

// A scenario folder with the demo's calibration and acquisition-manager files, and the console run
// on it.
class Instrument {
public:
    explicit Instrument(const std::string &scenario_text)
    {
        pl_make_dir((dir_ / "cfg").c_str());
        pl_make_dir((dir_ / "logs").c_str());
        for (const char *f : {"dunlin.cal", "ZuVov.ini"})
            scratch::write_file(dir_ / ("cfg/" + std::string(f)), scratch::read_file(testpaths::source_dir() + "/demo/" + f));
        scratch::write_file(dir_ / "world.toml", scenario_text);
    }
    // The console run in the folder (or in its sub-folder `work`, with the temporary folder `temp`).
    console_harness::RunResult run(const std::string &input, const std::string &work = "",
                                   const std::string &temp = "") const
    {
        console_harness::RunOptions o;
        o.cwd = work.empty() ? dir_.path() : dir_ / work;
        o.env = {{"WX_SIM", dir_ / "world.toml"}, {"WX_CONFIG_DIR", ""}, {"TMPDIR", temp.empty() ? dir_.path() : dir_ / temp},
                 {"WX_LIVE_PNG", ""}, {"LD_LIBRARY_PATH", ""}, {"PULSARRES", ""}};
        return console_harness::run_piped({}, input, o);
    }
    // What a device of the world received, as the world wrote it down when it stopped.
    std::string log(const char *device) const { return scratch::read_file(dir_ / ("logs/" + std::string(device) + ".log")); }
    std::string path(const std::string &name) const { return dir_ / name; }

private:
    scratch::Dir dir_;
};

}  // namespace

TEST(ConsoleCamera, TheResetListsTheScenariosCamerasAndModes)
{
    Instrument one(camera_scenario());
    auto r = one.run(kReset);
    EXPECT_TRUE(has(r.out, "Num acquisition devices    = 1\nNum cameras                = 1\n"
                           "Num primary camera modes   = 1\nNum secondary camera modes = 0\n"
                           "Primary camera type        = XC77CE\n"))
        << r.out;
    // Loading, enumeration with the mode queries, the device and camera selected, the grab mode
    // opened and set up, the view mode, the display and the on-board query; at the end the library
    // is freed.
    std::string log = one.log("ZuVov");
    const std::string mode = "160x120 8-bit 30 Hz";
    std::string expected =
        "InitDeviceMgr(ZuVov.ini) -> 1\n"
        "GetNumAcqDevices() -> 1\nGetFirstAcqDeviceName() -> SimDevice1\nGetAcqDeviceId(SimDevice1) -> 1\n"
        "SetCurrentAcqDevice(1) -> 1\nGetNumInputDevices() -> 1\nGetFirstInputDeviceName() -> SimCamera1.1\n"
        "GetInputDeviceId(SimCamera1.1) -> 11\n"
        "SetCurrentAcqDevice(1) -> 1\nSetCurrentInputDevice(11) -> 1\nGetNumInputModes() -> 1\n"
        "GetFirstInputModeName() -> " + mode + "\nGetInputModeId(" + mode + ") -> 111\nSetCurrentInputMode(111) -> 1\n"
        "AcqInputModeQuery(DATA RATE) -> 1 30\nAcqInputModeQuery(MAX USER WIDTH) -> 1 160\n"
        "AcqInputModeQuery(MAX USER HEIGHT) -> 1 120\nAcqInputModeQuery(X DATA SCALE) -> 1 1\n"
        "AcqInputModeQuery(Y DATA SCALE) -> 1 1\nAcqInputModeQuery(DATA RESOLUTION) -> 1 8\n"
        "AcqInputModeQuery(MEAS INTEGRATION PERIOD) -> 1 33.3333\nAcqDeviceQuery(GRAB DATA BUFFERS) -> 1 16\n"
        "SetCurrentAcqDevice(1) -> 1\nAcqDeviceSet(CFG FILE PATH, " + one.path("cfg") + ") -> 1\n"
        "SetCurrentInputDevice(11) -> 1\n"
        "AcquireStop() -> 1\nCloseDevice() -> 0\nSetCurrentInputDevice(11) -> 1\nSetCurrentInputMode(111) -> 1\n"
        "GetCurrentInputDevice() -> 11\nGetCurrentInputMode() -> 111\nOpenDevice() -> 0\n"
        "AcqDeviceSet(TRIGGER MODE, 1) -> 1\n";
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    EXPECT_TRUE(has(log, "AcqDeviceQuery(DISPLAY TYPE) -> 1 2\nAcqDeviceQuery(MAX DISPLAY WIDTH) -> 1 160\n"
                         "AcqDeviceQuery(MAX DISPLAY HEIGHT) -> 1 120\n"))
        << log;
    EXPECT_TRUE(log.size() >= 22 && log.substr(log.size() - 22) == "FreeDeviceResources()\n") << log;

    Instrument many(camera_scenario("devices = 2\ncameras = 2\n[[camera.modes]]\nname = \"fast\"\nframe_rate = 60.0\n"
                                    "[[camera.modes]]\nname = \"slow\"\n"));
    r = many.run(kReset + "print si.numprimodes; \" \"; si.numsecmodes; \" \"; si.cameraRates(0); \" \"; si.cameraRates(1)\n");
    EXPECT_TRUE(has(r.out, "Num acquisition devices    = 2\nNum cameras                = 4\n"
                           "Num primary camera modes   = 2\nNum secondary camera modes = 1\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "XC77CE\n2 1 60 30\n")) << r.out;
}

TEST(ConsoleCamera, LiveVideoOnAndOffAndOneGrabPass)
{
    Instrument inst(camera_scenario());
    auto r = inst.run(kReset + "fg_grab_live(1)\nprint si.grabLive\nwindow 0 0 8 4\ngrab 0\ncopy grab\n"
                               "print si.grabLive\nfg_grab_live(0)\nprint si.grabLive\n");
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    EXPECT_TRUE(has(r.out, "XC77CE\n1\n1\n0\n")) << r.out;
    const std::string view = "AcqInputModeQuery(MAX USER WIDTH) -> 1 160\nAcqInputModeQuery(MAX USER HEIGHT) -> 1 120\n"
                             "AcqInputModeQuery(X DATA SCALE) -> 1 1\nAcqInputModeQuery(Y DATA SCALE) -> 1 1\n";
    const std::string grab = view +
                             "AcqInputModeQuery(HORZ. PERIOD) -> 1 200\nAcqInputModeQuery(VERT. PERIOD) -> 1 131\n"
                             "AcqInputModeQuery(PIXEL CLOCK) -> 1 786000\nAcqInputDeviceQuery(PIXEL SIZE) -> 1 7.4\n"
                             "AcqInputModeQuery(DATA RATE) -> 1 30\nAcqInputModeQuery(DATA INTERLACE) -> 1 0\n";
    const std::string sampling = "AcqInputModeQuery(X DATA SCALE) -> 1 1\nAcqInputModeQuery(Y DATA SCALE) -> 1 1\n"
                                 "AcqDeviceSet(X DATA SCALE, 1) -> 1\nAcqDeviceSet(Y DATA SCALE, 1) -> 1\n"
                                 "AcqDeviceSet(DATA SKIP, 1) -> 1\n";
    const std::string trigger = "AcqDeviceSet(TRIGGER MODE, 1) -> 1\n";
    const std::string grab_display = "AcqDeviceSet(GRAPHICS COMMAND, 10 0 0 0 0 0 0 0 1 2 0 1 2 0 0 0 0 0 0 0) -> 1\n";
    // Live on: the view geometry, trigger, sampling and skip, the live start; the window cursor.
    // grab: live off (stop, grab geometry and sampling, display mode 2), the trigger, sampling, the
    // grab's start; copy grab: its frame read, the stop, live on again (the start request keeping the
    // grab's count). Live off; the library freed at the end of the session.
    std::string expected = "AcqDeviceQuery(ONBOARD PROC) -> 1 0\n" + view + trigger + sampling +
                           "AcquireStart(2 0 0 0 0 0 0 0) -> 1\n"
                           "AcqDeviceSet(GRAPHICS COMMAND, 4 0 0 7 3 0 0 0 1 2 255 1 0 0 0 0 0 0 0 0) -> 1\n"
                           "AcquireStop() -> 1\n" + grab + sampling + grab_display + trigger + sampling +
                           "AcquireStart(1 0 1 0 0 0 0 0) -> 1\nReadDevice(3 0 0 0 0 8 4 1) -> 1\nAcquireStop() -> 1\n" +
                           view + trigger + sampling + "AcquireStart(2 0 1 0 0 0 0 0) -> 1\n"
                           "AcquireStop() -> 1\n" + grab + sampling + grab_display + "FreeDeviceResources()\n";
    EXPECT_EQ(log_from(inst.log("ZuVov"), "AcqDeviceQuery(ONBOARD PROC)"), expected);
}

// Live video off sets the camera up for grabbing, not viewing: on a camera whose live video shows
// mode "view" at full size while grabs take mode "grab" (data scale 2) under-sampled by 2 more and
// every second frame, the library's last settings after fg_grab_live(0) are the grab mode's (data
// scale 4, frame skip 2), and the frames a grab delivers are the whole field at 40 x 30.
TEST(ConsoleCamera, LiveVideoOffSetsUpTheGrabModeWithItsFrameSkip)
{
    Instrument inst(camera_scenario("[[camera.modes]]\nname = \"view\"\nwidth = 160\nheight = 120\n"
                                    "[[camera.modes]]\nname = \"grab\"\nwidth = 160\nheight = 120\nscale = 2.0\n"));
    auto r = inst.run(kReset + "si.viewCameraSel = 0\nsi.grabUnder = 2\nsi.grabSkip = 1\nfg_grab_live(1)\n"
                               "window default\ndi.nFrames = 2\ngrab 0\ncopy grab\nwrite grab \"frames.fb\"\n"
                               "fg_grab_live(0)\nprint \"live \"; si.grabLive; \" \"; si.grabSkip\n");
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    EXPECT_TRUE(has(r.out, "\nlive 0 1\n")) << r.out;

    std::string log = inst.log("ZuVov");
    std::smatch grab;
    ASSERT_TRUE(std::regex_search(log, grab, std::regex("GetInputModeId\\(grab\\) -> ([0-9]+)\n"))) << log;
    auto last = [&](const std::string &text) {
        std::vector<std::string> found = lines_with(log, text);
        return found.empty() ? std::string() : found.back();
    };
    EXPECT_EQ(last("SetCurrentInputMode"), "SetCurrentInputMode(" + grab[1].str() + ") -> 1") << log;
    EXPECT_EQ(last("AcqDeviceSet(X DATA SCALE"), "AcqDeviceSet(X DATA SCALE, 4) -> 1") << log;
    EXPECT_EQ(last("AcqDeviceSet(Y DATA SCALE"), "AcqDeviceSet(Y DATA SCALE, 4) -> 1") << log;
    EXPECT_EQ(last("DATA SKIP"), "AcqDeviceSet(DATA SKIP, 2) -> 1") << log;
    EXPECT_EQ(last("Acquire"), "AcquireStop() -> 1") << log;

    // The grabbed frames against the world's picture of the whole field at that size (the PZT at
    // rest, full light, no noise).
    mt_frame_buf_t fb{};
    ASSERT_EQ(fb_read_file(inst.path("frames.fb").c_str(), &fb), 0);
    EXPECT_EQ(fb.window.width, 40);
    EXPECT_EQ(fb.window.height, 30);
    SimWorld world("[instrument]\n" + camera_and_surface());
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<uint8_t> truth(40 * 30);
    ASSERT_EQ(sim().render_frame(truth.data(), 40, 30, 8, 0.0, 1), SIM_OK);
    if (fb.elem_size == 1 && fb.window.width == 40 && fb.window.height == 30) {
        for (int k = 0; k < 2; ++k) {
            const uint8_t *frame = mt_fb_frame(&fb, k);
            int off = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    off += std::abs(int(frame[y * fb.stored.width + x]) - int(truth[size_t(y) * 40 + x])) > 1;
            EXPECT_EQ(off, 0) << "frame " << k;
        }
    } else {
        ADD_FAILURE() << "8-bit frames of 40 x 30 expected";
    }
    mt_free_fb(&fb);
}

TEST(ConsoleCamera, FramesThatNeverComeTimeOutAtCopyGrab)
{
    Instrument inst(camera_scenario("", "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"drop\"\ntimes = 0\n"));
    auto r = inst.run(kReset + "window 0 0 4 4\ndi.nFrames = 3\ngrab 0\ncopy grab\n");
    size_t acq = r.out.find(" Acq Error: Timed Out Waiting for Frames\n");
    size_t wx = r.out.find("Wexhaven: ERR_ACQ_TIMEOUT");
    ASSERT_NE(acq, std::string::npos) << r.out;
    ASSERT_NE(wx, std::string::npos) << r.out;
    EXPECT_LT(acq, wx);
    std::string log = inst.log("ZuVov");
    EXPECT_EQ(lines_with(log, "ReadDevice").size(), 1u) << "the copy stops at the first failure";
    EXPECT_TRUE(has(log_from(log, "ReadDevice"), "ReadDevice(3 0 0 0 0 4 4 1) -> 0\nGetLastAcqError() -> 16\n"
                                                 "AcquireStop() -> 1\n"))
        << log;
}

TEST(ConsoleCamera, AFailedFrameGivesItsStatus)
{
    for (const FrameFailure &c : kFrameFailures) {
        // Frame 2 of the second grab.
        Instrument inst(camera_scenario("", "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"code\"\n"
                                            "address = 2\nfrom = 2\nvalue = " + std::to_string(c.code) + "\n"));
        auto r = inst.run(kReset + "window 0 0 4 4\ndi.nFrames = 4\ngrab 0\ncopy grab\nprint \"first\"\n"
                                   "grab 0\ncopy grab\n");
        size_t first = r.out.find("first\n");
        ASSERT_NE(first, std::string::npos) << r.out;
        EXPECT_FALSE(has(r.out.substr(0, first), "Error")) << c.code << r.out;
        EXPECT_TRUE(has(r.out.substr(first), std::string(" Acq Error: ") + c.text + "\n")) << c.code << r.out;
        EXPECT_TRUE(has(r.out.substr(first), std::string("Wexhaven: ") + c.status)) << c.code << r.out;
        EXPECT_EQ(lines_with(inst.log("ZuVov"), "ReadDevice").size(), 7u) << c.code;
    }
}

TEST(ConsoleCamera, FixtureGHoldsTheWorldsFrames)
{
    Instrument inst(camera_scenario());
    std::string print = "print ";
    for (int k = 0; k < 5; ++k)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                print += std::string(k + r + c > 0 ? ";\" \";" : "") + "gl.ac_mat(" + std::to_string(k) + "," +
                         std::to_string(r) + "," + std::to_string(c) + ")";
    auto run = inst.run(kReset + "window 0 0 4 4\ndi.nFrames = 5\ngrab 0\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n" +
                        print + "\ngl.ac_mat(2,1,3) = 255\ngl.ac_mat(4,3,0) = 7\n"
                        "print \"set \"; gl.ac_mat(2,1,3); \" \"; gl.ac_mat(4,3,0); \" \"; gl.ac_mat(2,1,2)\n");
    EXPECT_FALSE(has(run.out, "Error")) << run.out;
    size_t at = run.out.find("XC77CE\n");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::istringstream values(run.out.substr(at + 7));
    std::vector<int> got;
    for (int v; got.size() < 80 && values >> v;)
        got.push_back(v);
    ASSERT_EQ(got.size(), 80u) << run.out;

    // The same camera and surface in this process: the PZT at rest (no high voltage), full light.
    SimWorld world("[instrument]\n" + camera_and_surface());
    ASSERT_TRUE(world.ok()) << world.error();
    std::vector<uint8_t> truth(160 * 120);
    ASSERT_EQ(sim().render_frame(truth.data(), 160, 120, 8, 0.0, 1), SIM_OK);
    int lowest = 255, highest = 0;
    for (int k = 0; k < 5; ++k)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                int v = got[size_t(k * 16 + r * 4 + c)];
                EXPECT_NEAR(v, truth[size_t(r) * 160 + c], 1) << k << " " << r << " " << c;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
    EXPECT_LE(highest, 255) << "8-bit frames in 16-bit cells";
    EXPECT_LT(lowest, highest) << "fringes, not a flat field";
    EXPECT_TRUE(has(run.out, "\nset 255 7 " + std::to_string(got[2 * 16 + 1 * 4 + 2]) + "\n")) << run.out;
}

TEST(ConsoleCamera, TheWindowCursorShowsInTheLiveDisplayPicture)
{
    Instrument inst(camera_scenario());
    auto r = inst.run(kReset + "fg_grab_live(1)\nwindow 100 50 40 30\ncursor 90 30\n");
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    Picture p;
    ASSERT_TRUE(read_png(inst.path("live.png"), &p));
    ASSERT_EQ(p.w, 160);
    ASSERT_EQ(p.h, 120);
    // The rectangle's corners (100, 50) and (139, 79) and its edges are drawn; inside and outside not.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{100, 50}, {139, 50}, {139, 79}, {100, 79}, {120, 50}, {100, 60}})
        EXPECT_TRUE(p.red(x, y)) << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{120, 60}, {99, 50}, {140, 79}, {100, 80}})
        EXPECT_FALSE(p.red(x, y)) << x << "," << y;
    EXPECT_TRUE(p.red(30, 0) && p.red(30, 119)) << "the vertical line";
    EXPECT_FALSE(p.red(10, 10)) << "the live frame beneath";
    EXPECT_TRUE(has(inst.log("ZuVov"), "AcqDeviceSet(GRAPHICS COMMAND, 4 100 50 139 79 "));
}

// Without a picture named ($WX_LIVE_PNG, the scenario's [display] png) the live display draws in
// tinkra_live.png in the working folder, not in a name of the temporary folder that every user of
// the machine would share.
TEST(ConsoleCamera, WithoutANamedPictureTheDisplayDrawsInTheWorkingFolder)
{
    std::string text = camera_scenario();
    text.erase(text.find("[display]\n"), std::string("[display]\npng = \"live.png\"\n").size());
    Instrument inst(text);
    pl_make_dir(inst.path("work").c_str());
    pl_make_dir(inst.path("temp").c_str());
    auto r = inst.run(kReset + "fg_grab_live(1)\nwindow 100 50 40 30\n", "work", "temp");
    EXPECT_FALSE(has(r.out, "Error")) << r.out;
    EXPECT_EQ(r.err, "");
    Picture p;
    ASSERT_TRUE(read_png(inst.path("work/tinkra_live.png"), &p));
    EXPECT_TRUE(p.red(100, 50) && p.red(139, 79)) << "the window";
    EXPECT_FALSE(std::filesystem::exists(inst.path("temp/tinkra_live.png")));
}
