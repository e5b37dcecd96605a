// The ramp-gain calibration on its own: the gain bounds, the secant search and the proportional
// correction against a fake instrument whose measured step factors are given in turn, the methods
// by bucket count, and the gain refusals that end a calibration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/phase_step.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_ramp_cal.h"
#include "instrument/acquire/ag_gain.h"
#include "support/scratch.h"

namespace {

struct RampCalFake {
    std::vector<int32_t> sfactors;  // measured in turn; the last one repeats
    size_t next = 0;
    std::vector<int32_t> gains;     // set, in order
    int32_t grab_status = 0;
};
RampCalFake *ramp_cal_fake = nullptr;

int32_t ramp_cal_set(sysInfo *, int32_t gain)
{
    ramp_cal_fake->gains.push_back(gain);
    return 0;
}
int32_t ramp_cal_grab(ac_grab_ctx_t *ctx, int32_t, uint8_t)
{
    ++ctx->n_grabs;
    return ramp_cal_fake->grab_status;
}
int32_t fake_measure(const mt_frame_buf_t *, const mt_matrix_t *, int32_t step)
{
    EXPECT_EQ(step, 3) << "the context's step";
    int32_t s = ramp_cal_fake->sfactors[std::min(ramp_cal_fake->next, ramp_cal_fake->sfactors.size() - 1)];
    ++ramp_cal_fake->next;
    return s;
}
const ac_ramp_cal_ops_t kRampCalFake = {ramp_cal_set, ramp_cal_grab, fake_measure};

class RampCal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ramp_cal_fake = &state;
        si_clear(&si);
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        fb.n_buckets = 5;
        ctx.sip = &si;
        ctx.fb = &fb;
        ctx.cal_step = 3;
        ac.sfac_limit = 3;
        ac.trace_ramp_cal = 1;
    }
    void TearDown() override { ramp_cal_fake = nullptr; }
    int32_t run(int32_t buckets, int32_t gain, int32_t dflt, std::vector<int32_t> sfactors)
    {
        fb.n_buckets = static_cast<int16_t>(buckets);
        ac.ramp_gain = static_cast<int16_t>(gain);
        ac.ramp_gain_dflt = static_cast<int16_t>(dflt);
        state.sfactors = std::move(sfactors);
        return ac_ramp_calibrate_ops(&ctx, &ac, &kRampCalFake);
    }

    RampCalFake state;
    sysInfo si{};
    mt_frame_buf_t fb{};
    ac_grab_ctx_t ctx{};
    ac_params_t ac{};
    scratch::CapturePrint print;
};

TEST(RampCalBounds, WithinNinetyPercentOfTheDefault)
{
    sysInfo si{};
    si_clear(&si);
    struct Case {
        int32_t dflt, lo, hi;
    };
    for (const Case &c : {Case{2048, 205, 3891}, Case{1000, 100, 1900}, Case{4000, 400, 4095}, Case{0, 0, 4095},
                          Case{-5, 0, 4095}, Case{1, 1, 1}}) {
        int32_t lo = -1, hi = -1;
        ac_ramp_cal_bounds(&si, c.dflt, &lo, &hi);
        EXPECT_EQ(lo, c.lo) << c.dflt;
        EXPECT_EQ(hi, c.hi) << c.dflt;
    }
    // Wave-monitor systems sweep wider.
    si.instrBdType = IB_TFX;
    si.systemType = SYSTEM_TFXSI;
    int32_t lo = -1, hi = -1;
    ac_ramp_cal_bounds(&si, 0, &lo, &hi);
    EXPECT_EQ(hi, 65535);
    ac_ramp_cal_bounds(&si, 30000, &lo, &hi);
    EXPECT_EQ(lo, 3000);
    EXPECT_EQ(hi, 57000);
}

