// The console as a process on the four serial-board demos (VOVE, HVT, TRU, TFX): after the reset and
// ur_initQB() the board statements print what the simulated board answers, the qb_ functions pass
// their arguments at their widths, and a fault injected on the board's line gives its message and
// error while the next command works.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "support/board_world.h"
#include "support/demo_copy.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

struct Demo {
    const char *family;          // the demo's name: its scenario and calibration file
    const char *notes;           // what the calibration read prints besides its heading
    const char *status;          // the identity lines of read inst status
    const char *power;           // the supply lines of read inst power
    const char *ramp_status;     // read inst ramp status
    const char *offset;          // write inst ramp offset 100
};

void PrintTo(const Demo &c, std::ostream *os)
{
    *os << c.family;
}

const std::string kSupplies = "+ 12V =   12.0\n+ 15V =   15.0\n- 15V =  -15.0 \n";
const std::string kWrongBoard = "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n";

const Demo kDemos[] = {
    {"vove", "",
     "  System  = BorelXR\n  Inst Bd = VOVE\n  Date    = 23 12\n  Serial  =  4711\n  Light   = HeNe\n"
     "  Camera  = XC77CE\n",
     "+200V =  200.2\n", "Ok\n", ""},
    {"hvt", "",
     "  System  = HVT\n  Inst Bd = HVT\n  Date    = 23 12\n  Serial  =  2024\n  Light   = HeNe\n"
     "  Camera  = XC77CE\n",
     "+250V =  249.4\n", "Ok\n", "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n"},
    {"tru", "Setting fieldCtrl to 1\n",
     "  System  = TRU\n  Inst Bd = TRU\n  Date    = 10 10\n  Serial  = 12345\n  Light   = Diode\n"
     "  Camera  = CUSTOM\n",
     "", "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n", "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n"},
    {"tfx", "",
     "  System  = TFX\n  Inst Bd = TFX\n  Date    = 23 12\n  Serial  =  3685\n  Light   = White\n"
     "  Camera  = TM6740\n",
     "", "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n", ""},
};

// The calibration file is found in the demo folder, the console's own folder.
std::string heading(const char *family)
{
    return "Warning: Setting up without a frame grabber.\nReading system calibration file: \"./" + std::string(family) +
           ".cal\"\n";
}

std::string bring_up(const char *family)
{
    return "reset 0 \"" + std::string(family) + ".cal\"\nur_initQB()\n";
}

// A demo copy whose board logs what it received into scenarios/logs.
struct LoggedDemo {
    explicit LoggedDemo(const std::string &family, const std::string &extra = "")
        : world("scenarios/" + family + ".toml", 10.0, "log_dir = \"logs\"\n", extra)
    {
        pl_make_dir(world.path("scenarios/logs").c_str());
    }
    std::string received() const { return scratch::read_file(world.path("scenarios/logs/COM3.log")); }
    DemoCopy world;
};

class ConsoleBoards : public ::testing::TestWithParam<Demo> {};

}  // namespace

TEST_P(ConsoleBoards, TheBoardStatementsAnswerFromTheSimulatedBoard)
{
    const Demo &d = GetParam();
    LoggedDemo demo(d.family);
    auto r = demo.world.run_result(bring_up(d.family) +
                                   "read inst status\nread inst power\nwrite inst 4097 171\nread inst 4097\n"
                                   "read inst ramp status\nwrite inst ramp offset 100\n");
    EXPECT_EQ(r.out, heading(d.family) + d.notes + "INST STATUS:\n" + d.status +
                         "  Instrument SW version = 13\n" + kSupplies + d.power + "Read 0x1001 = 0xab = 171\n" +
                         d.ramp_status + d.offset);
    EXPECT_EQ(r.status, 1);
    // The offset goes to the PIFOC level on VOVE and TFX boards, by their own codes.
    std::string log = demo.received();
    if (std::string(d.family) == "vove") {
        EXPECT_NE(log.find(bytes("04 2A 00 64 8E")), std::string::npos) << log;
    }
    if (std::string(d.family) == "tfx") {
        EXPECT_NE(log.find(bytes("04 25 00 64 89")), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Demos, ConsoleBoards, ::testing::ValuesIn(kDemos),
                         [](const ::testing::TestParamInfo<Demo> &info) { return std::string(info.param.family); });

TEST(ConsoleBoardLines, ThePendingErrorComesBeforeTheIdentity)
{
    LoggedDemo demo("vove");
    demo.world.replace("sw_version = 13", "sw_version = 13\nerror = 23");
    std::string out = demo.world.run(bring_up("vove") + "read inst status\nprint qb_sysErr()\n");
    EXPECT_EQ(out.substr(0, out.find("  System")),
              heading("vove") + "Error: Invalid ramp index\nINST STATUS:\n");
    EXPECT_EQ(out.substr(out.rfind("13\n") + 3), "0\n") << "the board reports its error once";
}

// The high-voltage line follows the calibration's PZT supply: an HVT board on a 200 V supply reads
// it on the 279/255 scale under the +200V label, and a TFX board, which has no such reading, prints
// the supplies it has whatever the calibration says.
TEST(ConsoleBoardLines, ReadInstPowerFollowsTheCalibrationsPztSupply)
{
    struct Case {
        const char *family;
        const char *from, *to;   // the change to the calibration
        std::string power;       // what read inst power prints
    } cases[] = {
        {"hvt", "PztPwr 250", "PztPwr 200", kSupplies + "+200V =  181.6\n"},
        {"tfx", "InvertData 0", "InvertData 0\nPztPwr 200", kSupplies},
        {"tfx", "InvertData 0", "InvertData 0\nPztPwr 250", kSupplies},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.to);
        LoggedDemo demo(c.family);
        const std::string cal = demo.world.path(std::string(c.family) + ".cal");
        std::string text = scratch::read_file(cal);
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(c.from), c.to);
        scratch::write_file(cal, text);
        std::string out = demo.world.run(bring_up(c.family) + "read inst power\nprint \"done\"\n");
        const size_t supplies = out.find("+ 12V");
        ASSERT_NE(supplies, std::string::npos) << "the supplies are printed\n" << out;
        EXPECT_EQ(out.substr(supplies), c.power + "done\n") << out;
    }
}

