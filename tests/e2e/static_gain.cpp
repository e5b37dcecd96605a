// The static gain control typed in the console on the simulated demo instrument: `write inst llc
// best` from any light puts the next live frame's 11th-brightest pixel between the target (80 % of
// full scale, 204) and 98 % (250); the one-bucket acquisition does the same on its own frame and
// leaves live video and its camera mode as they were, also when the control refuses, and on a camera
// whose live video runs in another mode than its grabs.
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
#include "support/paths.h"
#include "support/scratch.h"

namespace {

const char kPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\n";

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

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

// A camera of two modes, live video in one and grabs in the other: `write inst llc best` judges the
// live frames it sees, and the one-bucket acquisition stops live video for its frames in the grab
// mode and brings it back in the view mode.
TEST(StaticGain, AViewModeApartFromTheGrabMode)
{
    DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
    demo.replace("\nseed = 1", "\nseed = 1\n[[camera.modes]]\nname = \"grab\"\n[[camera.modes]]\nname = \"view\"\n");
    std::filesystem::create_directory(demo.dir / "logs");
    const std::string modes = "print si.grabLive, si.viewCameraSel, si.grabCameraSel\n";
    std::string out = demo.run(std::string(kPowerOn) + "fg_camera_sel(0)\nfg_grab_live(1)\n" + modes +
                               "write inst llc best\ncopy live\nwrite grab \"live.fb\"\n"
                               "si.rampIndex = -1\nwrite inst llc dark\nacquire 1 0\nwrite grab \"acq.fb\"\n" + modes);
    EXPECT_FALSE(has(out, "Error")) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\n(1 +1 +0)\n"))) << out;
    EXPECT_NE(out.find(m[1].str()), out.rfind(m[1].str())) << "the modes after are those before: " << out;
    for (const char *file : {"live.fb", "acq.fb"}) {
        int value = eleventh_brightest(demo, file);
        EXPECT_GE(value, 204) << file << out;
        EXPECT_LE(value, 250) << file << out;
    }
    // The acquisition's frame is grabbed in the grab mode, the first the camera lists.
    std::string log = scratch::read_file(demo.path("logs/ZuVov.log"));
    size_t grab = log.rfind("AcquireStart(1 ");
    ASSERT_NE(grab, std::string::npos) << log;
    size_t mode = log.rfind("SetCurrentInputMode(", grab);
    ASSERT_NE(mode, std::string::npos);
    EXPECT_EQ(log.substr(mode, 24), "SetCurrentInputMode(111)") << "the grab mode";
    EXPECT_EQ(log.substr(log.find("SetCurrentInputMode(", grab), 24), "SetCurrentInputMode(112)")
        << "live video again in the view mode";
}

}  // namespace
