// The phase gain control on its own: the start-bucket plans, the verdicts of quality records, and
// the search of the light level against a fake grab whose frames are too bright above a threshold
// and too dim below it (the real quality statistics judge them).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/ag_gain.h"
#include "support/scratch.h"

namespace {

// ---- the plan ----

std::vector<int32_t> plan(int32_t n, float fpf, std::string *trace = nullptr)
{
    scratch::CapturePrint print;
    mt_vector_t list{};
    mt_init_shorts(&list);
    int32_t count = -1;
    EXPECT_EQ(ag_plan_start_buckets(nullptr, n, fpf, &count, &list, trace != nullptr), 0);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(static_cast<const int16_t *>(list.data)[i]);
    mt_free_shorts(&list);
    if (trace != nullptr)
        *trace = print.text();
    return out;
}

TEST(StartBuckets, PlansOfTheRampsAndTheirEdges)
{
    struct Case {
        int32_t n;
        float fpf;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        {5, 0.25f, {0, 1}},          // the group [0], then (5 - 1) - 0 > 3 adds 1
        {7, 0.25f, {0, 3}},
        {8, 0.25f, {0, 4}},          // (8 - 1) - 4 is not above 3
        {11, 0.25f, {0, 4, 7}},
        {13, 0.125f, {0, 1, 5, 6}},  // (13 - 1) - 1 > 6 adds 5 and 6
        {16, 0.125f, {0, 1, 7, 8, 9}},  // 8, 9 appended after 7, 8: the repeated 8 is dropped
        {5, 0.2f, {0}},              // neither 90 nor 45 degrees: one sample over all frames
        {13, 0.1255f, {0, 1, 5, 6}},  // within 0.001 of 45 degrees
        // Fewer frames than a period form no group: the one sample starts at 0.
        {3, 0.25f, {0}},
        {6, 0.125f, {0}},
        {1, 0.25f, {0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plan(c.n, c.fpf), c.starts) << c.n << " buckets at " << c.fpf;
}

TEST(StartBuckets, TheTrace)
{
    std::string trace;
    plan(13, 0.125f, &trace);
    EXPECT_EQ(trace, " 45 degrees per frame. \nn_buckets: 13\n\nnIters 4\nStartBucket[0]: 0\nStartBucket[1]: 1\n"
                     "StartBucket[2]: 5\nStartBucket[3]: 6\n");
    plan(5, 0.25f, &trace);
    EXPECT_EQ(trace.substr(0, 24), " 90 degrees per frame. \n");
    plan(5, 0.3f, &trace);
    EXPECT_EQ(trace, " Unknown degrees per frame. \nUnknown AGC sample interval\n");
    EXPECT_EQ(plan(5, 0.3f), std::vector<int32_t>{0});
}

// ---- the verdicts ----

TEST(Verdict, TooBrightGoodOrTooDim)
{
    ac_params_t ac{};
    ac.min_mod_count = 50;
    const int32_t T = 204, S = 255;
    struct Case {
        ag_quality_t q;  // avg, n_sat, avg_mod, max_mod, avg_mod_depth, n_mod_depth
        int32_t verdict;
    };
    const Case cases[] = {
        {{100, 0, 150, 210, 100, 60}, AG_GOOD},
        {{100, 0, 150, 203, 100, 60}, AG_TOO_DIM},
        {{100, 1, 150, 210, 100, 60}, AG_TOO_BRIGHT},      // a saturated pixel beyond the tolerance
        {{210, 0, 200, 250, 100, 60}, AG_TOO_BRIGHT},      // bright mean, shallow modulation
        {{204, 0, 200, 250, 100, 60}, AG_GOOD},            // the mean must exceed the target
        {{210, 0, 140, 250, 100, 60}, AG_GOOD},            // modulation deep enough
        {{170, 0, 0, 0, 0, 49}, AG_TOO_BRIGHT},            // few modulated pixels and a mean of 2/3 S
        {{169, 0, 0, 0, 0, 49}, AG_TOO_DIM},
        {{100, 0, 150, 250, 100, 49}, AG_TOO_DIM},         // bright enough but too few modulated
    };
    for (const Case &c : cases)
        EXPECT_EQ(ag_eval_modulation(&ac, T, S, &c.q), c.verdict) << c.q.avg << " " << c.q.max_mod;

    scratch::CapturePrint print;
    ac.trace_sw_llc = 1;
    ag_quality_t q{100, 0, 150, 210, 100, 60};
    ag_eval_modulation(&ac, T, S, &q);
    EXPECT_EQ(print.text(), "avg_mod =   150  avg_mod_depth =   100  n_mod_depth =    60  avg =   100  n_sat =     0  "
                            "max_mod =   210\nOK\n");
}

// ---- the search against a fake grab ----

// The fake instrument: the light in percent; frames too bright above `bright_above`, too dim at or
// below it, good inside (good_from, bright_above].
struct Fake {
    float pcnt = 50;
    float bright_above = 20;
    float good_from = 1000;  // never good unless lowered
    std::vector<float> trials;
    int grabs = 0;
};
Fake *fake = nullptr;

void render(ac_grab_ctx_t *ctx)
{
    mt_frame_buf_t *fb = ctx->fb;
    const bool bright = fake->pcnt > fake->bright_above;
    const bool good = !bright && fake->pcnt > fake->good_from;
    // Bright: half the samples saturated; dim: a peak of 100; good: a peak of 220.
    const uint8_t peak = bright ? 255 : good ? 220 : 100;
    const uint8_t values[4] = {peak, static_cast<uint8_t>(peak / 2 + 10), 10, static_cast<uint8_t>(peak / 2 + 10)};
    for (int32_t f = 0; f < fb->n_buckets; ++f) {
        uint8_t *frame = mt_fb_frame(fb, f);
        const uint8_t v = bright && f % 4 == 1 ? 255 : values[f % 4];
        for (uint32_t i = 0; i < fb->blocksize; ++i)
            frame[i] = v;
    }
}

int32_t fake_set(sysInfo *, float pcnt, uint8_t absolute)
{
    EXPECT_EQ(absolute, 1);
    fake->pcnt = pcnt;
    fake->trials.push_back(pcnt);
    return 0;
}
int32_t fake_wait(sysInfo *)
{
    return 0;
}
int32_t fake_grab(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat)
{
    EXPECT_EQ(avg_count, 0);
    EXPECT_EQ(keep_sat, 0);
    ++fake->grabs;
    render(ctx);
    return 0;
}
const ag_agc_ops_t kFake = {fake_set, fake_wait, fake_grab};

class PhaseAgc : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = &state;
        si_clear(&si);
        si.exists = 1;
        si.llcSel = 0;
        si.llc[0].llcMin = 0;
        si.llc[0].llcMax = 250;  // one level step is 0.4 %
        ramp.rh.fringesPerFrame = 0.25f;
        Window w{0, 0, 16, 16};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 5, 1, 8), 0);
        ctx.sip = &si;
        ctx.fb = &fb;
        ctx.ramp = &ramp;
        ac.target_range = 0.2;
        ac.min_mod = 30;
        ac.min_mod_count = 50;
        ac.n_sat_skip = 10;
        ac.trace_sw_llc = 1;
    }
    void TearDown() override
    {
        mt_free_fb(&fb);
        fake = nullptr;
    }
    // Starts at pcnt with the frames of that light already grabbed (as the acquisition does).
    int32_t run(float start)
    {
        si.llc[0].curLightLevel = static_cast<int16_t>(std::lround(250 - start * 2.5f));
        state.pcnt = start;
        render(&ctx);
        return ag_phase_agc_ops(&ctx, &ac, &stats, &kFake);
    }

    Fake state;
    sysInfo si{};
    rampInfo ramp{};
    mt_frame_buf_t fb{};
    ac_grab_ctx_t ctx{};
    ac_params_t ac{};
    ag_quality_t stats{};
    scratch::CapturePrint print;
};

