// The acquire statement and the ac_acquire function in the console, against the acquisition-manager
// test double (frames of a known pattern, frame faults on request) and the simulated world's Dunlin
// board (power, ramps): the trace lines, the window, a lost frame retried once, averaging, the full
// scale of the frames, the ramp checks and the gain controls on frames that ignore the light.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/scratch.h"
#include "../camera/zv_rig.h"
#include "support/text_find.h"

using zv_rig::lines_with;
using zv_rig::Rig;

namespace {

const char kCal[] = "Dunlin 10 10 999999\nVersion CameraLink 1 Dunlin\nCamera Type IMPERXVGA\nLight Diode 0.67\n"
                    "InvertData 0\n";
const std::string kAcquireOn = "reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\n";

uint16_t be16(const std::string &s, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

// The acquisition manager's double in an installation of its own, with the simulated world for the
// Dunlin board beside the program.
class AcquireConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy_file(testpaths::binary_dir() + "/libTinkraSim.so", rig.root() + "/bin/libTinkraSim.so");
        scratch::write_file(rig.cfg_dir() + "/dunlin.cal", kCal);
        scratch::write_file(rig.root() + "/world.toml",
                            "time_scale = 20.0\n[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\n");
        rig.config("mode 0 320 240 8 30\n");
        options = rig.options();
        for (auto &e : options.env) {
            if (e.first == "WX_SIM")
                e.second = rig.root() + "/world.toml";
        }
    }
    // With the demo ramps in the ramps folder (the calibration carries their serial number).
    void with_ramps()
    {
        for (const auto &e : std::filesystem::directory_iterator(testpaths::source_dir() + "/demo/ramps"))
            std::filesystem::copy_file(e.path(), rig.root() + "/tmp/" + e.path().filename().string());
    }
    std::string run(const std::string &input)
    {
        auto r = console_harness::run_piped({}, input, options);
        return r.out;
    }
    std::string path(const std::string &name) const { return rig.root() + "/" + name; }

    Rig rig;
    console_harness::RunOptions options;
};

TEST_F(AcquireConsole, TheTraceLinesAndOneFrameWithoutARamp)
{
    std::string out = run(kAcquireOn + "fg_grab_live(0)\ndi.trace_acquire = 1\nacquire 0 0\n"
                                "print gl.ac_mat(0,1,2)\nwrite data \"" + path("one.dat") + "\"\n");
    EXPECT_TRUE(has(out, "\tramp_mux           = 0\n\tramp_cal           = 0\n\tramp_gain          = 0\n"
                         "\tramp_gain_dflt     = 0\n\tsfac_limit         = 3\n\tsw_llc             = 0\n"
                         "\tlight_level        = 4095\n\ttarget_intens      = 0.9\n\ttarget_range       = 0.2\n"
                         "\tn_sat_skip         = 10\n\tn_bright_skip      = 0\n\tmin_mod            = 30\n"
                         "\tmin_mod_count      = 50\n\tavg_count          = 0\n\tavg_keep_sat       = 0\n"
                         "\tawm_enable         = 0\n"))
        << out;
    // The double's pixel (x, y) of frame n is x + 2y + 16n.
    EXPECT_TRUE(has(out, "\n4\n")) << out;
    std::string data = scratch::read_file(path("one.dat"));
    ASSERT_GT(data.size(), 60u) << out;
    EXPECT_EQ(be16(data, 56), 1) << "one frame";
    EXPECT_EQ(be16(data, 58), 255) << "the full scale of 8-bit frames";
    std::string grab = rig.log().substr(rig.log().rfind("AcquireStart("));
    EXPECT_EQ(grab.substr(0, grab.find('\n')), "AcquireStart(1 0 1 0 0 0 0 0)");
}

