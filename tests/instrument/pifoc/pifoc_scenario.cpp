// The PIFOC demo's compensated ramp on a VOVE board whose leakage and compensation readings come from
// the scenario: the leakage the program measures is the scenario's, and the gain it computes from the
// ramp's own readings is the scenario's gain.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/dirs.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/ramp_records.h"
#include "support/board_world.h"
#include "support/paths.h"
#include "support/ramp_fixture.h"
#include "support/scratch.h"

namespace {

// Members are built in declaration order: the scratch folder exists before the environment names
// it, and GetParam() is already set when the board's scenario text is put together. SetUp then
// runs with all of them in place.
class PifocScenario : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        u_dirs_forget();
        std::filesystem::create_directories(dir / "ramps");
        ASSERT_TRUE(boards.start()) << boards.error();
        si = boards.record(IB_VOVE);
        si->systemType = SYSTEM_BOREL_VOVE;
        si->instrBdSwVers = 13;
        si->expansionBd = 1;
        ASSERT_EQ(si_alloc_pifoc_info(si), 0);
        si->pifocInfo->id = 31415;
        // The diagnostic log is opened under the ramps folder made above, so its lines land in the
        // scratch folder.
        qb_pifoc_log_hooks.log = xr_log_pifoc_diagnostic;
        rampfix::Ramp demo;
        ASSERT_EQ(rampfix::read(testpaths::source_dir() + "/demo/ramps/d10s81c30.b31415", &demo), 0);
        entry.rh = demo.h;
        entry.slot = 0;
        entry.usrScanLen = 10.2;
        // The record borrows the fixture's own entry, a single ramp at index 0; TearDown must
        // detach it, not free it.
        si->rampInfo = &entry;
        si->nRamps = 1;
        si->rampIndex = 0;
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, and si is still null if the
        // boards did not start.
        if (si) {
            si->rampInfo = nullptr;
            si->nRamps = 0;
            u_free_hook(si->pifocInfo);
            si->pifocInfo = nullptr;
        }
        u_dirs_forget();
    }

    scratch::Dir dir;
    scratch::Env env{"WX_CONFIG_DIR", dir.path()};
    // std::to_string writes six decimals, so 0.9 becomes 0.900000, which fits the 1e-6 tolerance
    // of the gain check.
    BoardWorld boards{BoardWorld::kSpeed, "[board]\nexpansion = 1\npifoc_leakage = -1000000\npifoc_comp_gain = " +
                                std::to_string(GetParam()) + "\n"};
    scratch::CapturePrint print;
    sysInfo *si = nullptr;
    rampInfo entry{};
};

}  // namespace

TEST_P(PifocScenario, TheProgramMeasuresTheScenariosLeakageAndGain)
{
    int32_t counts = 0;
    ASSERT_EQ(qb_pifoc_leakage(si, &entry.rh, &counts), 0);
    EXPECT_EQ(counts, -1000000);
    si->pifocInfo->leakage = counts;
    pifocInitTime = u_time_sec();
    double gain = 0;
    ASSERT_EQ(xr_get_pifoc_comp_gain(si, &gain), 0) << print.text();
    EXPECT_NEAR(gain, GetParam(), 1e-6);
    EXPECT_EQ(boards.state(IB_VOVE, "ramp_done"), 1);
}

// 1.25 is above the 1.15 limit that xr_calc_pifoc_time_gain puts on the time-on gain; the measured
// compensation gain must still come back with status 0.
INSTANTIATE_TEST_SUITE_P(Gains, PifocScenario, ::testing::Values(0.9, 1.0, 1.25));
