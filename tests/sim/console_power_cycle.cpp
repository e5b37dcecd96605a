// The power-on lifecycle on the demos, on the console as a process: a power-off and power-on again
// behaves like the first power-on on every family (with bad pixels listed in the calibration), and
// after a failed power-on an acquisition is refused, never measured from frames no ramp shifted, and
// what an earlier power-on switched on is off; `reset`, and a calibration read that changes what the
// power-off reaches, while the instrument is on switch it off first.
// A bad-pixel file without a record for the camera's present mode is named at the power-on and by an
// acquisition in that mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct CycleCase {
    const char *name;
    const char *scenario;   // a scenario of the demo folder
    const char *cal;        // its calibration file
    const char *drop;       // a line of the calibration taken out first ("" none)
    bool reread;            // the calibration is read again before the second power-on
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
// mode and goes on, and an acquisition in that mode is refused with the same line, never silently,
// before it grabs anything: the frame grabber's log holds no grab started and no frame read (the
// same line printed by the lookup after a grab would not show that).
TEST(BadPixelFile, WithoutARecordForTheCameraModeThePowerOnNamesItAndAnAcquisitionIsRefused)
{
    for (const char *text : {"# none yet\n", "[ 1 2 320 240 15.0 ]\n100 100\n"}) {
        SCOPED_TRACE(text);
        DemoCopy demo("scenarios/tfx.toml", 10.0, "log_dir = \"logs\"\n");
        pl_make_dir(demo.path("scenarios/logs").c_str());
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
        // The only start is live video's (kind 2); a grab of frames is a start of kind 1.
        const std::string grabber = scratch::read_file(demo.path("scenarios/logs/ZuVov.log"));
        EXPECT_FALSE(has(grabber, "ReadDevice(")) << grabber;
        EXPECT_FALSE(has(grabber, "AcquireStart(1 ")) << grabber;
        EXPECT_TRUE(has(grabber, "AcquireStart(2 ")) << grabber;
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
    // What the earlier power-on switched on must be off when the session has ended: in the log of
    // the world's device (the scenario folder's logs/<log>), the last `off` comes after the last
    // `on` ("" no log); and the power-off's line `shows` follows the refusal ("" none).
    const char *log = "";
    const char *on = "";
    const char *off = "";
    const char *shows = "";
};

void PrintTo(const FailedOnCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedPowerOn : public ::testing::TestWithParam<FailedOnCase> {};

TEST_P(FailedPowerOn, AcquireSaysTheInstrumentIsOffAndNoPvFollows)
{
    const FailedOnCase &c = GetParam();
    const bool logged = c.log[0] != '\0';
    DemoCopy demo(c.scenario, 10.0, logged ? "log_dir = \"logs\"\n" : "", c.faults);
    const std::string logs = (std::filesystem::path(c.scenario).parent_path() / "logs").string();
    if (logged)
        std::filesystem::create_directories(demo.path(logs));
    if (c.file[0] != '\0')
        scratch::write_file(demo.path(c.file), c.text);
    std::string out = demo.run("reset 1 \"" + std::string(c.cal) + "\"\n" + (c.on_before ? "reset inst 1\n" : "") +
                               "reset inst 1\nprint \"on \"; si.instrumentOn\n"
                               "write inst llc auto\nwindow default\nprint \"acquire\"\nacquire 0 0\n"
                               "convert\nconnect\nfit\nremove\nptov\n");
    EXPECT_TRUE(has(out, c.refusal)) << out;
    EXPECT_TRUE(has(out, "on 0\n")) << out;
    // The gain control's thread, started by `write inst llc auto`, says on its own time that it has
    // nothing to run on (the CAN families): its line may fall anywhere, also inside the acquisition's
    // answer, which is judged without it.
    out = std::regex_replace(out, std::regex("[0-9-]+ [0-9:]+ can_agc_thread_func: [^\n]*\n"), "");
    const size_t at = out.find("acquire\n");
    ASSERT_NE(at, std::string::npos) << out;
    // The acquisition's own answer, before the board's line is tried.
    const std::string refused = "acquire\nError:\nInstrument is off (reset inst 1)\nError";
    EXPECT_EQ(out.substr(at, refused.size()), refused) << out;
    EXPECT_FALSE(has(out, "PV =")) << out;
    if (c.shows[0] != '\0') {
        const size_t failed = out.find(c.refusal);
        ASSERT_NE(failed, std::string::npos) << out;
        EXPECT_TRUE(has(out.substr(failed, at - failed), c.shows)) << out;
    }
    if (logged) {
        const std::string log = scratch::read_file(demo.path(logs + "/" + c.log));
        const size_t on = log.rfind(c.on), off = log.rfind(c.off);
        ASSERT_NE(on, std::string::npos) << log;
        ASSERT_NE(off, std::string::npos) << "never switched off\n" << log;
        EXPECT_GT(off, on) << "left on\n" << log;
    }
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
                     "\n[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 57\ntimes = 3\n", "COM3.log",
                     "\\x03\\x04\\x01\\x05", "\\x03\\x04\\x00\\x04"},
        // Second power-ons refused at their first exchange, before they switch anything on: the PZT
        // high voltage (VOVE, HVT), the shutter gate (TRU), the TFX board and the CAN bridge and nodes
        // that the first switched on go off through the family's power-off. The first power-on and
        // the live video's start take 29 frames on VOVE, 36 on HVT and 25 on TRU and TFX.
        FailedOnCase{"VoveGpSecondPowerOnRefusedAtItsOpening", "scenarios/vovegp.toml", "vovegp.cal", "", "",
                     "ur_writeQB failed: cmd=QB1_SYSERR_CMD\nxr_inst_on failed: ERR_QB_RECV_FAILED\n", true,
                     "\n[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 30\ntimes = 3\n", "COM3.log",
                     "\\x03\\x04\\x01\\x05", "\\x03\\x04\\x00\\x04", "Instrument off at "},
        FailedOnCase{"HvtSecondPowerOnRefusedAtItsOpening", "scenarios/hvt.toml", "hvt.cal", "", "",
                     "ur_writeQB failed: cmd=QB2_SYSERR_CMD\nhvt_inst_on: ERR_QB_RECV_FAILED\n", true,
                     "\n[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 37\ntimes = 3\n", "COM3.log",
                     "\\x03\\x02\\x01\\x03", "\\x03\\x02\\x00\\x02", "Instrument off at "},
        FailedOnCase{"TruSecondPowerOnRefusedAtItsOpening", "scenarios/tru.toml", "tru.cal", "", "",
                     "ur_writeQB failed: cmd=TRU_SYSERR_CMD\ntru_inst_on: ERR_QB_RECV_FAILED\n", true,
                     "\n[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 26\ntimes = 3\n", "COM3.log",
                     "\\x03\\x02\\x01\\x03", "\\x03\\x02\\x00\\x02", "Disabling shutter gate\n"},
        FailedOnCase{"TfxSecondPowerOnRefusedAtItsOpening", "scenarios/tfx.toml", "tfx.cal", "", "",
                     "ur_writeQB failed: cmd=TFX_SYSERR_CMD\ntfx_inst_on failed: ERR_QB_RECV_FAILED\n", true,
                     "\n[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 27\ntimes = 3\n", "", "", "",
                     "TFX Instrument off at "},
        FailedOnCase{"HvtCanSecondPowerOnRefusedAtTheFirmwareRead", "scenarios/hvtcan.toml", "hvtcan.cal", "", "",
                     "can_inst_on: CAN_GetFirmwareVersion canErr = -3\n", true,
                     "\n[[faults]]\ndevice = \"CAN\"\ncall = \"CAN_GetFirmwareVersion\"\nkind = \"code\"\n"
                     "value = -3\nfrom = 2\ntimes = 1\n",
                     "CAN.log", "CAN_Connect", "CAN_Disconnect", "Instrument OFF\n"},
        // The Dunlin board's failure path powers the whole board down: the ramp control (high voltage
        // and PZT enables) ends at 0 whatever the first power-on switched on.
        FailedOnCase{"DunlinSecondPowerOnRefusedAtItsIdentity", "scenario.toml", "dunlin.cal", "", "",
                     "Error reading instrument board type\ndunlin_inst_on: ERR_HW_FAIL\n", true,
                     "\n[[faults]]\ndevice = \"RTIO0\"\nkind = \"register\"\naddress = 13\nfrom = 5\ntimes = 1\n",
                     "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"}),
    [](const ::testing::TestParamInfo<FailedOnCase> &info) { return std::string(info.param.name); });

