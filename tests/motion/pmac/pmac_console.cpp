// The console on the PMAC demo (demo/pmac.toml) as a user types it: set-up, homing, moves and reads,
// speeds and the focus zero, the joysticks and the display, an emergency stop, targets beyond 32
// bits, an axis without steps per unit, a board that never stops sending, and the library's load
// failures with a copy of the program beside a broken or missing substitute.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"

namespace {

const char kPmacReset[] = "reset 1 \"pmac.cal\"\n";

// How many lines come before the first `text` of a file.
int lines_before(const std::string &file, const std::string &text)
{
    const size_t at = file.find(text);
    int n = 0;
    for (size_t i = 0; i < at && i < file.size(); ++i)
        n += file[i] == '\n';
    return n;
}

class PmacConsole : public ::testing::Test {
protected:
    void SetUp() override { pl_make_dir((demo.dir / "logs").c_str()); }
    std::string log() const { return scratch::read_file(demo.path("logs/PMAC0.log")); }
    bool logged(const std::string &entry) const { return log().find(entry + "\n") != std::string::npos; }

    DemoCopy demo{"pmac.toml", 20.0, "log_dir = \"logs\"\n"};
};

TEST_F(PmacConsole, SetUpHomingMovesAndReads)
{
    auto r = demo.run_result(std::string(kPmacReset) +
                             "reset motion\nhomestage\nmovexy(1, 0.5)\nprint getxpos, getypos\nmovez(0.01)\n"
                             "print getzpos\nsetxvel(1)\nsetfocuszero\nprint getzpos\n");
    EXPECT_NE(r.out.find("Initializing motion controller\n\tConfig file: ./pmac.cfg\n\tDevice file: pmac0\n"
                         "Motion Controller Firmware version: major = 3\tminor = 2\n"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.out.find("1             0.5\n0.01\n0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Wexhaven"), std::string::npos) << r.out;
    EXPECT_TRUE(logged("OpenPmacDevice")) << log();
    EXPECT_TRUE(logged("PmacSetVariableLong P21 3")) << "homestage homes X and Y (motors 1 and 2)";
    EXPECT_TRUE(logged("PmacSetVariableLong P950 14"));
    EXPECT_TRUE(logged("PmacSetVariableDouble P150 3200")) << "1 mm of 3200 steps, absolute";
    EXPECT_TRUE(logged("PmacSetVariableLong P163 1"));
}

TEST_F(PmacConsole, JoysticksAndTheDisplay)
{
    auto r = demo.run_result(std::string(kPmacReset) + "reset motion\njoyoff\njoyon\n");
    EXPECT_EQ(r.out.find("Wexhaven"), std::string::npos) << r.out;
    const std::string host = "PmacGetResponseA DISPLAY \"************* HOST CONTROL ************************** "
                             "HOST CONTROL *************\"";
    const std::string blank = "PmacGetResponseA DISPLAY \"" + std::string(80, ' ') + "\"";
    const size_t off = log().rfind(host), on = log().rfind(blank);
    ASSERT_NE(off, std::string::npos) << log();
    ASSERT_NE(on, std::string::npos);
    EXPECT_LT(off, on) << "joyon blanks what joyoff showed";
    EXPECT_TRUE(logged("PmacSetVariableLong P71 0"));
    EXPECT_TRUE(logged("PmacSetVariableLong P950 9"));
}

// The board sends an emergency stop (character 5) unasked as it is opened: the set-up finds the
// controller stopped.
TEST_F(PmacConsole, AnEmergencyStopStopsMotion)
{
    demo.replace("# Faults, each a [[faults]] table", "[[faults]]\ndevice = \"PMAC0\"\ncall = \"PmacReadReady\"\n"
                                                       "kind = \"code\"\nvalue = 5\n\n"
                                                       "# Faults, each a [[faults]] table");
    auto r = demo.run_result(std::string(kPmacReset) + "reset motion\nmovexy(1, 0)\n");
    EXPECT_NE(r.out.find("Wexhaven: ERR_MC_KILL_SWITCH"), std::string::npos) << r.out;
    EXPECT_TRUE(logged("PmacGetLineA 5")) << log();
}

// A target whose step count does not fit 32 bits is refused; nothing moves, and Z reads where it
// stands.
TEST_F(PmacConsole, ATargetBeyondThirtyTwoBitsIsRefused)
{
    auto r = demo.run_result(std::string(kPmacReset) + "reset motion\nmovez(0.2)\nmovez(1e6)\nprint getzpos\n");
    EXPECT_NE(r.out.find("mc_move_pmac() failed - ERR_MC_RANGE\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Wexhaven: ERR_MC_RANGE\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "0.2\n") << r.out;
    EXPECT_FALSE(logged("PmacSetVariableDouble P350 0")) << log();
}

// An existing axis without steps per unit (no PITCH_GEARRATIO) is refused at set-up, its section
// named; nothing is left set up.
TEST_F(PmacConsole, AnAxisWithoutStepsPerUnitIsRefused)
{
    std::string cfg = scratch::read_file(demo.path("pmac.cfg"));
    const std::string line = "PITCH_GEARRATIO 1 REVS_PER_MM\n";
    ASSERT_NE(cfg.find(line), std::string::npos);
    cfg.erase(cfg.find(line), line.size());
    scratch::write_file(demo.path("pmac.cfg"), cfg);
    const int axis_line = 22;   // "AXIS 2"
    ASSERT_EQ(lines_before(cfg, "AXIS 2\n") + 1, axis_line);
    auto r = demo.run_result(std::string(kPmacReset) + "reset motion\nmovez(0.1)\nprint getzpos\n");
    EXPECT_NE(r.out.find("Axis 2 (Z) has no steps per unit: STEPS_PER_REV 200, MICROSTEP 16, PITCH_GEARRATIO 0 "
                         "in the section of line 22 of ./pmac.cfg\nmc_init failed: ERR_MC_CONFIG\n"
                         "mc_setup failed: ERR_MC_CONFIG\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("e+39"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Motion controller not initialized"), std::string::npos) << r.out;
    EXPECT_FALSE(logged("OpenPmacDevice")) << "refused before the board was opened";
}

// A board that never stops sending characters: the set-up gives up with ERR_MC_COMM and a line,
// instead of hanging (the limit only catches a hang), and the close of the failed set-up still gives
// up everything it holds (the console's leak check at its end finds nothing).
TEST_F(PmacConsole, ABoardThatNeverStopsSendingEndsTheSetUp)
{
    demo.replace("# Faults, each a [[faults]] table", "[[faults]]\ndevice = \"PMAC0\"\ncall = \"PmacReadReady\"\n"
                                                       "kind = \"code\"\nvalue = 1\nfrom = 20\ntimes = 0\n\n"
                                                       "# Faults, each a [[faults]] table");
    demo.timeout_ms = 300000;
    auto r = demo.run_result(std::string(kPmacReset) + "reset motion\nprint 42\n");
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_NE(r.out.find("still sending after"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mc_setup failed: ERR_MC_COMM\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "42\n") << "the console goes on";
    EXPECT_EQ(r.out.find("dev_remove_device failed"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

// A board that sends without end from its first access: the set-up fails in the open, before the
// device poller had a row for it, and the failure's clean-up reports no removal of a row it never had.
TEST_F(PmacConsole, ASetUpThatFailsInTheOpenRemovesNoRowItNeverAdded)
{
    demo.replace("# Faults, each a [[faults]] table", "[[faults]]\ndevice = \"PMAC0\"\ncall = \"PmacReadReady\"\n"
                                                       "kind = \"code\"\nvalue = 1\nfrom = 1\ntimes = 0\n\n"
                                                       "# Faults, each a [[faults]] table");
    demo.timeout_ms = 300000;
    auto r = demo.run_result(std::string(kPmacReset) + "reset motion\nprint 42\n");
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_NE(r.out.find("mc_open_comm_pmac() error getting major version number"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mc_setup failed: ERR_MC_COMM\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("dev_remove_device failed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "42\n") << "the console goes on";
}

// A copy of the program with the substitute missing, or lacking an entry point, beside it.
class PmacLoading : public ::testing::Test {
protected:
    void prepare(const std::string &variant)
    {
        namespace fs = std::filesystem;
        bin = demo.dir / "bin";
        fs::create_directories(bin);
        const std::string built = testpaths::binary_dir();
        // A console that looks for libraries only beside itself: a library left out is missing.
        ASSERT_TRUE(testpaths::console_alone(bin));
        for (const char *lib : {"libTinkraSim.so", "libZuVov.so", "libraravevir.so"})
            fs::copy_file(built + "/" + lib, bin + "/" + lib);
        if (!variant.empty())
            fs::copy_file(built + "/tests/fakes/" + variant + "/libPComm32.so", bin + "/libPComm32.so");
    }
    std::string run()
    {
        console_harness::RunOptions options = demo.options();
        options.exe = bin + "/tinkra";
        return console_harness::run_piped({}, std::string(kPmacReset) + "reset motion\n", options).out;
    }

    DemoCopy demo{"pmac.toml", 20.0};
    std::string bin;
};

TEST_F(PmacLoading, NoLibrary)
{
    prepare("");
    const std::string out = run();
    EXPECT_NE(out.find("in loading PMAC library PComm32.dll.\nmc_open_comm_pmac() error opening pmac0 err=342\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("dev_remove_device failed"), std::string::npos) << "it was never added: " << out;
    EXPECT_NE(out.find("Error: "), std::string::npos);
    EXPECT_NE(out.find("Wexhaven: ERR_MC_COMM"), std::string::npos) << out;
}

TEST_F(PmacLoading, AMissingEntryPoint)
{
    for (const char *variant : {"pcomm_no_flush", "pcomm_no_open"}) {
        prepare(variant);
        const std::string out = run();
        EXPECT_NE(out.find("in loading PMAC library functions from PComm32.dll.\nmc_open_comm_pmac() error opening "
                           "pmac0 err=341\n"),
                  std::string::npos)
            << variant << out;
        EXPECT_NE(out.find("Wexhaven: ERR_MC_COMM"), std::string::npos) << out;
        std::filesystem::remove_all(bin);
    }
}

}  // namespace
