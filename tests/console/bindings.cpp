// The library records seen from BASIC in the running console: reading, printing and assigning every
// kind of special variable, the moments they are bound, calibration files brought up, changed,
// written and read back, and the errors of the instrument preconditions.
#include <gtest/gtest.h>

#include <regex>

#include <string>

#include "support/console_harness.h"
#include "support/scratch.h"

using console_harness::run_piped;

namespace {

// A TRU system without a frame grabber: a second camera file "NULL", PIFOC information.
const char kBindingsCal[] =
    "InstrName \"Bench\"\n"
    "TRU 10 05 4242\n"
    "Version None 0 TRU\n"
    "InstrComm COM1\n"
    "Camera Type XC77\n"
    "Camera File a.cfg NULL c.cfg\n"
    "Camera Dark 120\n"
    "Light HeNe 0.6328 [0.55,0.1]\n"
    "LLC Range 5 4000\n"
    "Pifoc 12345 0.95 0.02\n"
    "NomMag 1.0 2.5 5.0\n";

class Bindings : public ::testing::Test {
protected:
    void SetUp() override
    {
        cal = dir / "bench.cal";
        scratch::write_file(cal, kBindingsCal);
        options.cwd = dir.path();
        // COM1 names no line, so that a power-on that opens the board fails at once rather than waiting
        // on whatever serial port the machine has.
        options.env = {{"WX_INSTALL_DIR", dir.path()},
                       {"WX_CONFIG_DIR", dir.path()},
                       {"WX_RAMPS_DIR", dir.path()},
                       {"WX_PORT_COM1", dir.path() + "/no-such-line"}};
    }

    // Runs the lines after bringing the bench system up; gives standard output.
    std::string after_reset(const std::string &lines)
    {
        return run_piped({}, "reset 0 \"" + cal + "\"\n" + lines, options).out;
    }

    std::string bring_up()
    {
        return "Warning: Setting up without a frame grabber.\nReading system calibration file: \"" + cal + "\"\n";
    }