TEST_F(RampCal, SecantStepsOfPlusFortyThenMinusThirteen)
{
    // Default 1000 (k = 2): s = 20 moves +40; then s' = 20, s = -10 over 40: -13.3, rounded to -13.
    EXPECT_EQ(run(5, 1000, 1000, {20, -10, 1}), 0);
    EXPECT_EQ(state.gains, (std::vector<int32_t>{1040, 1027}));
    EXPECT_EQ(ac.ramp_gain, 1027);
    EXPECT_EQ(print.text(), "Begin ac_ramp_calibrate_5_11\ncur_gain=1000  dflt_gain=1000  min_gain=100  max_gain=1900\n"
                            "count=0 sfac=20\ngain=1040\ncount=1 sfac=-10\ngain=1027\ncount=2 sfac=1\n"
                            "End ac_ramp_calibrate_5_11\n");
    EXPECT_EQ(ctx.n_grabs, 2);
}

TEST_F(RampCal, TheSecantRoundsHalvesAwayFromZero)
{
    // s' = 20, s = 5 over +40: 5 x 40 / 15 = 13.3 -> 13; s' = 20, s = -20 over +40: -20 (exact).
    EXPECT_EQ(run(11, 1000, 1000, {20, 5, 0}), 0);
    EXPECT_EQ(state.gains, (std::vector<int32_t>{1040, 1053}));
    state = RampCalFake{};
    print.clear();
    EXPECT_EQ(run(5, 1000, 1000, {20, -20, 0}), 0);
    EXPECT_EQ(state.gains, (std::vector<int32_t>{1040, 1020}));
    // Above a default of 1200 the first move is four times s.
    state = RampCalFake{};
    EXPECT_EQ(run(5, 2048, 2048, {10, 0}), 0);
    EXPECT_EQ(state.gains, (std::vector<int32_t>{2088}));
}

TEST_F(RampCal, AGainOutOfRangeEndsTheSearch)
{
    EXPECT_EQ(run(5, 3880, 2048, {10}), ERR_AC_CANT_CALIBRATE);
    EXPECT_NE(print.text().find("gain=3920\nac_ramp_calibrate_5_11: gain=3920 out of range [205,3891]\n"),
              std::string::npos)
        << print.text();
    EXPECT_TRUE(state.gains.empty());
    EXPECT_EQ(ac.ramp_gain, 3880) << "unchanged on failure";
}

TEST_F(RampCal, TheSecantGivesUp)
{
    ac.trace_ramp_cal = 0;
    EXPECT_EQ(run(5, 1000, 1000, {AC_SFACTOR_NONE}), ERR_AC_CANT_CALIBRATE);
    EXPECT_EQ(print.text(), "ac_ramp_calibrate_5_11: invalid s-factor\n");
    print.clear();
    // An unchanging s-factor of 10 moves the gain by 20 each time: 25 tries, then it gives up.
    state = RampCalFake{};
    EXPECT_EQ(run(5, 1000, 1000, {10}), ERR_AC_CANT_CALIBRATE);
    EXPECT_EQ(print.text(), "ac_ramp_calibrate_5_11: giving up after 25 tries\n");
    EXPECT_EQ(state.gains.size(), 25u);
    EXPECT_EQ(state.gains.back(), 1500);
    // An acquisition that has already grabbed 99 times stops at once.
    print.clear();
    state = RampCalFake{};
    ctx.n_grabs = 99;
    EXPECT_EQ(run(5, 1000, 1000, {10}), ERR_AC_CANT_CALIBRATE);
    EXPECT_EQ(print.text(), "ac_ramp_calibrate_5_11: giving up after 0 tries\n");
}

TEST_F(RampCal, AGrabFailureEndsTheSearchWithItsStatus)
{
    state.grab_status = ERR_LOST_FRAME;
    state.sfactors = {20};
    fb.n_buckets = 5;
    ac.ramp_gain = ac.ramp_gain_dflt = 1000;
    EXPECT_EQ(ac_ramp_calibrate_ops(&ctx, &ac, &kRampCalFake), ERR_LOST_FRAME);
}

