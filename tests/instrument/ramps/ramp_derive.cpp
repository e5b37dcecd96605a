// Derived ramps: a SWLI base at a shorter scan or another speed, the resampled points, the clock and
// compensation that follow, and the lines a derivation refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/rr_derive.h"
#include "support/scratch.h"

namespace {

constexpr int32_t N = 1000;
constexpr int32_t T_START = 200;
constexpr int32_t T_END = 960;
constexpr int32_t OFFSET = 32768;

// A 10 um SWLI base: a rise to the offset + 20000, a linear descent through the trigger window, a fall.
struct Base {
    rampInfo e{};
    std::vector<uint16_t> points = std::vector<uint16_t>(N);
    Base()
    {
        for (int32_t i = 0; i < N; ++i) {
            double v;
            if (i < T_START)
                v = OFFSET + 20000.0 * i / T_START;
            else if (i < T_END)
                v = OFFSET + 20000.0 - 40000.0 * (i - T_START) / (T_END - T_START);
            else
                v = OFFSET - 20000.0 + 20000.0 * (i - T_END) / (N - T_END);
            points[i] = static_cast<uint16_t>(v);
        }
        e.rh.rampType = RAMP_SWLI;
        e.rh.nPoints = N;
        e.rh.trigStartAddr = T_START;
        e.rh.trigEndAddr = T_END;
        e.rh.offset = OFFSET;
        e.rh.scanLen = 10.0f;
        e.rh.rampSlope = 81.0f;
        e.rh.cameraRate = 25.0f;
        e.rh.sampleClkFreq = 2.0f;
        e.rh.fringesPerFrame = 0.25f;
        e.data = points.data();
        std::strcpy(e.fileName, "d10s81c25.b7");
    }
};

rr_ramp_spec_t line(int32_t type, float len, float slope, float fpf)
{
    rr_ramp_spec_t s{};
    s.rampType = type;
    std::strcpy(s.fileName, "+");
    s.scanLen = len;
    s.cameraRate = 25.0f;
    s.fringesPerFrame = fpf;
    s.rampSlope = slope;
    s.scanCal = 1.0f;
    s.objMag = type == RAMP_BTW ? 20.0f : 0.0f;
    return s;
}

class Derive : public ::testing::Test {
protected:
    void TearDown() override { u_free_hook(out.data); }
    Base base;
    rampInfo out{};
};

TEST_F(Derive, ShorterScanStretchesTheMiddleOfTheBase)
{
    rr_ramp_spec_t s = line(RAMP_SWLI, 5.0f, 81.0f, 0.25f);
    ASSERT_EQ(rr_derive_ramp(&base.e, &out, &s), 0);
    ASSERT_NE(out.data, nullptr);
    EXPECT_EQ(out.rh.nPoints, N);
    EXPECT_EQ(out.rh.scanLen, 5.0f);
    EXPECT_STREQ(out.fileName, "d10s81c25.b7");  // a copy of the base; the registry names it

    // Before the trigger the points are scaled down by the amplitude ratio (here 2).
    for (int32_t i = 0; i < T_START; i += 37)
        EXPECT_NEAR(out.data[i] - OFFSET, (base.points[i] - OFFSET) / 2.0, 1.0) << i;
    // From the trigger on the middle half of the base's descent is spread over the rest.
    EXPECT_NEAR(out.data[T_START], base.points[(T_START + T_END) / 2 - (T_END - T_START) / 4], 60.0);
    // The stretch step: (n - tS) over the points taken, close to 2 when few follow trigEndAddr.
    const double step = static_cast<double>(N - T_START) / ((T_START + 3 * (T_END - T_START) / 4) + (N - T_END) -
                                                           (T_START + (T_END - T_START) / 4));
    EXPECT_NEAR(out.rh.sampleClkFreq, 2.0 * step, 0.01);
    EXPECT_GT(out.rh.sampleClkFreq, 3.5f);
    EXPECT_EQ(out.rh.updateRate, static_cast<int32_t>(std::floor(65536.0 - 4000.0 / out.rh.sampleClkFreq + 0.5)));
    EXPECT_EQ(out.rh.nBuckets, static_cast<int32_t>(25.0f * (T_END - T_START) / (1000.0f * out.rh.sampleClkFreq)));
}

TEST_F(Derive, SameScanOtherSpeedCopiesThePoints)
{
    rr_ramp_spec_t s = line(RAMP_BTW, 10.0f, 243.0f, 0.75f);
    s.wavelenIndex = 3;
    ASSERT_EQ(rr_derive_ramp(&base.e, &out, &s), 0);
    EXPECT_EQ(std::memcmp(out.data, base.points.data(), N * sizeof(uint16_t)), 0);
    EXPECT_EQ(out.rh.rampType, RAMP_BTW);
    EXPECT_EQ(out.rh.wavelenSelect, 3);
    EXPECT_EQ(out.rh.objMag, 20.0f);
    EXPECT_FLOAT_EQ(out.rh.sampleClkFreq, 6.0f);  // three times the speed
}

TEST_F(Derive, CompensationFollowsTheSpeed)
{
    struct Case {
        float slope;
        int32_t filter;
        int32_t gain_after;
    } cases[] = {{32.4f, 1, 2}, {202.5f, 1, 0}, {32.4f, 0, 1}, {202.5f, 0, 1}, {81.0f, 1, 1}};
    for (const Case &c : cases) {
        base.e.rh.compFilter = c.filter;
        base.e.rh.compGain = 1;
        base.e.rh.adcMax = 1000;
        rr_ramp_spec_t s = line(RAMP_SWLI, 10.0f, c.slope, 0.25f);
        rampInfo o{};
        ASSERT_EQ(rr_derive_ramp(&base.e, &o, &s), 0);
        EXPECT_EQ(o.rh.compGain, c.gain_after) << c.slope << " " << c.filter;
        const float k = c.slope / 81.0f;
        EXPECT_EQ(o.rh.adcMax, c.filter ? static_cast<int32_t>(1000 * static_cast<double>(k)) : 1000);
        u_free_hook(o.data);
    }
}

TEST_F(Derive, RefusedLines)
{
    struct Case {
        rr_ramp_spec_t spec;
        int32_t status;
        const char *message;
    } cases[] = {
        {line(RAMP_PMI, 5.0f, 81.0f, 0.25f), ERR_INVALID_PARAM, "Error: derived ramp must be type SWLI or BTW\n"},
        {line(RAMP_SWLI, 12.0f, 81.0f, 0.25f), ERR_PARAM_OUT_OF_RANGE,
         "Error: derived ramp must have smaller scan length\n"},
        {line(RAMP_SWLI, 5.0f, 81.0f, 0.3f), ERR_INVALID_PARAM,
         "Error: fringesPerFrame = 0.3 is invalid for derived ramp\n"},
        {line(RAMP_SWLI, 5.0f, 81.0f, 0.0625f), 0, ""},  // a divisor of 0.25
        {line(RAMP_SWLI, 10.0f, 0.001f, 0.25f), ERR_INVALID_PARAM, "Error: sampleClkFreq = 2.46914e-05 KHz is too low\n"},
    };
    rr_ramp_spec_t btw = line(RAMP_BTW, 5.0f, 81.0f, 0.25f);
    btw.objMag = 0;
    for (const Case &c : cases) {
        scratch::CapturePrint print;
        rampInfo o{};
        EXPECT_EQ(rr_derive_ramp(&base.e, &o, &c.spec), c.status) << c.message;
        EXPECT_EQ(print.text(), c.message);
        EXPECT_EQ(o.data == nullptr, c.status != 0);
        u_free_hook(o.data);
    }
    scratch::CapturePrint print;
    EXPECT_EQ(rr_derive_ramp(&base.e, &out, &btw), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "Error: BTW ramp must specify an objective mag\n");

    // Quietly refused: no base points, an out entry that has points, a base that is not SWLI.
    rr_ramp_spec_t ok = line(RAMP_SWLI, 5.0f, 81.0f, 0.25f);
    rampInfo bare = base.e;
    bare.data = nullptr;
    EXPECT_EQ(rr_derive_ramp(&bare, &out, &ok), ERR_INVALID_PARAM);
    uint16_t one = 0;
    rampInfo full{};
    full.data = &one;
    EXPECT_EQ(rr_derive_ramp(&base.e, &full, &ok), ERR_INVALID_PARAM);
    rampInfo btw_base = base.e;
    btw_base.rh.rampType = RAMP_BTW;
    EXPECT_EQ(rr_derive_ramp(&btw_base, &out, &ok), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "Error: BTW ramp must specify an objective mag\n");
}

// Whatever the base header says, the resampling writes only inside the out array (the sanitizer
// watches) and refuses bases that leave nothing to resample.
TEST(Resample, StaysInsideThePoints)
{
    struct Case {
        int32_t n, ts, te;
        float base_len, new_len;
        int32_t status;
    } cases[] = {
        {100, 10, 90, 10.0f, 9.9999f, 0},        // the linear part reaches trigEndAddr
        {100, 10, 100, 10.0f, 9.99999f, 0},      // trigEndAddr at the last point
        {100, 0, 100, 10.0f, 1.0f, 0},           // trigger at the first point
        {100, 98, 100, 10.0f, 5.0f, 0},          // two points in the window
        {100, 10, 90, 10.0f, 10.0f, 0},          // the whole window: the last base point is taken
        {100, 50, 50, 10.0f, 5.0f, ERR_CORRUPT_RAMP_FILE},   // empty window
        {100, 100, 100, 10.0f, 5.0f, ERR_CORRUPT_RAMP_FILE}, // trigger past the points
        {100, 10, 90, 0.0f, 5.0f, ERR_CORRUPT_RAMP_FILE},    // no base scan length
        {100, 10, 90, 10.0f, 12.0f, ERR_CORRUPT_RAMP_FILE},  // longer than the base
    };
    for (const Case &c : cases) {
        std::vector<uint16_t> b(c.n);
        for (int32_t i = 0; i < c.n; ++i)
            b[i] = static_cast<uint16_t>(60000 - 500 * i);
        rr_ramp_hdr_t bh{};
        bh.nPoints = c.n;
        bh.trigStartAddr = c.ts;
        bh.trigEndAddr = c.te;
        bh.scanLen = c.base_len;
        bh.offset = 32768;
        bh.sampleClkFreq = 1.0f;
        bh.cameraRate = 30.0f;
        rr_ramp_hdr_t oh = bh;
        std::vector<uint16_t> o(c.n, 7);
        EXPECT_EQ(rr_resample_derived_ramp(&bh, b.data(), &oh, o.data(), c.new_len), c.status)
            << c.n << " " << c.ts << " " << c.te << " " << c.new_len;
    }
    // The amplitude ratio is undefined when the point at p sits on the offset.
    std::vector<uint16_t> flat(100, 32768);
    rr_ramp_hdr_t bh{};
    bh.nPoints = 100;
    bh.trigStartAddr = 10;
    bh.trigEndAddr = 90;
    bh.scanLen = 10.0f;
    bh.offset = 32768;
    bh.sampleClkFreq = 1.0f;
    rr_ramp_hdr_t oh = bh;
    std::vector<uint16_t> o(100);
    EXPECT_EQ(rr_resample_derived_ramp(&bh, flat.data(), &oh, o.data(), 5.0f), ERR_CORRUPT_RAMP_FILE);
}

}  // namespace
