// The autofocus scans called as library operations, on the focus demo brought up by the console in
// the test's process: a workpiece tilted by roll and pitch is measured and corrected with one
// adjustment, a tilt beyond the limit fails, a scan the user stops reads where Z stands, and grab
// camera 1 at a light level near the bottom scans at the light's minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "basic/bic.h"
#include "basic/run_error.h"
#include "basic/symbol.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/startup/lib_init.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/acquire/ac_llc.h"
#include "motion/autofocus/af_focus.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "support/demo_copy.h"
#include "support/sim_world.h"

namespace {

constexpr double kRangeUin = 0.25 * 39370.078;   // +-0.25 mm around the focus
constexpr double kPixelMetres = 7.4e-6;

class FocusLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim().loaded) << sim_load_error();
        demo.replace("best_focus = 0.3", "best_focus = 0.0");
        const std::string dir = demo.dir.path();
        setenv("WX_RAMPS_DIR", (demo.dir / "ramps").c_str(), 1);
        setenv("WX_INSTALL_DIR", dir.c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        unsetenv("KEEP_RAMPS_LOADED_IN_INSTR");
        // The console's relative names (the ramp configuration, the acquisition manager's settings)
        // are looked up where it runs.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(sim().start(demo.scenario.c_str()), SIM_OK) << sim().error();
        started = true;
        setenv("WX_CONFIG_DIR", sim().config_dir(), 1);
        lib_init();
        context = std::make_unique<BIC>();
        bic = context.get();
        out = std::tmpfile();
        bic->in.stream = stdin;
        bic->out.stream = out;
        bic->in.port = bic->out.port = bic->printer.port = bic->log.port = CHANNEL_NO_PORT;
        bic->lineCapacity = 128;
        AllocFastTab();
        ResetRun(0);
        u_print_hook = BasicPrintHook;
        const std::string said = type("reset 1 \"dunlin.cal\"\nreset inst 1\nreset motion\nwindow default\n"
                                      "write inst llc 1000\nfg_grab_live(0)\n");
        ASSERT_EQ(said.find("Error"), std::string::npos) << said;
    }
    void TearDown() override
    {
        if (context != nullptr) {
            type("reset inst 0\n");
            // What the session bound and made, as the console's end releases it.
            try {
                ClearSymbols(1);
            } catch (const BasicUnwind &) {
            }
            FreeStringTable();
            FreeFastTab();
            std::free(bic->ofmti);
            std::free(bic->ofmtr);
            std::free(bic->doubleTemp);
            std::free(bic->intTemp);
            std::fclose(out);
            bic = nullptr;
        }
        u_key_hook = saved_key;
        if (started)
            sim().stop();
        if (cwd[0] != '\0') {
            EXPECT_EQ(chdir(cwd), 0);
        }
    }
    // Types lines into the console; what it printed.
    std::string type(const std::string &lines)
    {
        std::string text = lines;
        FILE *in = fmemopen(text.data(), text.size(), "r");
        long before = std::ftell(out);
        ReadEvalLoop(in, 0, 0);
        std::fclose(in);
        std::fflush(out);
        std::string said(static_cast<size_t>(std::ftell(out) - before), '\0');
        std::fseek(out, before, SEEK_SET);
        said.resize(std::fread(said.data(), 1, said.size(), out));
        std::fseek(out, 0, SEEK_END);
        return said;
    }
    static motionCtrlInfo *mci() { return static_cast<motionCtrlInfo *>(sip->motionCtrlInfo); }
    static double angle(uint16_t axis)
    {
        float v = MC_NO_POS;
        EXPECT_EQ(mc_get_pos(mci(), axis, &v), 0);
        return v;
    }
    int32_t scan_tilt(double max_tilt, double *result)
    {
        return af_image_contr_scan_focus_and_tilt(sip, &di.window, kPixelMetres, result, 1, kRangeUin, 0.0, 1,
                                                  max_tilt, 0.0, 0.0, 0.01, 0.01);
    }
    // Moves of an axis the controller's log shows ("MV <axis> ...").
    static int moves_of(uint16_t axis)
    {
        int n = 0;
        for (const std::string &entry : sim_log_lines("COM5"))
            n += entry.rfind("MV " + std::to_string(axis) + " ", 0) == 0 ? 1 : 0;
        return n;
    }

    DemoCopy demo{"focus.toml", DemoCopy::kTessilSpeed};
    bool started = false;
    std::unique_ptr<BIC> context;
    FILE *out = nullptr;
    u_key_fn saved_key = u_key_hook;
    char cwd[4096] = "";
};