TEST_F(RampCal, ProportionalCorrection)
{
    // s = 64: v = 0.5, factor 1 + 0.5 / (pi - 0.5) = 1.189; then within 3 x sfac_limit.
    EXPECT_EQ(run(7, 1000, 1000, {64, 9}), 0);
    EXPECT_EQ(state.gains, (std::vector<int32_t>{1189}));
    EXPECT_EQ(ac.ramp_gain, 1189);
    EXPECT_EQ(print.text(), "Begin ac_ramp_calibrate_7_13\ncur_gain=1000  dflt_gain=1000  min_gain=100  max_gain=1900\n"
                            "i=0  sfac=64\nnew gain = 1189\ni=1  sfac=9\nEnd ac_ramp_calibrate_7_13\n");
    // Clamped to the bounds; five tries, then it gives up.
    state = RampCalFake{};
    print.clear();
    EXPECT_EQ(run(13, 1800, 1000, {64}), ERR_AC_CANT_CALIBRATE);
    EXPECT_EQ(state.gains, (std::vector<int32_t>(5, 1900)));
    EXPECT_NE(print.text().find("ac_ramp_calibrate_7_13: giving up after 5 tries\n"), std::string::npos);
    // Eight buckets use it too; a shorter step lowers the gain.
    state = RampCalFake{};
    EXPECT_EQ(run(8, 1000, 1000, {-64, 0}), 0);
    EXPECT_EQ(state.gains, (std::vector<int32_t>{static_cast<int32_t>(1000 * (1 - 0.5 / (3.141592653589793 + 0.5)) + 0.5)}));
}

TEST_F(RampCal, ProportionalCorrectionWithoutAMeasurementStops)
{
    EXPECT_EQ(run(7, 1000, 1000, {AC_SFACTOR_NONE}), ERR_AC_CANT_CALIBRATE);
    EXPECT_TRUE(state.gains.empty()) << "the gain is not thrown to a bound";
    EXPECT_NE(print.text().find("ac_ramp_calibrate_7_13: invalid s-factor\n"), std::string::npos);
}

TEST_F(RampCal, OtherBucketCountsAreRefusedSayingWhy)
{
    EXPECT_EQ(run(6, 1000, 1000, {0}), ERR_INVALID_PARAM);
    EXPECT_EQ(run(9, 1000, 1000, {0}), ERR_INVALID_PARAM);
    EXPECT_EQ(run(80, 1000, 1000, {0}), ERR_INVALID_PARAM);
    EXPECT_TRUE(state.gains.empty());
    EXPECT_EQ(print.text(), "ac_ramp_calibrate: no calibration for 6 buckets (it knows 5, 7, 8, 11 and 13)\n"
                            "ac_ramp_calibrate: no calibration for 9 buckets (it knows 5, 7, 8, 11 and 13)\n"
                            "ac_ramp_calibrate: no calibration for 80 buckets (it knows 5, 7, 8, 11 and 13)\n");
}

TEST(RampCalSetGain, RangeRefusalsMeanTheCalibrationCannotGoOn)
{
    sysInfo si{};
    si_clear(&si);
    si.exists = 1;
    // No ramp: passed through.
    EXPECT_EQ(ac_ramp_cal_set_gain(&si, 1000), ERR_NO_RAMP_INFO);
    // A CAN PMI ramp whose channel gain would pass its top: refused before anything is written.
    rampInfo ramp{};
    ramp.rh.rampType = RAMP_PMI;
    ramp.rh.rampTriple[0] = 100.0f;
    si.instrBdType = IB_CAN;
    si.rampInfo = &ramp;
    si.nRamps = 1;
    si.rampIndex = 0;
    scratch::CapturePrint print;
    EXPECT_EQ(ac_ramp_cal_set_gain(&si, 1000), ERR_AC_CANT_CALIBRATE);
    si.rampInfo = nullptr;
}

}  // namespace