    scratch::Dir dir;
    std::string cal;
    console_harness::RunOptions options;
};

TEST_F(Bindings, EveryValueTypeReadsAndPrints)
{
    std::string out = after_reset(
        "print si.systemType, si.instrBdType, si.boardNum, si.slotNum\n"  // Int, Char
        "print si.cameraDark, llc.llcMax, llc.llcConfig\n"                 // Short, UShort record, UChar
        "print wavelen0.mean, di.ic_max, di.minModPct\n"                   // Real, Float
        "print si.instrDevice$; \"|\"; si.calFile$ = \"" + cal + "\"\n"     // String
        "print si.nomMag(1), si.cameraSizes(0,1), si.loadedRamps(255)\n"  // arrays (bound from 0)
        "print gl.systemTypeName$(15), gl.instrBdName$(8), gl.circle_res(1)\n"
        "print pi.id, pi.alpha, BE_WX, IB_CAN, SYSTEM_TRU_CAN\n");
    EXPECT_EQ(out, bring_up() +
                       "15            6             0             0\n"
                       "120           4000          1\n"
                       "6.328e-07     100           1\n"
                       "COM1|1\n"
                       "2.5           0             0\n"
                       "TRU           CAN           32768\n"
                       "12345         0.95          114           8             33\n");
}

// A narrow field (Short, Char, UShort, UChar, and a Short matrix's element) takes a value inside its
// range and refuses one beyond it (error 104 naming the range), keeping what it held: its low bits
// would be another value.
TEST_F(Bindings, AssignmentsBeyondANarrowFieldAreRefused)
{
    std::string out = after_reset(
        "si.cameraDark = 7\nsi.unitNo = 8\ndi.ac.light_level = 9\nllc.llcConfig = 10\nsi.cameraSizes(5,1) = 11\n"
        "si.cameraDark = 70000\nsi.unitNo = 200\ndi.ac.light_level = -1\nllc.llcConfig = 257\n"
        "si.cameraSizes(5,1) = -32769\n"
        "print si.cameraDark, si.unitNo, di.ac.light_level, llc.llcConfig, si.cameraSizes(5,1)\n"
        "si.cameraDark = -32768\nsi.unitNo = 127\ndi.ac.light_level = 65535\nllc.llcConfig = 255\n"
        "di.ic_max = 0.1\nsi.systemSerial = 2.9\nre.fit_line(3) = 2.5\nsi.cameraSizes(5,1) = -3\n"
        "print si.cameraDark, si.unitNo, di.ac.light_level, llc.llcConfig\n"
        "print di.ic_max, si.systemSerial, re.fit_line(3), si.cameraSizes(5,1)\n");
    EXPECT_EQ(out, bring_up() +
                       "Error:\nInteger overflow: 70000 is out of range -32768 to 32767.\n"
                       "Error:\nInteger overflow: 200 is out of range -128 to 127.\n"
                       "Error:\nInteger overflow: -1 is out of range 0 to 65535.\n"
                       "Error:\nInteger overflow: 257 is out of range 0 to 255.\n"
                       "Error:\nInteger overflow: -32769 is out of range -32768 to 32767.\n"
                       "7             8             9             10            11\n"
                       "-32768        127           65535         255\n"
                       "0.1           2             2.5           -3\n");
}

// A field whose bits the library reads unsigned (the light levels of the light-level record, the
// board's software version, the ramps the board holds, the bytes of the position instrument) takes the
// unsigned value as well as the signed one BASIC reads back: the same bits, which the library reads
// as the value given (the calibration file written from the record says 65535). Beyond both it is
// refused; a field the library reads signed keeps its signed range.
TEST_F(Bindings, FieldsTheLibraryReadsUnsignedTakeTheirUnsignedValues)
{
    std::string copy = dir / "copy.cal";
    std::string out = after_reset(
        "llc.llcMin = 40000\nllc.llcMax = 65535\nllc.curLightLevel = 65535\nllc.prevLightLevel = -2\n"
        "si.instrBdSwVers = 200\nsi.loadedRamps(3) = 255\ngl.ax_err = 129\n"
        "print llc.llcMin, llc.llcMax, llc.curLightLevel, llc.prevLightLevel\n"
        "print si.instrBdSwVers, si.loadedRamps(3), gl.ax_err\n"
        "llc.llcMax = 65536\nllc.llcMin = -32769\nsi.loadedRamps(3) = 256\nsi.instrBdSwVers = -129\n"
        "gl.ax_stable = 256\nsi.cameraDark = 40000\nsi.waveSel = 200\n"
        "print llc.llcMin, llc.llcMax, si.loadedRamps(3), si.instrBdSwVers\n"
        "write calfile \"" + copy + "\"\nreset 0 \"" + copy + "\"\nprint llc.llcMin, llc.llcMax\n");
    EXPECT_EQ(out, bring_up() +
                       "-25536        -1            -1            -2\n"
                       "-56           -1            -127\n"
                       "Error:\nInteger overflow: 65536 is out of range -32768 to 65535.\n"
                       "Error:\nInteger overflow: -32769 is out of range -32768 to 65535.\n"
                       "Error:\nInteger overflow: 256 is out of range -128 to 255.\n"
                       "Error:\nInteger overflow: -129 is out of range -128 to 255.\n"
                       "Error:\nInteger overflow: 256 is out of range -128 to 255.\n"
                       "Error:\nInteger overflow: 40000 is out of range -32768 to 32767.\n"
                       "Error:\nInteger overflow: 200 is out of range -128 to 127.\n"
                       "-25536        -1            -1            -56\n"
                       "Warning: Setting up without a frame grabber.\n"
                       "Reading system calibration file: \"" + copy + "\"\n"
                       "-25536        -1\n");
    std::string text = scratch::read_file(copy);
    EXPECT_TRUE(std::regex_search(text, std::regex("\nLLC Range +40000 +65535\n"))) << text;
}

TEST_F(Bindings, AbsentLibraryTextsReadAsEmpty)
{
    std::string out = run_piped({}, "map 1\nprint \"[\"; si.calFile$; \"]\"\n"
                                    "reset 0 \"" + cal + "\"\n"
                                    "print \"[\"; si.cameraFiles$(1); \"][\"; si.motionCtrlDevice$; \"]\"\n"
                                    "print \"[\"; si.cameraFiles$(2); \"]\"\n",
                                options)
                          .out;
    EXPECT_EQ(out, "[]\n" + bring_up() + "[][]\n[c.cfg]\n");
}

TEST_F(Bindings, TextsAreReplacedWithoutReleasingStaticDefaults)
{
    std::string out = after_reset("print si.rampConfig$\nsi.rampConfig$ = \"mine.txt\"\nprint si.rampConfig$\n"
                                  "reset 0 \"" + cal + "\"\nsi.rampConfig$ = \"again.txt\"\nprint si.rampConfig$\n"
                                  "si.instrDevice$ = \"COM7\"\nprint si.instrDevice$\n");
    EXPECT_EQ(out, bring_up() + "rampcfg.txt\nmine.txt\n" + bring_up() + "again.txt\nCOM7\n");
}

TEST_F(Bindings, BindingMoments)
{
    // Before any reset: the global groups exist, the record groups do not.
    auto r = run_piped({}, "print di.nFrames, di.phaseRes, re.pv.pv, BE_ALLOC\nprint si.systemType\n"
                           "map 2\nprint si.exists\nprint llc.llcMax\n", options);
    EXPECT_EQ(r.out, "1             1             0             109\n"
                     "Error:\nUndefined special variable 'si.systemType'\n"
                     "0\n"
                     "Error:\nUndefined special variable 'llc.llcMax'\n");

    // A run reset restores the constants and the diagnostic defaults; the record keeps its values.
    std::string out = after_reset("di.nFrames = 5\nIB_CAN = 3\nsi.cameraDark = 9\n"
                                  "print di.nFrames, IB_CAN, si.cameraDark\n"
                                  "10 print di.nFrames, IB_CAN, si.cameraDark\nrun\n");
    EXPECT_EQ(out, bring_up() + "5             3             9\n1             8             9\n");
}

TEST_F(Bindings, CalibrationChangedWrittenAndReadBack)
{
    std::string copy = dir / "copy.cal";
    std::string out = after_reset("si.cameraDark = 77\nwavelen0.band = 2e-08\nllc.llcMax = 3000\n"
                                  "calfile \"Camera Type TM6705\"\n"
                                  "write calfile \"" + copy + "\"\n"
                                  "reset 0 \"" + copy + "\"\n"
                                  "print si.cameraDark, wavelen0.band, llc.llcMax, gl.cameraTypeName$(si.cameraType)\n"
                                  "read calfile \"" + cal + "\"\nprint si.cameraDark\n");
    EXPECT_EQ(out, bring_up() + "Warning: Setting up without a frame grabber.\n"
                                "Reading system calibration file: \"" + copy + "\"\n"
                                "77            2e-08         3000          TM6705\n"
                                "Reading system calibration file: \"" + cal + "\"\n"
                                "120\n");
    std::string text = scratch::read_file(copy);
    EXPECT_NE(text.find("Camera Dark             77\n"), std::string::npos) << text;
}

TEST_F(Bindings, PreconditionErrors)
{
    // The bench board is a TRU board: its shutter passes the board check. A statement or function
    // whose preconditions pass reaches its library operation, whatever that answers (the board's port
    // is not open; some operations have not landed yet); the preconditions that fail say so in their
    // own words.
    std::string out = after_reset("dunlin_pzt_fault_reset()\nx = getxpos()\n"
                                  "qb_shutterState(1)\nri power\nread inst 5\nreadb 16\nsb_inst_on()\n"
                                  "si.instrBdType = IB_CAN\nri power\nsi.systemType = 0\nri power\n"
                                  "si.instrBdType = IB_HVT\nqb_shutterState(1)\n");
    ASSERT_EQ(out.substr(0, bring_up().size()), bring_up());
    static const std::regex expected("Error:\nNot a Dunlin instrument board\n"
                                     "Error:\nMotion controller not initialized\n"
                                     "((ur_writeQB[^\n]*\n)*Error:\nWexhaven: \\w+\n){4}"
                                     "([\\w ]+: [^\n]*\n)*Error:\nWexhaven: \\w+\n"
                                     "Error:\nWexhaven: ERR_WRONG_INSTR_BOARD\n"
                                     "Error:\nSystem type unknown\n"
                                     "Error:\nNot a TRU instrument board\n");
    EXPECT_TRUE(std::regex_match(out.substr(bring_up().size()), expected)) << out;
}

// No record is current until the first reset or map.
TEST_F(Bindings, NoSystemBeforeResetOrMap)
{
    auto r = run_piped({}, "read calfile\nwrite calfile\ndg_ac_defaults()\nstatus\n", options);
    EXPECT_EQ(r.out, "Error:\nNo system board or instrument info\n"
                     "Error:\nNo system board or instrument info\n"
                     "Error:\nNo system board or instrument info\n"
                     "System board = None\n");
}

// The library's word tables are read-only from BASIC.
TEST_F(Bindings, WordTablesRefuseAssignment)
{
    std::string out = after_reset("gl.systemTypeName$(15) = \"x\"\ngl.circle_res(0) = 1\n"
                                  "print gl.systemTypeName$(15), gl.circle_res(0)\n");
    EXPECT_EQ(out, bring_up() + "Error:\nSpecial variable 'gl.systemTypeName$' is read-only\n"
                                "Error:\nSpecial variable 'gl.circle_res' is read-only\n"
                                "TRU           4096\n");
}

// A whole array named without subscripts is refused by its type before the read-only check.
TEST_F(Bindings, WholeArrayAssignmentIsATypeError)
{
    auto r = run_piped({}, "gl.circle_res = 3\nre.fit_line = 3\ngl.systemTypeName$ = \"x\"\ngl.circle_res(1) = 3\n",
                       options);
    EXPECT_EQ(r.out, "Error:\nCannot have 1D Int Array 'gl.circle_res' here.\n"
                     "Error:\nCannot have 1D Real Array 're.fit_line' here.\n"
                     "Error:\nCannot have 1D C String Array 'gl.systemTypeName$' here.\n"
                     "Error:\nSpecial variable 'gl.circle_res' is read-only\n");
}

TEST_F(Bindings, HelpListsSpecialSymbols)
{
    auto r = run_piped({}, "help \"cameraBad\"\nhelp \"wavelen3.\"\n", options);
    EXPECT_NE(r.out.find("2D Short Mat           si.cameraBad(40,2)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Real Ptr               wavelen3.mean\nReal Ptr               wavelen3.band\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