// Live video that will not start after a power-on that succeeded: `reset inst 1` says that this step
// failed and that the instrument is on (it is, and stays so), before the error.
TEST(ResetInst, LiveVideoThatFailsAfterThePowerOnSaysTheInstrumentIsOn)
{
    // The frame grabber's settings the calibration's reset makes, counted, so that the fault hits the
    // first one live video makes.
    DemoCopy counting("scenario.toml", 10.0, "log_dir = \"logs\"\n");
    std::filesystem::create_directories(counting.path("logs"));
    counting.run("reset 1 \"dunlin.cal\"\nquit\n");
    const size_t settings = count(scratch::read_file(counting.path("logs/ZuVov.log")), "AcqDeviceSet(");
    DemoCopy demo("scenario.toml", 10.0, "",
                  "\n[[faults]]\ndevice = \"ZuVov\"\ncall = \"AcqDeviceSet\"\nkind = \"code\"\nvalue = 5\nfrom = " +
                      std::to_string(settings + 1) + "\ntimes = 0\n");
    const std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n");
    const size_t on = out.find("Instrument on at ");
    ASSERT_NE(on, std::string::npos) << out;
    const size_t said = out.find("reset inst 1: live video did not start (", on);
    ASSERT_NE(said, std::string::npos) << out;
    EXPECT_TRUE(has(out.substr(said), "); the instrument is on\nError:\nWexhaven: ")) << out;
    EXPECT_TRUE(has(out.substr(said), "on 1\n")) << out;
}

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

