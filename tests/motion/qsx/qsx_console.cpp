// The console on the demo instrument whose stage stands behind the motion wrapper library: the
// set-up's lines, moves and reads, speeds, zeros and joysticks as on a Tessil stage, the calls the
// library logged, a refused move with the library's text, and a library without the CAN pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/console_harness.h"
#include "support/demo_copy.h"
#include "support/paths.h"
#include "support/scratch.h"
#include "support/text_find.h"

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class QsxConsole : public ::testing::Test {
protected:
    void SetUp() override { pl_make_dir((demo.dir / "logs").c_str()); }
    std::vector<std::string> log() const { return lines_of(scratch::read_file(demo.path("logs/Brenhollow.log"))); }
    bool logged(const std::string &call) const
    {
        for (const std::string &line : log()) {
            if (line == call)
                return true;
        }
        return false;
    }

    DemoCopy demo{"qsx.toml", 50.0, "log_dir = \"logs\"\n"};
};

const char kReset[] = "reset 1 \"qsx.cal\"\n";
const char kSetUp[] = "Initializing motion controller\n\tConfig file: ./qsx.cfg\n\tDevice file: QuanstelX\n"
                      "  Effective motion config file: ./qsx.cfg\n";

TEST_F(QsxConsole, AUserDrivesTheStage)
{
    // X and Y where roll and pitch never stand, so that each line can only be the read it follows;
    // angles are read in degrees whatever the angle mode, and moved in the mode's unit.
    auto r = demo.run_result(std::string(kReset) + "reset motion\nhomestage\nmovexy(3, 4)\nprint getxpos, getypos\nmovez(0.1)\n"
                             "print getzpos\nsetzvel(0.5)\nsetfocuszero\nprint getzpos\ndeg\nmoverp(1, 2)\n"
                             "print \"rp\", getrollpos, getpitchpos\nrad\nmoverp(-0.01, 0.025)\n"
                             "print \"rad\", getrollpos, getpitchpos\njoyoff\njoyon\n");
    EXPECT_TRUE(has(r.out, kSetUp)) << r.out;
    EXPECT_TRUE(has(r.out, "3             4\n0.1\n0\n")) << r.out;
    EXPECT_TRUE(has(r.out, "rp            1             2\n")) << r.out;
    // -0.01 and 0.025 radians are -0.572958 and 1.43239 degrees: -458 and 1146 steps of 800 a degree.
    EXPECT_TRUE(has(r.out, "rad           -0.5725       1.4325\n")) << r.out;
    EXPECT_EQ(r.out.find("Wexhaven:"), std::string::npos) << r.out;
    EXPECT_TRUE(logged("SetMoveMode_BHW(2, 1)"));
    EXPECT_TRUE(logged("Move_BHW(2, 320)"));   // 0.1 mm at 3200 steps a mm
    EXPECT_TRUE(logged("SetVelocity_BHW(2, 1602.1728515625)"));   // register 105, 0.5 mm/s
    EXPECT_TRUE(logged("DisableJoystick_BHW()"));
    EXPECT_TRUE(logged("EnableJoystick_BHW()"));
}

TEST_F(QsxConsole, ARefusedMoveSaysTheLibrarysText)
{
    demo.replace("[instrument]", "[[faults]]\ndevice = \"Brenhollow\"\ncall = \"Move_BHW\"\nkind = \"code\"\n"
                                 "value = 18\n[instrument]");
    auto r = demo.run_result(std::string(kReset) + "reset motion\nmovez(0.1)\nprint getzpos\n");
    EXPECT_TRUE(has(r.out, " mc_move_qsx failed: ERR_MC_AXIS_AT_LIMIT; Axis stopped at a limit switch\n")) << r.out;
    EXPECT_TRUE(has(r.out, "Wexhaven:")) << r.out;
}

// The console in a folder of its own with a variant of the library beside it.
struct Rig {
    explicit Rig(const std::string &variant)
    {
        namespace fs = std::filesystem;
        bin = dir / "bin";
        fs::create_directories(bin);
        std::error_code ec;
        fs::create_hard_link(testpaths::tinkra_exe(), bin + "/tinkra", ec);
        if (ec)
            fs::copy_file(testpaths::tinkra_exe(), bin + "/tinkra");
        for (const char *lib : {"libTinkraSim.so", "libZuVov.so", "libraravevir.so"})
            fs::copy_file(testpaths::binary_dir() + "/" + lib, bin + "/" + lib);
        fs::copy_file(testpaths::binary_dir() + "/tests/brenhollow/" + variant + "/libBrenhollow.so",
                      bin + "/libBrenhollow.so");
    }
    scratch::Dir dir;
    std::string bin;
};

TEST_F(QsxConsole, ALibraryWithoutTheCanPairStillMoves)
{
    Rig rig("no_can");
    console_harness::RunOptions o = demo.options();
    o.exe = rig.bin + "/tinkra";
    auto r = console_harness::run_piped({}, std::string(kReset) + "reset motion\nmovez(0.1)\nprint getzpos\n", o);
    EXPECT_TRUE(has(r.out, "Warning: Motion DLL does not support CAN event notification pass-through.\n"
                           "         Quanstel may not behave as expected if CAN events are used.\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "0.1\n")) << r.out;
    EXPECT_EQ(r.out.find("Wexhaven:"), std::string::npos) << r.out;
}

TEST_F(QsxConsole, VariantsOfTheLibrary)
{
    struct Case {
        const char *variant;
        std::string lines;
        bool works;
    } cases[] = {
        {"no_dmi_name",
         "Info: Motion DLL does not support axis with external closed loop or DMI position instrument\n", true},
        {"no_align_view", "Info: Motion DLL does not support setting the align/view indicator on the pendent\n",
         true},
        {"no_config_file",
         "Info: Motion DLL does not support getting the effective motion configuration file\n"
         "  Effective motion config file: Unknown - Look in SystemInfo.config\n",
         true},
        {"actual_commanded", "", true},
        {"only_commanded",
         "Error: missing GetPosition_BHW or (GetActualPosition_BHW and GetCommandedPosition_BHW) functions from "
         "Brenhollow.dll.\n",
         false},
        {"no_stop", "in loading Stop_BHW from Brenhollow.dll.\n", false},
    };
    for (const Case &c : cases) {
        Rig rig(c.variant);
        console_harness::RunOptions o = demo.options();
        o.exe = rig.bin + "/tinkra";
        auto r = console_harness::run_piped({}, std::string(kReset) + "reset motion\nprint getzpos\n", o);
        EXPECT_TRUE(has(r.out, c.lines)) << c.variant << "\n" << r.out;
        EXPECT_EQ(has(r.out, "ERR_QSX_FUNCTION_MAP"), !c.works) << c.variant << "\n" << r.out;
        if (std::string(c.variant) == "no_dmi_name") {
            // The set-up asks Z for its external closed loop, but not of a group the library lacks.
            EXPECT_FALSE(logged("GetSupportsExternalClosedLoop_BHW(2)"));
            EXPECT_TRUE(logged("GetCommandedPosition_BHW(2)"));
        }
    }
}

}  // namespace