// read inst llc status: the HVT and TRU boards tell whether the light level has settled before the
// level and its mode; a VOVE board is not asked.
TEST(ConsoleBoardLines, TheLightLevelsStatusSaysStableOrMoving)
{
    struct Case {
        const char *family;
        int stable;              // the board's light-stable flag
        const char *printed;     // the statement's line
    } cases[] = {
        {"hvt", 1, "LLC is stable, LLC = 0  Mode = Manual\n"},
        {"hvt", 0, "LLC is moving, LLC = 0  Mode = Manual\n"},
        {"tru", 7, "LLC is stable, LLC = 0  Mode = Manual\n"},
        {"tru", 0, "LLC is moving, LLC = 0  Mode = Manual\n"},
        {"vove", 1, "LLC = 4095  Mode = Manual\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " stable " + std::to_string(c.stable));
        LoggedDemo demo(c.family, "[[settings]]\ndevice = \"COM3\"\nname = \"stable\"\nvalue = " +
                                      std::to_string(c.stable) + "\n");
        auto r = demo.world.run_result(bring_up(c.family) + "print \"go\"\nread inst llc status\n");
        const std::string &out = r.out;
        const size_t go = out.find("go\n");
        ASSERT_NE(go, std::string::npos) << out << r.err;
        EXPECT_EQ(out.substr(go + 3), c.printed);
    }
}

// The level written is the level read, on every family's demo and from the first write on: after the
// power-on (which leaves an HVT board's light under its automatic control) and after `write inst llc
// auto`, where the HVT board takes a level as the target of its manual mode. Before, the HVT board
// model kept its old light at that command, and `read inst llc` gave 0 after the first write.
TEST(ConsoleBoardLines, TheFirstLevelWrittenIsTheLevelRead)
{
    struct Case {
        const char *family;   // the demo: its scenario and calibration file
        const char *scenario;
    } cases[] = {
        {"hvt", "scenarios/hvt.toml"},   {"lmw", "scenarios/lmw.toml"},       {"tru", "scenarios/tru.toml"},
        {"tfx", "scenarios/tfx.toml"},   {"vovegp", "scenarios/vovegp.toml"}, {"dunlin", "scenario.toml"},
        {"kq7000", "scenarios/kq7000.toml"}, {"hvtcan", "scenarios/hvtcan.toml"}, {"wshvt", "scenarios/wshvt.toml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        DemoCopy demo(c.scenario, 10.0);
        auto r = demo.run_result("reset 1 \"" + std::string(c.family) + ".cal\"\nreset inst 1\nprint \"on \"; si.instrumentOn\n"
                                 "write inst llc 80\nread inst llc\nwrite inst llc max\nread inst llc\n"
                                 "print \"max \"; llc.llcMax\nwrite inst llc auto\nwrite inst llc 90\nread inst llc\n");
        const std::string &out = r.out;
        const size_t on = out.find("on 1\n");
        ASSERT_NE(on, std::string::npos) << out << r.err;
        const size_t max = out.find("\nmax ", on);
        ASSERT_NE(max, std::string::npos) << out << r.err;
        const int top = std::stoi(out.substr(max + 5)) & 0xFFFF;   // a short: a CAN light's 65535 shows as -1
        char hex[16];
        std::snprintf(hex, sizeof hex, "%#04x", top);
        EXPECT_EQ(out.substr(on + 5, max + 1 - on - 5),
                  "LLC = 0x50 = 80\nLLC = " + std::string(hex) + " = " + std::to_string(top) + "\n")
            << out;
        EXPECT_TRUE(has(out.substr(max), "\nLLC = 0x5a = 90\n")) << out;
        EXPECT_FALSE(has(out.substr(on), "Error")) << out;
    }
}

// An argument goes to the board at its register's width; one beyond that width is refused (error 104
// naming the range) and nothing is sent, where its low bits would have reached another address, level
// or switch (70000 would have read address 0x1170, 257 switched the PZT on).
TEST(ConsoleBoardLines, FunctionsPassTheirArgumentsAtTheirWidths)
{
    LoggedDemo demo("vove");
    std::string out = demo.world.run(bring_up("vove") +
                                     "print qb_read_io(4464)\nprint qb_read_io(70000)\nqb_pzt_power(257)\n"
                                     "qb_pzt_power(1)\nqb_write_llc(65536 + 100)\nqb_write_llc(100)\n"
                                     "print qb_read_llc(), qb_read_sw_version(), qb_expansion_bd()\n"
                                     "qb_shutterState(1)\nqb_pifoc_adcSet(1, 2, 257, 625)\nqb_pifoc_adcSet(1, 2, 1, 625)\n"
                                     "print qb_pifoc_comp(), re.pc_min, re.pc_min_vsync\n"
                                     "print len(qb_ramp_request())\n");
    EXPECT_EQ(out, heading("vove") + "0\nError:\nInteger overflow: 70000 is out of range 0 to 65535.\n"
                                     "Error:\nInteger overflow: 257 is out of range 0 to 255.\n"
                                     "Error:\nInteger overflow: 65636 is out of range 0 to 65535.\n"
                                     "100           13            0\nError:\nNot a TRU instrument board\n"
                                     "Error:\nInteger overflow: 257 is out of range 0 to 255.\n"
                                     "0             0             0\n12\n");
    std::string log = demo.received();
    EXPECT_NE(log.find(bytes("04 1D 11 70 9E")), std::string::npos) << "4464 passes 0x1170\n" << log;
    EXPECT_EQ(log.find(bytes("04 1D 11 70 9E")), log.rfind(bytes("04 1D 11 70 9E"))) << "70000 sends nothing\n" << log;
    EXPECT_NE(log.find(bytes("03 04 01 05")), std::string::npos) << "1 switches the PZT on";
    EXPECT_EQ(log.find(bytes("03 04 01 05")), log.rfind(bytes("03 04 01 05"))) << "257 sends nothing\n" << log;
    EXPECT_NE(log.find(bytes("04 05 0F 9B AF")), std::string::npos) << "100: 4095 - 100 on the wire";
    EXPECT_EQ(log.find(bytes("04 05 0F 9B AF")), log.rfind(bytes("04 05 0F 9B AF"))) << "65636 sends nothing\n" << log;
    EXPECT_NE(log.find(bytes("07 2F 01 02 01 02 71 A6")), std::string::npos) << "the third argument as a byte";
}

TEST(ConsoleBoardLines, TheHvtBoardsEncoderAndIdentityWrites)
{
    LoggedDemo demo("hvt");
    std::string out = demo.world.run(bring_up("hvt") +
                                     "print qb_ostrel_read(), gl.ax_stable, gl.ax_err\nprint qb_triple_pzt()\n"
                                     "si.systemSerial = 99\nwrite inst status\nread inst status\n"
                                     "qb_shutterState(1)\n");
    EXPECT_NE(out.find("0             1             0\n1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Serial  =    99\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error:\nNot a TRU instrument board\n"), std::string::npos) << out;
}

TEST(ConsoleBoardLines, AFaultGivesItsMessageAndTheNextCommandWorks)
{
    LoggedDemo demo("tru", "[[faults]]\ndevice = \"COM3\"\nkind = \"nak\"\nfrom = 1\ntimes = 3\n"
                           "[[faults]]\ndevice = \"COM3\"\nkind = \"report\"\nfrom = 5\nvalue = 897\n");
    std::string out = demo.world.run(bring_up("tru") + "print qb_read_sw_version()\nprint qb_read_sw_version()\n"
                                                       "qb_shutterState(1)\nprint qb_read_sw_version()\n"
                                                       "print qb_read_sw_version()\n");
    EXPECT_EQ(out, heading("tru") + "Setting fieldCtrl to 1\n"
                   "ur_writeQB failed: cmd=TRU_SW_VERSION_CMD\nError:\nWexhaven: ERR_QB_RECV_FAILED\n13\n"
                   "ur_readQB: received unsolicited info\nur_writeQB failed: cmd=TRU_SHUTTER_STATE_CMD\n"
                   "Error:\nWexhaven: ERR_QB_RECV_FAILED\n13\n13\n");
}
