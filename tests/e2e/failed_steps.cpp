// Steps that fail on the simulated demo instrument leave nothing that passes for a measurement: a
// convert or calvert that fails, a grab that is refused and a copy grab whose frames never come each
// leave their matrix empty, so every later step that reads it says so, and no PV, fit or file is
// made of memory that was sized and never filled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

uint16_t be16(const std::string &s, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

// Four frames of a small window grabbed without a ramp: real frames, but too few for a phase map.
const char kFourFrames[] = "reset 1 \"dunlin.cal\"\nfg_grab_live(1)\nwindow 300 200 40 40\ndi.nFrames = 4\n"
                           "grab 0\ncopy grab\ncopy gl.fb_mat gl.ac_mat\n";
// After power-on the first ramp is selected but not in a slot: grab sizes the frame buffer, then
// refuses.
const char kStepsPowerOn[] = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\n";

// Every step that reads the map the failed step left, or makes one of the frames it left.
const char kMapConsumers[] = "connect\nfit\nremove\nptov\nwrite data \"d.dat\"\nwrite grab \"g.fb\"\n";
const char kFrameConsumers[] = "copy gl.fb_mat gl.ac_mat\nconvert\n";

struct Producer {
    const char *name;
    std::string lines;         // the session up to and with the failing step
    const char *failure;       // what the failing step says
    std::string faults;        // scenario faults of this case
    bool frames_stay;          // the grabbed frames are real and stay (only the map failed)
};

}  // namespace

TEST(FailedSteps, NothingIsMeasuredFromWhatAFailedStepLeft)
{
    const std::string never_read =
        "[[faults]]\ndevice = \"ZuVov\"\ncall = \"ReadDevice\"\nkind = \"drop\"\ntimes = 0\n";
    const std::vector<Producer> producers = {
        {"convert of four frames", std::string(kFourFrames) + "convert\n", "Wexhaven: ERR_INVALID_PARAM", "", true},
        {"calvert of four frames", std::string(kFourFrames) + "calvert\n", "Calvert cannot do 4 buckets", "", true},
        {"refused grab", std::string(kStepsPowerOn) + "grab 0\n", "Ramp selected by si.rampIndex not loaded", "", false},
        {"copy grab without frames", "reset 1 \"dunlin.cal\"\nwindow 300 200 40 40\ndi.nFrames = 5\ngrab 0\ncopy grab\n",
         "Wexhaven: ERR_ACQ_TIMEOUT", never_read, false},
    };
    for (const Producer &p : producers) {
        SCOPED_TRACE(p.name);
        DemoCopy demo("scenario.toml", 4.0, "", p.faults);
        std::string out = demo.run(p.lines + (p.frames_stay ? "" : kFrameConsumers) + kMapConsumers);
        EXPECT_TRUE(has(out, p.failure)) << out;
        EXPECT_FALSE(has(out, "PV =")) << out;
        EXPECT_FALSE(has(out, "Fit RMS")) << out;
        EXPECT_TRUE(has(out, "Error:\nNo converted data\n")) << "connect: " << out;
        std::string data = scratch::read_file(demo.path("d.dat"));
        if (p.frames_stay) {
            // The frames are written, with a phase map of no pixels.
            ASSERT_GT(data.size(), 72u) << out;
            EXPECT_EQ(be16(data, 68), 0) << "map width";
            EXPECT_TRUE(has(out, "Writing fb_mat file g.fb\n")) << out;
        } else {
            EXPECT_TRUE(has(out, "Error:\nNo data to copy\n")) << out;
            EXPECT_TRUE(has(out, "Error:\nNo data to save\n")) << out;
            EXPECT_TRUE(data.empty()) << "write data";
            EXPECT_TRUE(has(out, "Error:\nNo grabbed data\n")) << "write grab: " << out;
            EXPECT_TRUE(scratch::read_file(demo.path("g.fb")).empty());
        }
    }
}

// copy grab after a refused grab: no grab runs, and it says so; live video, which the grab switched
// off, comes back.
TEST(FailedSteps, CopyGrabAfterARefusedGrabSaysNoGrabRuns)
{
    DemoCopy demo;
    std::string out = demo.run(std::string(kStepsPowerOn) + "grab 0\nprint si.grabLive\ncopy grab\nprint si.grabLive\n");
    EXPECT_TRUE(has(out, "Error:\nRamp selected by si.rampIndex not loaded\n0\nError:\nNo grab in progress\n1\n")) << out;
    EXPECT_FALSE(has(out, "Acq Error")) << out;
}

// copy grab stops the acquisition and restores live video before it reports a selection that is
// past the ramp list; the frames it did not collect are not kept.
TEST(FailedSteps, CopyGrabRestoresLiveVideoBeforeRefusingTheRampIndex)
{
    DemoCopy demo("scenario.toml", 4.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directory(demo.dir / "logs");
    std::string out = demo.run(std::string(kStepsPowerOn) + "acquire 0 0\ngrab 0\nprint si.grabLive\nsi.rampIndex = 9\n"
                                                       "copy grab\nprint si.grabLive\nwrite grab\n");
    EXPECT_TRUE(has(out, "\n0\nError:\nsi.rampIndex = 9 is out of range\n1\nError:\nNo grabbed data\n")) << out;
    std::string log = scratch::read_file(demo.path("logs/ZuVov.log"));
    size_t grab = log.rfind("AcquireStart(1 ");
    ASSERT_NE(grab, std::string::npos) << log;
    EXPECT_NE(log.find("AcquireStop()", grab), std::string::npos) << "the grab is stopped";
    EXPECT_EQ(log.find("ReadDevice(3 ", grab), std::string::npos) << "no frame is read";
}