TEST_F(FocusLibrary, ATiltedWorkpieceIsLevelledWithOneAdjustment)
{
    ASSERT_EQ(type("deg\nmoverp(0.3, -0.2)\nprint getrollpos, getpitchpos\n").find("Error"), std::string::npos);
    const uint16_t r = mci()->r_axis, p = mci()->p_axis;
    ASSERT_NEAR(angle(r), 0.3, 1e-3);
    sim().log_clear("COM5");
    double result = 0.0;
    ASSERT_EQ(scan_tilt(1.0, &result), 0) << type("");
    EXPECT_NEAR(angle(r), 0.0, 0.05);
    EXPECT_NEAR(angle(p), 0.0, 0.05);
    EXPECT_EQ(moves_of(r), 1) << "one adjustment of roll";
    EXPECT_EQ(moves_of(p), 1) << "and of pitch";
    float z = MC_NO_POS;
    ASSERT_EQ(mc_get_pos(mci(), mci()->z_axis, &z), 0);
    EXPECT_NEAR(result, z * 1e6, 13.0) << "the Z change from 0 (within a step) added to the result";
}

TEST_F(FocusLibrary, ATiltBeyondTheLimitFails)
{
    ASSERT_EQ(type("deg\nmoverp(0.3, 0)\n").find("Error"), std::string::npos);
    sim().log_clear("COM5");
    double result = 5.0;
    EXPECT_EQ(scan_tilt(0.1, &result), ERR_AUTO_TILT_FAILED);
    EXPECT_EQ(result, 5.0) << "nothing added after a failure";
    EXPECT_EQ(moves_of(mci()->r_axis), 0);
    EXPECT_NEAR(angle(mci()->r_axis), 0.3, 1e-3);
}

// The user's stop of a scan: the frame loop looks for a key from its first frame on, with the run
// down through the range under way, and finds one typed after Ctrl-C.
bool g_key_seen = false;

int key_typed()
{
    g_key_seen = true;
    return 1;
}

int abort_after_the_key(void *)
{
    return g_key_seen ? 1 : 0;
}

// A scan the user stops leaves Z where the stop found it, short of the far end of the range; with the
// joysticks off the read comes from Z's step cache, and it says where Z stands, not the far end the
// scan sent it to. Both scans.
TEST_F(FocusLibrary, AStoppedScanReadsWhereZStands)
{
    const u_abort_fn saved_abort = u_abort_hook;
    for (bool live : {false, true}) {
        ASSERT_EQ(type(live ? "fg_grab_live(1)\njoyoff\n" : "joyoff\n").find("Error"), std::string::npos);
        const double start_mm = sim_state_value("COM5", "position2");
        g_key_seen = false;
        u_key_hook = key_typed;
        u_abort_hook = abort_after_the_key;
        double result = 0.0;
        const int32_t st = live ? af_image_contr_scan_focus_live(sip, &di.window, &result, kRangeUin, 0.0)
                                : af_image_contr_scan_focus(sip, &di.window, &result, kRangeUin, 0.0);
        u_key_hook = saved_key;
        u_abort_hook = saved_abort;
        EXPECT_EQ(st, ERR_WEXHAVEN_ABORTED) << (live ? "live" : "grab");
        const double stands_mm = sim_state_value("COM5", "position2");
        EXPECT_GT(stands_mm, start_mm - 0.25 + 0.01) << "stopped short of the far end";
        float z = MC_NO_POS;
        ASSERT_EQ(mc_get_z_pos(mci(), &z), 0);
        EXPECT_NEAR(z * 25.4, stands_mm, 1e-3) << (live ? "live" : "grab");
    }
}

uint16_t g_level_seen = 0xFFFF;

int note_light()
{
    if (g_level_seen == 0xFFFF)
        ac_llc_get(sip, &g_level_seen);
    return 0;
}

TEST_F(FocusLibrary, GrabCameraOneNearTheBottomScansAtTheLightsMinimum)
{
    ASSERT_EQ(type("write inst llc 20\n").find("Error"), std::string::npos);
    sip->grabCameraSel = 1;
    const llcInfo &llc = sip->llc[sip->llcSel];
    ASSERT_LT(llc.llcMin + 50, 70) << "20 - 50 lies below the light's range";
    g_level_seen = 0xFFFF;
    u_key_hook = note_light;
    double result = 0.0;
    const int32_t st = af_image_contr_scan_focus(sip, &di.window, &result, kRangeUin, 0.0);
    EXPECT_TRUE(st == 0 || st == ERR_AUTO_FOCUS_FAILED) << err_name(st);
    EXPECT_EQ(g_level_seen, llc.llcMin) << "the scan's light: not wrapped to the top";
    uint16_t after = 0;
    ac_llc_get(sip, &after);
    EXPECT_EQ(after, 20) << "and the level is put back";
}

}  // namespace