// A reset refused because its calibration file cannot be read (none of that name, a line too long),
// typed while the instrument is on and measuring: the instrument is switched off, as before any reset,
// and nothing else changes: the calibration and the selection stay, and so does the frame grabber, so
// that `reset inst 1` and an acquisition work at once, and so does the next good reset. Before, the
// refused reset had let the frame grabber go: live video did not start at the next power-on
// (ERR_ACQ_DEVICE_CLOSE), `acquire` said "System board not initialized or mapped", and the next good
// reset failed in switching the instrument off; a refused reset without a frame grabber (`reset 0`)
// had left the selection without one, and the next power-on without live video.
struct RefusedResetCase {
    const char *name;
    const char *scenario;
    const char *cal;
    const char *refused;       // the reset typed while the instrument is on
    const char *acquisition;   // after the power-on and `window default`, an acquisition that works
    double speed = 10.0;
};

void PrintTo(const RefusedResetCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedReset : public ::testing::TestWithParam<RefusedResetCase> {};

TEST_P(RefusedReset, LeavesTheCalibrationAndTheFrameGrabberAsTheyWere)
{
    const RefusedResetCase &c = GetParam();
    DemoCopy demo(c.scenario, c.speed);
    // A calibration whose second line is longer than the reader takes.
    scratch::write_file(demo.path("long.cal"), "# a comment\n# " + std::string(5000, 'x') + "\nHVT 23 12 2025\n");
    const std::string measure = std::string("reset inst 1\nwindow default\n") + c.acquisition;
    const std::string out =
        demo.run(std::string("reset 1 \"") + c.cal + "\"\n" + measure + "print \"before \"; si.slotNum; \" \"; si.calFile$\n" + c.refused +
                 "print \"after \"; si.instrumentOn; \" \"; si.slotNum; \" \"; si.calFile$\n" + measure + "print \"measured again\"\n" +
                 "reset 1 \"" + c.cal + "\"\n" + measure + "print \"reset again\"\nquit\n");
    const size_t before = out.find("before ");
    ASSERT_NE(before, std::string::npos) << out;
    EXPECT_FALSE(has(out.substr(0, before), "Error")) << out;
    // The frame grabber's slot and the calibration file.
    const std::string selection = out.substr(before + 7, out.find('\n', before) - before - 7);
    EXPECT_TRUE(has(selection, c.cal)) << out;
    // The refusal's error, once, and nothing else fails.
    const size_t after = out.find("after ", before);
    ASSERT_NE(after, std::string::npos) << out;
    EXPECT_TRUE(has(out.substr(before, after - before), "Error:\nWexhaven: ERR_")) << out;
    EXPECT_EQ(out.substr(after, out.find('\n', after) - after), "after 0 " + selection) << out;
    EXPECT_FALSE(has(out.substr(after), "Error")) << out;
    EXPECT_FALSE(has(out.substr(after), "failed")) << out;
    EXPECT_TRUE(has(out.substr(after), "measured again\n")) << out;
    EXPECT_TRUE(has(out.substr(after), "reset again\n")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedReset,
    ::testing::Values(
        RefusedResetCase{"DunlinNoSuchFile", "scenario.toml", "dunlin.cal", "reset 1 \"nosuch.cal\"\n",
                         "write inst llc 1000\nacquire 0 0\n"},
        RefusedResetCase{"DunlinLineTooLong", "scenario.toml", "dunlin.cal", "reset 1 \"long.cal\"\n",
                         "write inst llc 1000\nacquire 0 0\n"},
        RefusedResetCase{"DunlinWithoutAGrabber", "scenario.toml", "dunlin.cal", "reset 0 \"nosuch.cal\"\n",
                         "write inst llc 1000\nacquire 0 0\n"},
        RefusedResetCase{"HvtNoSuchFile", "scenarios/hvt.toml", "hvt.cal", "reset 1 \"nosuch.cal\"\n", "acquire 0 0\n",
                         4.0},
        RefusedResetCase{"TruLineTooLong", "scenarios/tru.toml", "tru.cal", "reset 1 \"long.cal\"\n", "acquire 0 0\n",
                         4.0},
        RefusedResetCase{"HvtCanNoSuchFile", "scenarios/hvtcan.toml", "hvtcan.cal", "reset 1 \"nosuch.cal\"\n",
                         "write inst llc auto\nacquire 0 0\n", DemoCopy::kCanGainControlSpeed}),
    [](const ::testing::TestParamInfo<RefusedResetCase> &info) { return std::string(info.param.name); });

// A reset whose acquisition system does not start (the acquisition manager refuses its start-up once)
// leaves no frame grabber; the power-on after it says live video did not start, and the next good
// reset switches the instrument off without asking a grabber that is not there to stop live video,
// then starts it again and measures. Before, that reset failed at the live video's stop
// (ERR_ACQ_DEVICE_CLOSE) and only a second one brought the session back.
TEST(ResetWhileOn, AfterAFrameGrabberThatDidNotStartTheNextResetWorksAtOnce)
{
    DemoCopy demo("scenario.toml", 10.0, "",
                  "\n[[faults]]\ndevice = \"ZuVov\"\ncall = \"InitDeviceMgr\"\nkind = \"code\"\nvalue = 22\nfrom = 2\n"
                  "times = 1\n");
    const std::string out = demo.run("reset 1 \"dunlin.cal\"\nreset inst 1\nreset 1 \"dunlin.cal\"\nreset inst 1\n"
                                     "print \"on \"; si.instrumentOn\nreset 1 \"dunlin.cal\"\nprint \"reset\"\n"
                                     "reset inst 1\nwindow default\nwrite inst llc 1000\nacquire 0 0\nprint \"measured\"\n");
    const size_t on = out.find("on 1\n");
    ASSERT_NE(on, std::string::npos) << out;
    EXPECT_TRUE(has(out.substr(0, on), "reset inst 1: live video did not start (")) << out;
    EXPECT_FALSE(has(out.substr(on), "Error")) << out;
    EXPECT_TRUE(has(out.substr(on), "reset\n")) << out;
    EXPECT_TRUE(has(out.substr(on), "measured\n")) << out;
}

// A calibration read while the instrument is on: a file read, the defaults, or one statement that
// changes the system, its board or a device switches the instrument off first, as `reset` does, so
// nothing stays on that the record no longer names, and the session's end has nothing else to switch
// off. A statement that only changes a setting leaves it on.
struct ReadWhileOnCase {
    const char *name;
    const char *scenario;
    const char *cal;
    const char *read;      // typed while the instrument is on
    const char *off;       // the power-off's line, "" when the read leaves the instrument on
    const char *log;       // the world's device log (in logs/ beside the scenario; "" none): the last
    const char *log_on;    // `log_off` comes after the last `log_on`
    const char *log_off;
    const char *then = "";     // typed afterwards, none of it an error
    const char *shows = "";    // what it prints
};

void PrintTo(const ReadWhileOnCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadWhileOn : public ::testing::TestWithParam<ReadWhileOnCase> {};

TEST_P(ReadWhileOn, SwitchesTheInstrumentOffFirstWhenTheReadChangesWhatItReaches)
{
    const ReadWhileOnCase &c = GetParam();
    DemoCopy demo(c.scenario, 10.0, "log_dir = \"logs\"\n");
    const std::string logs = (std::filesystem::path(c.scenario).parent_path() / "logs").string();
    std::filesystem::create_directories(demo.path(logs));
    std::string out = demo.run("reset 1 \"" + std::string(c.cal) + "\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n" +
                               c.read + "print \"after \"; si.instrumentOn\n" + c.then + "quit\n");
    const bool off = c.off[0] != '\0';
    const size_t on = out.find("on 1\n"), after = out.find(off ? "after 0\n" : "after 1\n");
    ASSERT_NE(on, std::string::npos) << out;
    ASSERT_NE(after, std::string::npos) << out;
    EXPECT_EQ(has(out.substr(on, after - on), off ? c.off : "off at "), off) << out;
    EXPECT_TRUE(has(out.substr(after), c.shows)) << out;
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_FALSE(has(out, "failed")) << out;
    if (c.log[0] == '\0')
        return;
    const std::string log = scratch::read_file(demo.path(logs + "/" + c.log));
    const size_t log_on = log.rfind(c.log_on), log_off = log.rfind(c.log_off);
    ASSERT_NE(log_on, std::string::npos) << log;
    ASSERT_NE(log_off, std::string::npos) << "never switched off\n" << log;
    EXPECT_GT(log_off, log_on) << "left on\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadWhileOn,
    ::testing::Values(
        ReadWhileOnCase{"DunlinReadsAnotherFile", "scenario.toml", "dunlin.cal", "read calfile \"hvt.cal\"\n",
                        "Instrument off at ", "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinDefaults", "scenario.toml", "dunlin.cal", "calfile \"DEFAULTS\"\n",
                        "Instrument off at ", "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinBoardChanged", "scenario.toml", "dunlin.cal", "calfile \"Version Pulsar 1 HVT\"\n",
                        "Instrument off at ", "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinSystemTypeChanged", "scenario.toml", "dunlin.cal", "calfile \"HVT 23 12 2025\"\n",
                        "Instrument off at ", "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        // A light-level target is a setting: the instrument stays on and measures with it.
        ReadWhileOnCase{"DunlinSettingKeepsItOn", "scenario.toml", "dunlin.cal", "calfile \"LLC Target 180\"\n", "",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n", "window default\nwrite inst llc 1000\nacquire 0 0\nconvert\nptov\n",
                        "PV = "},
        // The bridge and its nodes are let go before the record forgets them, and `reset inst 0`
        // afterwards has nothing left to switch off.
        ReadWhileOnCase{"HvtCanDefaults", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"DEFAULTS\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        // Each statement that names a device, a line or what the power-off switches: the PIFOC (by
        // its id, also as the PZT's, and its type), the PZT supply, the board's and the monitor's
        // lines, the temperature controller, the turret and zoom reports, the camera type, the
        // light-level instrument; and the CAN bridge and the nodes the power-on brings up or leaves.
        ReadWhileOnCase{"DunlinPztId", "scenario.toml", "dunlin.cal", "calfile \"PztId 1234\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinPifoc", "scenario.toml", "dunlin.cal", "calfile \"Pifoc 1234\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinPifocType", "scenario.toml", "dunlin.cal", "calfile \"PifocType 1\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinPztPwr", "scenario.toml", "dunlin.cal", "calfile \"PztPwr 200\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinInstrComm", "scenario.toml", "dunlin.cal", "calfile \"InstrComm COM3\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinWmComm", "scenario.toml", "dunlin.cal", "calfile \"WmComm COM7\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinTempSensor", "scenario.toml", "dunlin.cal", "calfile \"TempSensor Euro2216e COM4\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinTurret", "scenario.toml", "dunlin.cal", "calfile \"Turret 1 6\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinZoom", "scenario.toml", "dunlin.cal", "calfile \"Zoom 2\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinCameraType", "scenario.toml", "dunlin.cal", "calfile \"Camera Type XC77CE\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"DunlinLlcInstr", "scenario.toml", "dunlin.cal", "calfile \"LLC Instr QT300MX COM6\"\n", "Instrument off at ",
                        "RTIO0.log", "\nW 1 84\n", "\nW 1 0\n"},
        ReadWhileOnCase{"HvtCanMacAddress", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"MacAddress 00 50 C2 8F 10 03\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        ReadWhileOnCase{"HvtCanIgnoreDualBrushMotor", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"IgnoreDualBrushMotor\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        ReadWhileOnCase{"HvtCanIgnoreFocusNdw", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"IgnoreFocusNDW\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        ReadWhileOnCase{"HvtCanIgnoreLaps", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"IgnoreLAPS\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        ReadWhileOnCase{"HvtCanIgnorePzt", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"IgnorePzt\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        ReadWhileOnCase{"HvtCanIgnoreWand", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"IgnoreWand\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        ReadWhileOnCase{"HvtCanIgnoreZoom", "scenarios/hvtcan.toml", "hvtcan.cal", "calfile \"IgnoreZoom\"\n",
                        "Instrument OFF\n", "CAN.log", "CAN_Connect", "CAN_Disconnect", "reset inst 0\n"},
        // The same calibration read again: the instrument is off and powers on again from it.
        ReadWhileOnCase{"TfxReadsItsFileAgain", "scenarios/tfx.toml", "tfx.cal", "read calfile \"tfx.cal\"\n",
                        "TFX Instrument off at ", "", "", "",
                        "reset inst 1\nwindow default\nsi.rampIndex = -1\ndi.average = 2\nacquire 0 0\n"
                        "print \"sample\"; gl.ac_mat(0, 100, 100)\n",
                        "sample"}),
    [](const ::testing::TestParamInfo<ReadWhileOnCase> &info) { return std::string(info.param.name); });

}  // namespace
