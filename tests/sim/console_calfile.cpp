// Calibration files written back by the console on the demos: the written file says what the
// calibration file said whatever the session found since (a power-on and power-off, the bring-up
// without a frame grabber, the motion set-up, the wave monitor's own calibration), and it brings the
// instrument up again; a calibration read after another shows nothing of the PIFOC before it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct WriteBackCase {
    const char *name;
    const char *scenario;   // a scenario of the demo folder
    const char *cal;        // its calibration file
    bool powers_on;         // the demo's power-on succeeds
    const char *while_on;   // typed while the instrument is on
    const char *from = "";  // a text of the scenario replaced by `to` first
    const char *to = "";
    const char *extra = "";  // added to the scenario
};

void PrintTo(const WriteBackCase &c, std::ostream *os)
{
    *os << c.name;
}

class DemoWriteBack : public ::testing::TestWithParam<WriteBackCase> {};

// Written as read, while on, after the power-off and after the bring-up without a frame grabber:
// the same file each time; read again, it powers the instrument on.
TEST_P(DemoWriteBack, ThePowerCycleAndTheBringUpWithoutAGrabberChangeNothingWritten)
{
    const WriteBackCase &c = GetParam();
    DemoCopy demo(c.scenario, 10.0, "", c.extra);
    if (c.from[0] != '\0')
        demo.replace(c.from, c.to);
    const std::string cal = c.cal;
    const std::string out = demo.run("reset 1 \"" + cal + "\"\nwrite calfile \"read.cal\"\nreset inst 1\n" +
                                     "print \"on \"; si.instrumentOn\n" + c.while_on +
                                     "write calfile \"on.cal\"\nreset inst 0\nwrite calfile \"off.cal\"\n"
                                     "reset 0 \"" + cal + "\"\nwrite calfile \"bare.cal\"\n"
                                     "reset 1 \"off.cal\"\nreset inst 1\nprint \"again \"; si.instrumentOn\n"
                                     "reset inst 0\n");
    const std::string read = scratch::read_file(demo.path("read.cal"));
    ASSERT_TRUE(has(read, "\nVersion ")) << out;
    EXPECT_EQ(read, scratch::read_file(demo.path("on.cal"))) << out;
    EXPECT_EQ(read, scratch::read_file(demo.path("off.cal"))) << out;
    EXPECT_EQ(read, scratch::read_file(demo.path("bare.cal"))) << out;
    EXPECT_FALSE(has(out, "Error writing system calibration file")) << out;
    if (c.powers_on) {
        EXPECT_TRUE(has(out, "on 1\n")) << out;
        EXPECT_TRUE(has(out, "again 1\n")) << out;
    }
}

const char kMonitor[] = "model = \"WaveMonitor\"\ncom = 7\n";
const char kBoardSoftware[] = "sw_version = 13\n";

INSTANTIATE_TEST_SUITE_P(
    Demos, DemoWriteBack,
    ::testing::Values(
        // The Z loop the motion set-up finds the controller supports, over the file's none.
        WriteBackCase{"Cclz", "scenarios/cclz.toml", "cclz.cal", true, "reset motion\n"},
        // The Dunlin board's power-on sets NoIntensAvg.
        WriteBackCase{"Dunlin", "scenario.toml", "dunlin.cal", true, ""},
        WriteBackCase{"Hvt", "scenarios/hvt.toml", "hvt.cal", true, ""},
        // Board software older than the ring/spot disk: the power-on clears RingSpot.
        WriteBackCase{"HvtOldBoardSoftware", "scenarios/hvt.toml", "hvt.cal", true, "", kBoardSoftware,
                      "sw_version = 12\n"},
        WriteBackCase{"HvtCan", "scenarios/hvtcan.toml", "hvtcan.cal", true, ""},
        WriteBackCase{"Kq7000", "scenarios/kq7000.toml", "kq7000.cal", true, ""},
        // A brush-motor node with five turret positions where the file says six.
        WriteBackCase{"Kq7000FiveTurretPositions", "scenarios/kq7000.toml", "kq7000.cal", true, "", "", "",
                      "\n[[settings]]\ndevice = \"CAN63\"\nname = \"turret_positions\"\nvalue = 5\n"},
        WriteBackCase{"Kq700p", "scenarios/kq700p.toml", "kq700p.cal", true, ""},
        WriteBackCase{"Lmw", "scenarios/lmw.toml", "lmw.cal", true, ""},
        // The wave monitor's own system gain replaces the file's in the record.
        WriteBackCase{"LmwMonitorGain", "scenarios/lmw.toml", "lmw.cal", true, "", kMonitor,
                      "model = \"WaveMonitor\"\ncom = 7\nsystem_gain = 1.25\n"},
        WriteBackCase{"Pifoc", "pifoc.toml", "pifoc.cal", true, ""},
        WriteBackCase{"Pmac", "pmac.toml", "pmac.cal", true, ""},
        WriteBackCase{"Qsx", "qsx.toml", "qsx.cal", true, ""},
        WriteBackCase{"RdxCan", "scenarios/rdxcan.toml", "rdxcan.cal", true, ""},
        // The power-off releases the TFX record's run-time part only.
        WriteBackCase{"Tfx", "scenarios/tfx.toml", "tfx.cal", true, ""},
        WriteBackCase{"Tru", "scenarios/tru.toml", "tru.cal", true, ""},
        // Its ramps are all for the PIFOC: the power-on fails, the file is written as read.
        WriteBackCase{"Vove", "scenarios/vove.toml", "vove.cal", false, ""},
        WriteBackCase{"VoveGp", "scenarios/vovegp.toml", "vovegp.cal", true, ""},
        WriteBackCase{"WsHvt", "scenarios/wshvt.toml", "wshvt.cal", true, ""},
        // The power-on switches the PZT and LAPS nodes off and PztPwr to none.
        WriteBackCase{"WsHvtCan", "scenarios/wshvtcan.toml", "wshvtcan.cal", true, ""}),
    [](const ::testing::TestParamInfo<WriteBackCase> &info) { return std::string(info.param.name); });

