// The BASIC functions pz3_process and pzl_process: the system-record check, a failing step as a
// library error, and the linearity results reaching re.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/host.h"
#include "config/sysinfo.h"
#include "console/symbols/console_data.h"
#include "console/symbols/diag_records.h"
#include "console/functions/inst_func_ids.h"
#include "console/diagnostics/pz3_process.h"
#include "console/diagnostics/pzl_process.h"
#include "console/system/select_system.h"
#include "core/err.h"
#include "core/matrix.h"
#include "instrument/ramps/ramp_records.h"
#include "console_fixture.h"

namespace {

// Each test starts from cleared diagnostic state, because pz3_state(), pzl_state() and gl_ac_mat
// outlive a single test and the steps read what earlier steps stored there.
class PztFuncs : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        *pz3_state() = pz3_state_t{};
        std::memset(static_cast<void *>(pzl_state()), 0, sizeof(pzl_state_t));
    }
    void TearDown() override
    {
        mt_free_intens(&gl_ac_mat);
        ConsoleFixture::TearDown();
    }
    void call(int32_t id, int32_t step, int32_t arg) { ApplyInstFunc2(id, &result_, &step, &arg); }
    int32_t result_ = 0;
};

TEST_F(PztFuncs, BothNeedASystemRecord)
{
    // SelectFirstSystem is not called here, so both functions must stop at the record check with
    // error 113, whatever the step number.
    for (int32_t id : {FN_PZ3_PROCESS, FN_PZL_PROCESS})
        EXPECT_TRUE(raises([&] { call(id, 9, 0); }, 113, "No system board or instrument info")) << id;
}

TEST_F(PztFuncs, AFailingStepIsALibraryError)
{
    SelectFirstSystem(0);
    EXPECT_TRUE(raises([&] { call(FN_PZ3_PROCESS, 10, 0); }, 114, wx(ERR_CANT_CALCULATE)));
    EXPECT_EQ(print.text(), "Invalid argument to large aperture diagnostic\n");
    // An argument such as 150 is an aperture in hundredths, stored as 1.5, while the 10 above is
    // refused.
    call(FN_PZ3_PROCESS, 150, 0);
    EXPECT_DOUBLE_EQ(pz3_state()->aperture, 1.5);
    EXPECT_TRUE(raises([&] { call(FN_PZ3_PROCESS, 1, 0); }, 114, wx(ERR_CANT_CALCULATE))) << "no ramp";
    EXPECT_TRUE(raises([&] { call(FN_PZL_PROCESS, 1, 0); }, 114, wx(ERR_INVALID_PARAM)));
    // Step 4 needs data that an earlier step gathers; on the zeroed state it has none.
    EXPECT_TRUE(raises([&] { call(FN_PZL_PROCESS, 4, 0); }, 114, wx(ERR_NOT_ENOUGH_DATA)));
}

TEST_F(PztFuncs, TheLinearityResultsReachRe)
{
    SelectFirstSystem(0);
    sip->rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
    sip->nRamps = 1;
    sip->rampIndex = 0;
    sip->rampInfo[0].rh.nBuckets = 5;
    sip->cameraVPeriod = 525;
    Window w{0, 0, 640, 480};
    ASSERT_EQ(mt_resize_intens(&gl_ac_mat, &w, 5, 0), 0);
    gl_ac_mat.max_value = 4095;
    auto *v = static_cast<uint16_t *>(gl_ac_mat.matrix);
    for (int b = 0; b < 5; ++b)
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Fringes with a known error: the phase advances 1.04 * 90 = 93.6 degrees per
                // 262.5 lines, half of cameraVPeriod, and keeps advancing line by line within a
                // bucket. Row 0 of bucket 1 is thus at 93.6 degrees instead of 90, a 4% gain
                // error. Intensities stay within 500 to 3500, below max_value.
                double psi = 1.04 * 90.0 * (b * 262.5 + y) / 262.5 * M_PI / 180.0;
                *v++ = static_cast<uint16_t>(std::lround(2000 + 1500 * std::cos(2 * M_PI * 10.4 * x / 640 + psi)));
            }
    // The order matters: the steps share pzl_state(), so each builds on the results before it.
    for (int32_t s : {3, 4, 5, 6, 7, 8})
        call(FN_PZL_PROCESS, s, 0);
    // Only the size of the 4% error is checked, not its sign.
    EXPECT_NEAR(std::fabs(re.pzl_gain_err), 4.0, 0.5);
    EXPECT_EQ(re.pzl_gain_err, pzl_state()->p.gain_err);
    EXPECT_EQ(re.pzl_lin_err, pzl_state()->p.nonlin);
    EXPECT_EQ(re.pzl_trim_err, pzl_state()->p.trim);
    EXPECT_EQ(re.fit_rms, pzl_state()->p.fit_rms);
}

}  // namespace
