// The power-on lifecycle on the demos, on the console as a process: a power-off and power-on again
// behaves like the first power-on on every family (with bad pixels listed in the calibration), and
// after a failed power-on an acquisition is refused, never measured from frames no ramp shifted;
// `reset` while the instrument is on switches it off first.
// A bad-pixel file without a record for the camera's present mode is named at the power-on and by an
// acquisition in that mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct CycleCase {
    const char *name;
    const char *scenario;   // a scenario of the demo folder
    const char *cal;        // its calibration file
    const char *drop;       // a line of the calibration taken out first ("" none)
    bool reread;            // the family's power-off frees what the calibration gave: read it again
};

void PrintTo(const CycleCase &c, std::ostream *os)
{
    *os << c.name;
}

class PowerCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(PowerCycle, TheSecondPowerOnOfListedBadPixelsIsLikeTheFirst)
{
    const CycleCase &c = GetParam();
    DemoCopy demo(c.scenario, 10.0);
    std::string cal = scratch::read_file(demo.path(c.cal));
    if (c.drop[0] != '\0') {
        const size_t at = cal.find(c.drop);
        ASSERT_NE(at, std::string::npos) << c.drop;
        cal.erase(at, std::string(c.drop).size());
    }
    scratch::write_file(demo.path(c.cal), cal + "Camera Bad [100,100] [101,100]\n");
    const std::string reset = "reset 1 \"" + std::string(c.cal) + "\"\n";
    const std::string on = "reset inst 1\nprint \"on \"; si.instrumentOn\n";
    std::string out = demo.run(reset + on + "reset inst 0\n" + (c.reread ? reset : "") + on + "reset inst 0\n");
    EXPECT_EQ(count(out, "on 1\n"), 2u) << out;
    EXPECT_FALSE(has(out, "Cannot open camera bad file")) << out;
    EXPECT_FALSE(has(out, "Wexhaven")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Families, PowerCycle,
    ::testing::Values(CycleCase{"Hvt", "scenarios/hvt.toml", "hvt.cal", "", false},
                      CycleCase{"Dunlin", "scenario.toml", "dunlin.cal", "", false},
                      CycleCase{"VoveGp", "scenarios/vovegp.toml", "vovegp.cal", "", false},
                      CycleCase{"Pifoc", "pifoc.toml", "pifoc.cal", "", false},
                      CycleCase{"Tru", "scenarios/tru.toml", "tru.cal", "", false},
                      CycleCase{"Tfx", "scenarios/tfx.toml", "tfx.cal", "Camera Bpix 1 \"tfxbpix.dat\"\n", true},
                      CycleCase{"Lmw", "scenarios/lmw.toml", "lmw.cal", "", false},
                      CycleCase{"HvtCan", "scenarios/hvtcan.toml", "hvtcan.cal", "", true},
                      CycleCase{"Kq7000", "scenarios/kq7000.toml", "kq7000.cal", "", true}),
    [](const ::testing::TestParamInfo<CycleCase> &info) { return std::string(info.param.name); });

// A bad-pixel file with no record for the camera's present mode: the power-on names the file and the
// mode and goes on, and an acquisition in that mode is refused with the same line, never silently.
TEST(BadPixelFile, WithoutARecordForTheCameraModeThePowerOnNamesItAndAnAcquisitionIsRefused)
{
    for (const char *text : {"# none yet\n", "[ 1 2 320 240 15.0 ]\n100 100\n"}) {
        SCOPED_TRACE(text);
        DemoCopy demo("scenarios/tfx.toml", 10.0);
        scratch::write_file(demo.path("tfxbpix.dat"), text);
        std::string out = demo.run("reset 1 \"tfx.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n"
                                   "window default\nsi.rampIndex = -1\ndi.average = 2\nprint \"acquire\"\nacquire 0 0\n");
        const std::string named =
            "Camera bad file \"" + demo.path("tfxbpix.dat") + "\" holds no record for camera mode 0 ";
        const size_t on = out.find("on 1\n");
        ASSERT_NE(on, std::string::npos) << out;
        EXPECT_TRUE(has(out.substr(0, on), named)) << out;
        const size_t acquire = out.find("acquire\n", on);
        ASSERT_NE(acquire, std::string::npos) << out;
        const size_t refused = out.find(named, acquire);
        ASSERT_NE(refused, std::string::npos) << out;
        EXPECT_TRUE(has(out.substr(refused), ")\r\nError:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n")) << out;
    }
}

// The focus demo's camera starts in mode 1, the mode its autofocus grabs in; a bad-pixel file with a
// record for mode 0 only lets the power-on and the autofocus run, an acquisition in mode 1 is refused
// naming the file, and after `fg_camera_sel(0)` the road measures.
TEST(BadPixelFile, ARecordForTheMeasuringModeOnlyLetsTheRoadMeasureInThatMode)
{
    DemoCopy demo("focus.toml", DemoCopy::kTessilSpeed);   // `reset motion` sets the stage up
    scratch::write_file(demo.path("dunlin.cal"),
                        scratch::read_file(demo.path("dunlin.cal")) + "Camera Bpix 1 \"bp.dat\"\n");
    scratch::write_file(demo.path("bp.dat"), "[ 0 1 640 480 30.0 ]\n100 100\n");
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n"
                               "reset motion\nwindow default\nwrite inst llc 1000\nfg_grab_live(0)\n"
                               "af_scan_focus(0.5)\nprint \"mode 1\"\nacquire 0 0\nprint \"mode 0\"\n"
                               "fg_camera_sel(0)\nacquire 0 0\nconvert\nconnect\nfit\nremove\nptov\n");
    const std::string named = "Camera bad file \"" + demo.path("bp.dat") +
                              "\" holds no record for camera mode 1 (under-sampling 1, 640 x 480, 30 frames per "
                              "second)\r\n";
    const size_t on = out.find("on 1\n");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_EQ(count(out.substr(0, on), named), 1u) << out;
    const size_t mode1 = out.find("mode 1\n", on), mode0 = out.find("mode 0\n", on);
    ASSERT_NE(mode1, std::string::npos) << out;
    ASSERT_NE(mode0, std::string::npos) << out;
    EXPECT_FALSE(has(out.substr(on, mode1 - on), "Error")) << out;
    EXPECT_EQ(out.substr(mode1, mode0 - mode1), "mode 1\n" + named + "Error:\nWexhaven: ERR_PARAM_OUT_OF_RANGE\n") << out;
    EXPECT_FALSE(has(out.substr(mode0), "Error")) << out;
    EXPECT_TRUE(has(out.substr(mode0), "PV = ")) << out;
}

