// The static gain control typed in the console on the simulated demo instrument: `write inst llc
// best` from any light puts the next live frame's 11th-brightest pixel between the target (80 % of
// full scale, 204) and 98 % (250); the one-bucket acquisition does the same on its own frame and
// leaves live video and its camera mode as they were, also when the control refuses; on a camera
// with a view and a grab mode, both leave live video in the view mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "analysis/fb_file.h"
#include "core/framebuf.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/log_lines.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

const char kPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\n";

// The demo camera (an XC77CE, which switches modes) with two modes: live video shows mode 0 at
// full size, grabs take mode 1, which halves the frame, under-sampled by 2 more: 160 x 120.
const char kTwoModes[] = "[[camera.modes]]\nname = \"view\"\n[[camera.modes]]\nname = \"grab\"\nscale = 2.0\n";
const char kViewAndGrab[] = "si.viewCameraSel = 0\nsi.grabUnder = 2\nfg_grab_live(1)\nwindow default\n";

// The 11th-brightest pixel of the first frame of a frame-buffer file (-1 when it cannot be read).
int eleventh_brightest(const DemoCopy &demo, const std::string &name)
{
    mt_frame_buf_t fb{};
    if (fb_read_file((demo.dir / name).c_str(), &fb) != 0 || fb.elem_size != 1)
        return -1;
    const uint8_t *frame = mt_fb_frame(&fb, 0);
    std::vector<int> pixels;
    for (int y = 0; y < fb.window.height; ++y)
        for (int x = 0; x < fb.window.width; ++x)
            pixels.push_back(frame[(y + fb.window.y - fb.stored.y) * fb.stored.width + x + fb.window.x - fb.stored.x]);
    mt_free_fb(&fb);
    if (pixels.size() < 11)
        return -1;
    std::nth_element(pixels.begin(), pixels.begin() + 10, pixels.end(), std::greater<int>());
    return pixels[10];
}

TEST(StaticGain, BestPutsTheNextLiveFramesEleventhBrightestPixelInTheBand)
{
    const char *starts[] = {"", "write inst llc bright\n", "write inst llc dark\n", "write inst llc 3000\n"};
    for (const char *start : starts) {
        DemoCopy demo;
        std::string out =
            demo.run(std::string(kPowerOn) + start + "write inst llc best\ncopy live\nwrite grab \"live.fb\"\n");
        EXPECT_FALSE(has(out, "Error")) << start << out;
        int value = eleventh_brightest(demo, "live.fb");
        EXPECT_GE(value, 204) << start << out;
        EXPECT_LE(value, 250) << start << out;
    }
}

TEST(StaticGain, TheOneBucketAcquisitionSetsItsLightAndRestoresLiveVideo)
{
    DemoCopy demo;
    const std::string modes = "print si.grabLive, si.viewCameraSel, si.viewUnder\n";
    std::string before = demo.run(std::string(kPowerOn) + modes);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(before, m, std::regex("\n(1 +[0-9]+ +[0-9]+)\n"))) << before;
    std::string live_modes = m[1];

    std::string out = demo.run(std::string(kPowerOn) + "write inst llc dark\nsi.rampIndex = -1\nacquire 1 0\n" +
                               "write grab \"acq.fb\"\n" + modes);
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_TRUE(has(out, live_modes + "\n")) << out;
    int value = eleventh_brightest(demo, "acq.fb");
    EXPECT_GE(value, 204) << out;
    EXPECT_LE(value, 250) << out;

    // A target beyond full scale is refused after the grab mode was entered: it is left again.
    out = demo.run(std::string(kPowerOn) + "si.rampIndex = -1\ndi.ac.target_range = -1\nacquire 1 0\n" + modes);
    EXPECT_TRUE(has(out, "ERR_PARAM_OUT_OF_RANGE")) << out;
    EXPECT_TRUE(has(out, live_modes + "\n")) << out;
}

// With live video in the view mode, the static control, typed or run by the one-bucket
// acquisition, and also when it refuses its target, leaves live video on in the view mode: the
// record's selection as before, and the library's last mode, data scale and frame skip the view's.
TEST(StaticGain, OnATwoModeCameraLiveVideoStaysInTheViewMode)
{
    const std::string modes = "print \"live view \"; si.grabLive; \" \"; si.viewCameraSel; \" \"; si.viewUnder\n";
    const char *runs[] = {
        "write inst llc best\n",
        "di.ac.target_range = -1\nwrite inst llc best\n",
        "write inst llc dark\nsi.rampIndex = -1\nacquire 1 0\n",
        "si.rampIndex = -1\ndi.ac.target_range = -1\nacquire 1 0\n",
    };
    for (const char *run : runs) {
        DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n", kTwoModes);
        std::filesystem::create_directory(demo.dir / "logs");
        std::string out = demo.run(std::string(kPowerOn) + kViewAndGrab + modes + run + modes);
        EXPECT_EQ(logtext::lines_with(out, "live view"), (std::vector<std::string>{"live view 1 0 1", "live view 1 0 1"}))
            << run << out;
        EXPECT_EQ(has(out, "ERR_PARAM_OUT_OF_RANGE"), has(run, "target_range")) << run << out;

        std::string log = scratch::read_file(demo.dir / "logs/ZuVov.log");
        std::smatch view;
        ASSERT_TRUE(std::regex_search(log, view, std::regex("GetInputModeId\\(view\\) -> ([0-9]+)\n"))) << log;
        auto last = [&](const std::string &text) {
            std::vector<std::string> lines = logtext::lines_with(log, text);
            return lines.empty() ? std::string() : lines.back();
        };
        EXPECT_EQ(last("SetCurrentInputMode"), "SetCurrentInputMode(" + view[1].str() + ") -> 1") << run;
        EXPECT_EQ(last("DATA SCALE,"), "AcqDeviceSet(Y DATA SCALE, 1) -> 1") << run;
        EXPECT_EQ(last("DATA SKIP"), "AcqDeviceSet(DATA SKIP, 1) -> 1") << run;
        EXPECT_EQ(last("Acquire").rfind("AcquireStart(2 ", 0), 0u) << run << ": live video runs\n" << log;
        if (has(run, "acquire") && !has(run, "target_range")) {
            EXPECT_TRUE(has(log, "ReadDevice(3 0 0 0 0 160 120 1)")) << run << ": its frames were grabbed in the grab mode";
        }
    }
}

}  // namespace