TEST_F(PhaseAgc, TooBrightAtHalfLightHalvesItsStepsDownToTheSmallest)
{
    EXPECT_EQ(run(50), ERR_AC_CANT_AGC);
    ASSERT_EQ(state.trials.size(), 16u) << print.text();
    EXPECT_FLOAT_EQ(state.trials[0], 25.0f);
    const float steps[] = {12.5f, 6.25f, 3.125f, 1.5625f, 0.78125f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(std::fabs(state.trials[i + 1] - state.trials[i]), steps[i]) << i;
    // Ten trials at the smallest step; the eleventh is refused.
    for (size_t i = 6; i < 16; ++i)
        EXPECT_NEAR(std::fabs(state.trials[i] - state.trials[i - 1]), 0.4f, 1e-5) << i;
    const std::string out = print.text();
    EXPECT_EQ(out.find("Begin ag_phase_agc\nstart pcnt  = 50.0\nmin step    = 0.40\ntarg_intens = 204\n"), 0u) << out;
    EXPECT_NE(out.find("pcnt   = 25.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("minStepCount = 11\nminStepCount > MAX_MIN_STEP_COUNTFAIL\nEnd ag_phase_agc\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(state.grabs, 16);
    EXPECT_GE(stats.n_sat, 1) << "the last record is the caller's";
}

TEST_F(PhaseAgc, TooBrightEverywhereFailsBelowZero)
{
    state.bright_above = -1;
    EXPECT_EQ(run(50), ERR_AC_CANT_AGC);
    const std::string out = print.text();
    EXPECT_NE(out.find("pcnt = -0.019\nFAIL\nEnd ag_phase_agc\n"), std::string::npos) << out;
    EXPECT_FLOAT_EQ(state.trials.back(), 0.78125f - 0.4f);
}

TEST_F(PhaseAgc, TooBrightWithNoRoomBelow)
{
    state.bright_above = -1;
    EXPECT_EQ(run(0.4f), ERR_AC_CANT_AGC);
    EXPECT_NE(print.text().find("step = 0.2  minStep = 0.4\nstep < minStep\nFAIL\n"), std::string::npos)
        << print.text();
    EXPECT_TRUE(state.trials.empty());
}

TEST_F(PhaseAgc, GoodFramesNeedNoChange)
{
    state.good_from = 10;
    EXPECT_EQ(run(15), 0);
    EXPECT_TRUE(state.trials.empty());
    EXPECT_NE(print.text().find("OK\nEnd ag_phase_agc\n"), std::string::npos) << print.text();
    EXPECT_EQ(stats.max_mod, 220);
}

TEST_F(PhaseAgc, TooDimFromDarkRisesToFullLight)
{
    state.bright_above = 1000;
    EXPECT_EQ(run(0), 0);
    ASSERT_GE(state.trials.size(), 3u);
    EXPECT_FLOAT_EQ(state.trials[0], 50.0f);
    EXPECT_FLOAT_EQ(state.trials[1], 75.0f);
    EXPECT_FLOAT_EQ(state.trials[2], 87.5f);
    EXPECT_LE(state.trials.back(), 100.0f);
    // The trace rises the same way.
    const std::string out = print.text();
    const size_t at50 = out.find("pcnt   = 50.0\n"), at75 = out.find("pcnt   = 75.0\n"), at87 = out.find("pcnt   = 87.5\n");
    EXPECT_TRUE(at50 < at75 && at75 < at87 && at87 != std::string::npos) << out;

    // Too dim at full light is accepted.
    state.trials.clear();
    print.clear();
    EXPECT_EQ(run(100), 0);
    EXPECT_TRUE(state.trials.empty());
    EXPECT_NE(print.text().find("step < minStep\nCANT DO BETTER\nEnd ag_phase_agc\n"), std::string::npos)
        << print.text();
}

TEST_F(PhaseAgc, SettlesWhereTheFramesAreGood)
{
    state.bright_above = 45;
    state.good_from = 40;
    EXPECT_EQ(run(100), 0);
    EXPECT_EQ(state.trials, (std::vector<float>{50.0f, 25.0f, 37.5f, 43.75f}));
    EXPECT_NE(print.text().find("OK\nEnd ag_phase_agc\n"), std::string::npos);
}

TEST_F(PhaseAgc, FailuresOfTheInstrumentPassThrough)
{
    static const ag_agc_ops_t failing = {
        [](sysInfo *, float, uint8_t) -> int32_t { return ERR_HW_FAIL; }, fake_wait, fake_grab};
    si.llc[0].curLightLevel = 250;
    state.pcnt = 0;
    render(&ctx);
    EXPECT_EQ(ag_phase_agc_ops(&ctx, &ac, &stats, &failing), ERR_HW_FAIL);
}

}  // namespace