// The README's board road, written back over its own file: the frame grabber the file names is
// kept, and the measuring road then measures.
TEST(CalfileWriteBack, TheBoardRoadWrittenOverItsFileLeavesTheMeasuringRoadMeasuring)
{
    DemoCopy demo("scenarios/hvt.toml", 10.0);
    const std::string before = scratch::read_file(demo.path("hvt.cal"));
    ASSERT_TRUE(has(before, "Version Pulsar 1 HVT\n"));
    const std::string out = demo.run("reset 0 \"hvt.cal\"\nwrite calfile \"hvt.cal\"\nreset 1 \"hvt.cal\"\n"
                                     "reset inst 1\nwindow default\nacquire 0 0\nconvert\nconnect\nfit\nremove\n"
                                     "ptov\nreset inst 0\n");
    EXPECT_TRUE(has(scratch::read_file(demo.path("hvt.cal")), "\nVersion                 Pulsar  1  HVT\n"));
    EXPECT_FALSE(has(out, "Error")) << out;
    EXPECT_TRUE(has(out, "PV = ")) << out;
}

// A TFX power-off, the file written back over itself, read again: the instrument powers on, as it
// does again after the power-off without the file read.
TEST(CalfileWriteBack, AfterATfxPowerCycleTheFileWrittenOverItselfPowersOn)
{
    DemoCopy demo("scenarios/tfx.toml", 10.0);
    const std::string out =
        demo.run("reset 1 \"tfx.cal\"\nwrite calfile \"read.cal\"\nreset inst 1\nreset inst 0\n"
                 "write calfile \"tfx.cal\"\nreset 1 \"tfx.cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n"
                 "reset inst 0\nreset inst 1\nprint \"on \"; si.instrumentOn\nreset inst 0\n");
    const std::string written = scratch::read_file(demo.path("tfx.cal"));
    EXPECT_EQ(scratch::read_file(demo.path("read.cal")), written);
    EXPECT_TRUE(has(written, "\nTFXMaterials            \"TfxMaterials.txt\"\n")) << written;
    EXPECT_TRUE(has(written, "\nTFXLog                  \"TfxLog.txt\"\n")) << written;
    EXPECT_EQ(count(out, "on 1\n"), 2u) << out;
    EXPECT_FALSE(has(out, "ERR_")) << out;
}

// A calibration read after a PIFOC's power cycle: its PIFOC starts without the first one's time on,
// and one without a PIFOC leaves pi. reading a zero record.
TEST(CalfileWriteBack, APifocReadAfterAnotherStartsWithoutItsTimeOn)
{
    DemoCopy demo("pifoc.toml", 10.0);
    std::string cal = scratch::read_file(demo.path("pifoc.cal"));
    cal.replace(cal.find("Pifoc 31415"), 11, "Pifoc 777");
    scratch::write_file(demo.path("pifoc777.cal"), cal);
    const std::string out = demo.run("reset 1 \"pifoc.cal\"\nreset inst 1\nreset inst 0\n"
                                     "print \"first \"; pi.id; \" \"; pi.te > 0\n"
                                     "reset 1 \"pifoc777.cal\"\nprint \"second \"; pi.id; \" \"; pi.te\n"
                                     "reset 0 \"pmac.cal\"\nprint \"none \"; pi.id; \" \"; pi.te\n"
                                     "write calfile \"pmac-written.cal\"\n");
    EXPECT_TRUE(has(out, "first 31415 1\n")) << out;
    EXPECT_TRUE(has(out, "second 777 0\n")) << out;
    EXPECT_TRUE(has(out, "none 0 0\n")) << out;
    const std::string written = scratch::read_file(demo.path("pmac-written.cal"));
    EXPECT_FALSE(has(written, "Pifoc")) << written;
    EXPECT_FALSE(has(out, "Error")) << out;
}

}  // namespace