TEST_F(AcquireConsole, TheFullScaleOfDeeperFrames)
{
    rig.config("mode 0 320 240 12 30\n");
    std::string out = run(kAcquireOn + "fg_grab_live(0)\nacquire 0 0\nwrite data \"" + path("deep.dat") + "\"\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_EQ(be16(scratch::read_file(path("deep.dat")), 58), 4095) << "2^12 - 1, not 255";
}

TEST_F(AcquireConsole, AcquireBeforeAWindowIsRefused)
{
    std::string out = run("reset 1 \"dunlin.cal\"\nreset inst 1\nacquire 0 0\n");
    EXPECT_TRUE(has(out, "ac_acquire: window x = 0 y = 0 w = 0 h = 0 is empty; the frame is x = 0 y = 0 w = ")) << out;
    EXPECT_TRUE(has(out, "Error:\nWexhaven: ERR_IMPROPER_WINDOW\n")) << out;
}

TEST_F(AcquireConsole, AFrameLostOnceIsGrabbedAgain)
{
    rig.config("mode 0 320 240 8 30\nframefail 0 21 1\n");
    std::string out = run(kAcquireOn + "fg_grab_live(0)\nacquire 0 0\nprint gl.ac_mat(0,1,2)\n");
    EXPECT_TRUE(has(out, "Acq Error: Missed Frame\n4\n")) << out;
    std::string log = rig.log();
    std::string pass = log.substr(log.find("AcquireStart(1"));
    std::vector<std::string> starts = lines_with(pass, "Acquire");
    ASSERT_GE(starts.size(), 3u) << pass;
    EXPECT_EQ(starts[0], "AcquireStart(1 0 1 0 0 0 0 0)");
    EXPECT_EQ(starts[1], "AcquireStop()");
    EXPECT_EQ(starts[2], "AcquireStart(1 0 1 0 0 0 0 0)");
}

TEST_F(AcquireConsole, AFrameLostTwiceEndsTheAcquisition)
{
    rig.config("mode 0 320 240 8 30\nframefail 0 21\n");
    std::string out = run(kAcquireOn + "fg_grab_live(0)\nacquire 0 0\nwrite grab\nprint si.grabLive\n");
    EXPECT_TRUE(has(out, "Acq Error: Missed Frame\n")) << out;
    EXPECT_TRUE(has(out, "Error:\nWexhaven: ERR_LOST_FRAME\nError:\nNo grabbed data\n0\n")) << out;
    EXPECT_EQ(lines_with(rig.log().substr(rig.log().find("AcquireStart(1")), "AcquireStart(1").size(), 2u);
}

TEST_F(AcquireConsole, AveragesOfGrabsAndTheirSaturatedPixels)
{
    // Every grab's frame 0 is the same: an average of four equals one grab; the pixel at 255 (x 255,
    // y 0) is saturated in the average (65535, which the Short element shows as -1), and kept as it is
    // in the raw copy and when saturated values are averaged.
    std::string out = run(kAcquireOn + "fg_grab_live(0)\nacquire 0 0\nprint gl.ac_mat(0,0,200), gl.ac_mat(0,0,255)\n"
                                "di.average = 4\nacquire 0 0\nprint gl.ac_mat(0,0,200), gl.ac_mat(0,0,255)\n"
                                "di.ac.avg_keep_sat = 1\nac_acquire()\nprint gl.ac_mat(0,0,255)\n");
    EXPECT_TRUE(has(out, "\n200           255\n200           -1\n255\n")) << out;
    EXPECT_EQ(lines_with(rig.log(), "AcquireStart(1").size(), 1u + 4 + 4);
}

TEST_F(AcquireConsole, EightBitAveragesOfManyGrabsDoNotOverflow)
{
    // 300 grabs of 250 sum to 75000: past what a 16-bit sum holds, not past 32 bits.
    std::string out = run(kAcquireOn + "fg_grab_live(0)\ndi.average = 300\nacquire 0 0\nprint gl.ac_mat(0,0,250)\n");
    EXPECT_TRUE(has(out, "\n250\n")) << out;
}

// The count of grabs averaged and the ramp's gain are 16-bit fields: a value beyond them is refused,
// never taken by its low 16 bits (65538 averaged 2 grabs, -65534 also 2, -100000000 7936).
TEST_F(AcquireConsole, AnAverageOrGainBeyondTheSixteenBitFieldsIsRefused)
{
    std::string out = run(kAcquireOn + "fg_grab_live(0)\ndi.average = 65538\nacquire 0 0\ndi.average = -100000000\n"
                                "acquire 0 0\n");
    EXPECT_TRUE(has(out, "di.average = 65538 is beyond the grabs an acquisition averages (at most 32767)\n"
                         "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"))
        << out;
    EXPECT_TRUE(has(out, "di.average = -100000000 is beyond the grabs an acquisition averages (at most 32767)\n"
                         "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"))
        << out;
    EXPECT_EQ(lines_with(rig.log(), "AcquireStart(1").size(), 0u) << rig.log();

    // The selected ramp's gain is 16 bits too: 65543 would have played gain 7.
    with_ramps();
    out = run(kAcquireOn + "ri.rampGain = 65543\nacquire 0 0\nprint ri.rampGain\n");
    EXPECT_TRUE(has(out, "ri.rampGain = 65543 is beyond the gains an acquisition plays (at most 32767)\n"
                         "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n65543"))
        << out;
    EXPECT_EQ(lines_with(rig.log(), "AcquireStart(1").size(), 0u) << rig.log();
    // The function form's own field refuses 40000 (it would read back -25536), and a gain at or below 0
    // plays no step (the wave monitor would take it unsigned): refused by the acquisition itself, for
    // the statement and the function alike, before the ramp is loaded or anything grabbed.
    out = run(kAcquireOn + "dg_ac_defaults()\ndi.ac.ramp_cal = 0\ndi.ac.sw_llc = 0\ndi.ac.n_buckets = rh.nBuckets\n"
                    "di.ac.ramp_gain = 40000\nprint di.ac.ramp_gain\n"
                    "di.ac.ramp_gain = -2098\nac_acquire()\ndi.ac.ramp_gain = 0\nac_acquire()\n"
                    "ri.rampGain = -5\nacquire 0 0\nprint ri.slot\n"
                    "window 65536 0 4 4\nacquire 0 300\n");
    EXPECT_TRUE(has(out, "Error:\nInteger overflow: 40000 is out of range -32768 to 32767.\n0\n")) << out;
    EXPECT_TRUE(has(out, "ac_acquire: invalid ramp_gain -2098\nac_acquire: set di.ac.ramp_gain (di.ac.ramp_gain = "
                         "ri.rampGain takes the selected ramp's)\nError:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n"
                         "ac_acquire: invalid ramp_gain 0\n"))
        << out;
    EXPECT_TRUE(has(out, "ac_acquire: invalid ramp_gain -5\nError:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n255\n"))
        << "refused before the ramp is loaded: " << out;
    // The statements' own narrow arguments: the window's 16-bit corner, acquire's 8-bit switches.
    EXPECT_TRUE(has(out, "Error:\nInteger overflow: 65536 is out of range -32768 to 32767.\n"
                         "Error:\nInteger overflow: 300 is out of range -128 to 127.\n"))
        << out;
    EXPECT_EQ(lines_with(rig.log(), "AcquireStart(1").size(), 0u) << rig.log();
}

TEST_F(AcquireConsole, TheRampOfTheAcquisition)
{
    with_ramps();
    std::string out = run(kAcquireOn + "print si.rampIndex\nacquire 0 0\nprint gl.ac_mat(4,1,2), ri.slot, si.grabLive\n");
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_TRUE(has(out, "\n68            0             1\n")) << "five frames, the ramp in slot 0, live again: " << out;
    EXPECT_EQ(lines_with(rig.log(), "AcquireStart(1 0 5 0").size(), 1u) << rig.log();

    // A selection that does not fit the parameters, and no ramp that fits.
    out = run(kAcquireOn + "acquire 0 0\ndi.ac.n_buckets = 7\nac_acquire()\nsi.rampIndex = -1\ndi.ac.n_buckets = 9\n"
                    "ac_acquire()\n");
    EXPECT_TRUE(has(out, "ac_acquire: invalid ramp: ")) << out;
    EXPECT_TRUE(has(out, "Error:\nWexhaven: ERR_INVALID_PARAM\n")) << out;
    EXPECT_TRUE(has(out, "ac_acquire: rr_get_ramp_index failed\nError:\nWexhaven: ERR_INVALID_RAMP_INDEX\n")) << out;
}

TEST_F(AcquireConsole, GainControlsOnFramesThatIgnoreTheLight)
{
    // The double's frames (x + 2y + 16n) do not follow the light: their saturated samples stay at
    // every level, so the phase control gives up; and their step is no quarter fringe, so the
    // calibration leaves the gain range at its first move.
    with_ramps();
    std::string out = run(kAcquireOn + "acquire 1 0\nwrite grab\nprint si.grabLive\nacquire 0 1\n"
                                "acquire 0 0\ndg_ac_defaults()\nac_acquire()\nprint si.grabLive\n");
    EXPECT_TRUE(has(out, "Error:\nWexhaven: ERR_AC_CANT_AGC\nError:\nNo grabbed data\n1\n"))
        << "outputs emptied, live video back on: " << out;
    EXPECT_TRUE(has(out, " out of range [205,3891]\nError:\nWexhaven: ERR_AC_CANT_CALIBRATE\n")) << out;
    EXPECT_EQ(lines_with(out, "ac_ramp_calibrate_5_11: gain=").size(), 1u) << out;
    EXPECT_EQ(lines_with(out, "Wexhaven: ERR_AC_CANT_AGC").size(), 2u) << out;
    EXPECT_TRUE(has(out, "\n1\n")) << out;

    rig.clear_log();
    out = run(kAcquireOn + "fg_grab_live(0)\nacquire 1 0\n");
    EXPECT_TRUE(has(out, "Wexhaven: ERR_AC_CANT_AGC\n")) << out;
}

TEST_F(AcquireConsole, TheSelectedRampIsChecked)
{
    with_ramps();
    std::string out = run(kAcquireOn + "si.rampIndex = 9\nacquire 0 0\ndi.ac.n_buckets = 5\nac_acquire()\nsi.rampIndex = 0\nsi.pztType = 1\n"
                                "acquire 0 0\nsi.pztType = 2\nsi.rampIndex = -1\nacquire 0 1\n");
    EXPECT_TRUE(has(out, "Error:\nsi.rampIndex = 9 is out of range\n")) << out;
    EXPECT_TRUE(has(out, "ac_acquire: invalid ramp: invalid rampIndex\nError:\nWexhaven: ERR_INVALID_PARAM\n")) << out;
    EXPECT_TRUE(has(out, "Error:\nInstrument PZT not selected\n")) << out;
    EXPECT_TRUE(has(out, "ac_acquire: ramp_cal and n_buckets==1\nError:\nWexhaven: ERR_INVALID_PARAM\n")) << out;
}

}  // namespace