struct FailedOnCase {
    const char *name;
    const char *scenario;
    const char *cal;
    const char *file;      // a file of the demo copy written first ("" none)
    const char *text;      // what it holds
    const char *refusal;   // what the failed power-on prints
    bool on_before = false;   // the failing power-on is the second, typed while the instrument is on
    const char *faults = "";  // added to the scenario
};

void PrintTo(const FailedOnCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedPowerOn : public ::testing::TestWithParam<FailedOnCase> {};

TEST_P(FailedPowerOn, AcquireSaysTheInstrumentIsOffAndNoPvFollows)
{
    const FailedOnCase &c = GetParam();
    DemoCopy demo(c.scenario, 10.0, "", c.faults);
    if (c.file[0] != '\0')
        scratch::write_file(demo.path(c.file), c.text);
    std::string out = demo.run("reset 1 \"" + std::string(c.cal) + "\"\n" + (c.on_before ? "reset inst 1\n" : "") +
                               "reset inst 1\nprint \"on \"; si.instrumentOn\n"
                               "write inst llc auto\nwindow default\nprint \"acquire\"\nacquire 0 0\n"
                               "convert\nconnect\nfit\nremove\nptov\n");
    EXPECT_TRUE(has(out, c.refusal)) << out;
    EXPECT_TRUE(has(out, "on 0\n")) << out;
    const size_t at = out.find("acquire\n");
    ASSERT_NE(at, std::string::npos) << out;
    // The acquisition's own answer, before the board's line is tried.
    const std::string refused = "acquire\nError:\nInstrument is off (reset inst 1)\nError";
    EXPECT_EQ(out.substr(at, refused.size()), refused) << out;
    EXPECT_FALSE(has(out, "PV =")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FailedPowerOn,
    ::testing::Values(
        // A zoom calibration whose last line holds one number: the power-on names the file and the line.
        FailedOnCase{"HvtCanBadZoomFile", "scenarios/hvtcan.toml", "hvtcan.cal", "ZoomCal.txt",
                     "position, magnification\n100, 0.5\n5000, 1.0\n10000, 2.0\n100,\n",
                     "ZoomCal.txt\" \n Expected two numbers (position and magnification) separated by a comma "
                     "and/or space. \n Error in line 5: \n  100, \n"},
        // The demo's VOVE ramps are all for the PIFOC: the power-on finds no ramp for the board.
        FailedOnCase{"VovePifocOnlyRamps", "scenarios/vove.toml", "vove.cal", "", "", "ERR_NO_RAMP_INFO"},
        // A board whose EEPROM names another serial number than the calibration.
        FailedOnCase{"HvtSerialRefused", "scenarios/hvt.toml", "hvt.cal", "hvt.cal",
                     "HVT 23 12 2025\nInstrName \"Demo HVT\"\nVersion Pulsar 1 HVT\nInstrComm COM3\n"
                     "Camera Type XC77CE\nLight HeNe 0.6328\nInvertData 0\nPztPwr 250\nRingSpot\nLLC Target 180\n",
                     "Wexhaven: ERR_"},
        // A second power-on while the instrument is on, refused at its light step (the board refuses that
        // frame, its 57th, three times): its failure path switches the PZT off, so the record says off.
        FailedOnCase{"VoveGpSecondPowerOnRefusedAtItsLight", "scenarios/vovegp.toml", "vovegp.cal", "", "",
                     "xr_inst_on failed: ERR_QB_RECV_FAILED\n", true,
                     "\n[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 57\ntimes = 3\n"}),
    [](const ::testing::TestParamInfo<FailedOnCase> &info) { return std::string(info.param.name); });

// `reset` to another calibration while the instrument is on switches it off first, as `reset inst 0`
// does: the Dunlin board's ramp control (high voltage and PZT enables) ends at 0, and the session's end
// has no other family's board to switch off.
TEST(ResetWhileOn, SwitchesTheInstrumentOffFirst)
{
    DemoCopy demo("scenario.toml", 10.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directories(demo.path("logs"));
    std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n"
                               "reset 1 \"hvt.cal\"\nprint \"after \"; si.instrumentOn\nquit\n");
    const size_t on = out.find("on 1\n");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_TRUE(has(out.substr(on), "Instrument off at ")) << out;
    EXPECT_TRUE(has(out, "after 0\n")) << out;
    EXPECT_FALSE(has(out, "ur_writeQB failed")) << out;
    EXPECT_FALSE(has(out, "Error")) << out;
    const std::string log = scratch::read_file(demo.path("logs/RTIO0.log"));
    const size_t last = log.rfind("\nW 1 ");
    ASSERT_NE(last, std::string::npos) << log;
    EXPECT_EQ(log.substr(last, log.find('\n', last + 1) - last), "\nW 1 0") << log;
}

}  // namespace
