// The CAN gain control's arithmetic on small synthetic frames: the target, the histogram with its
// clamp at full scale, the level where the brightest 100 pixels begin, and the wheel's step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "instrument/acquire/can_agc_calc.h"

namespace {

// A frame of width x height 8-bit pixels (stride width + pad) of the background, with `bright`
// pixels of value `top` and then `next` pixels of `second`.
std::vector<uint8_t> frame8(int32_t width, int32_t height, int32_t pad, uint8_t background, int32_t bright,
                            uint8_t top, int32_t next = 0, uint8_t second = 0)
{
    std::vector<uint8_t> f(static_cast<size_t>((width + pad) * height), 0xEE);   // padding never counted
    int32_t k = 0;
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c, ++k)
            f[static_cast<size_t>(r * (width + pad) + c)] = k < bright ? top : k < bright + next ? second : background;
    return f;
}

TEST(CanAgcCalc, TheTargetOfTheSelectedLight)
{
    EXPECT_DOUBLE_EQ(can_agc_target(191), 0.75);
    EXPECT_DOUBLE_EQ(can_agc_target(255), 1.0);
    EXPECT_DOUBLE_EQ(can_agc_target(0), 1.0 / 256.0);
}

TEST(CanAgcCalc, TheBrightestHundredBeginWhereTheSumReachesAHundred)
{
    struct Case {
        int32_t bright;
        uint8_t top;
        int32_t next;
        uint8_t second;
        uint32_t level;
    } cases[] = {
        {100, 200, 0, 0, 200},     // exactly a hundred at the top
        {99, 250, 5, 180, 180},    // the hundredth pixel is in the next bin down
        {150, 255, 0, 0, 255},     // more than enough in the top bin
        {60, 240, 40, 120, 120},   // 60 + 40 reach it at 120
    };
    std::vector<uint32_t> hist(256);
    for (const Case &c : cases) {
        std::vector<uint8_t> f = frame8(40, 10, 4, 10, c.bright, c.top, c.next, c.second);
        EXPECT_EQ(can_agc_frame_level(f.data(), 40, 10, 44, 1, 255, hist.data()), c.level)
            << c.bright << " at " << int(c.top);
    }
}

TEST(CanAgcCalc, AFrameOfFewerThanAHundredPixelsGivesZero)
{
    std::vector<uint8_t> f = frame8(9, 11, 0, 255, 0, 0);   // 99 saturated pixels
    std::vector<uint32_t> hist(256);
    EXPECT_EQ(can_agc_frame_level(f.data(), 9, 11, 9, 1, 255, hist.data()), 0u);
    EXPECT_EQ(hist[255], 99u);
}

TEST(CanAgcCalc, SixteenBitPixelsAboveFullScaleCountAtFullScale)
{
    // A 12-bit camera in 16-bit words: values above 4095 are clamped, not lost.
    std::vector<uint16_t> f(32 * 8, 100);
    for (int i = 0; i < 50; ++i)
        f[static_cast<size_t>(i)] = 0xFFFF;
    for (int i = 50; i < 100; ++i)
        f[static_cast<size_t>(i)] = 3000;
    std::vector<uint32_t> hist(4096);
    const auto *bytes = reinterpret_cast<const uint8_t *>(f.data());
    EXPECT_EQ(can_agc_frame_level(bytes, 32, 8, 32, 2, 4095, hist.data()), 3000u);
    EXPECT_EQ(hist[4095], 50u);
    EXPECT_EQ(hist[100], 32u * 8u - 100u);
}

TEST(CanAgcCalc, TheErrorAndTheToleranceBand)
{
    const double t = can_agc_target(191);
    EXPECT_NEAR(can_agc_error(200, 255, t), 201.0 / 256.0 - 0.75, 1e-12);
    // From 183 to 199 the wheel stays; 182 and 200 move it.
    for (uint32_t level = 180; level <= 202; ++level) {
        can_agc_ctl_t ctl;
        can_agc_ctl_start(&ctl, 30000);
        uint16_t next = 0;
        const bool quiet = level >= 183 && level <= 199;
        EXPECT_EQ(can_agc_step(&ctl, can_agc_error(level, 255, t), &next), quiet ? CAN_AGC_HOLD : CAN_AGC_MOVE)
            << level;
        EXPECT_EQ(next != 30000, !quiet) << level;
    }
}

TEST(CanAgcCalc, TheFirstStepIsProportionalPlusDerivative)
{
    // 200 against 191: e = 9/256, P = D = 105.47, so the wheel moves 210 levels (truncated).
    can_agc_ctl_t ctl;
    can_agc_ctl_start(&ctl, 30000);
    uint16_t next = 0;
    const double e = can_agc_error(200, 255, can_agc_target(191));
    ASSERT_EQ(can_agc_step(&ctl, e, &next), CAN_AGC_MOVE);
    EXPECT_EQ(next, 30210);
    // The same error again: no derivative, P alone.
    ASSERT_EQ(can_agc_step(&ctl, e, &next), CAN_AGC_MOVE);
    EXPECT_EQ(next, 30316);
    // Too dark moves the other way.
    can_agc_ctl_start(&ctl, 30000);
    ASSERT_EQ(can_agc_step(&ctl, can_agc_error(150, 255, can_agc_target(191)), &next), CAN_AGC_MOVE);
    EXPECT_LT(next, 30000);
}

TEST(CanAgcCalc, EveryTenthCorrectionLosesAThousandFromLargeTerms)
{
    can_agc_ctl_t ctl;
    can_agc_ctl_start(&ctl, 0);
    uint16_t next = 0;
    // e = 0.5: P = 1500 every step, D = 1500 on the first only.
    double expected = 0;
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(can_agc_step(&ctl, 0.5, &next), CAN_AGC_MOVE) << i;
        expected += (i == 10 ? 500.0 : 1500.0) + (i == 1 ? 1500.0 : 0.0);
        EXPECT_EQ(next, static_cast<uint16_t>(expected)) << i;
    }
}

TEST(CanAgcCalc, TheLevelIsClampedAndAnUnchangedLevelHolds)
{
    can_agc_ctl_t ctl;
    can_agc_ctl_start(&ctl, 65500);
    uint16_t next = 0;
    ASSERT_EQ(can_agc_step(&ctl, 0.2, &next), CAN_AGC_MOVE);
    EXPECT_EQ(next, 65535);
    // Pinned at the end: the step rounds to the level already written.
    EXPECT_EQ(can_agc_step(&ctl, 0.2, &next), CAN_AGC_HOLD);
    EXPECT_EQ(next, 65535);
    can_agc_ctl_start(&ctl, 10);
    ASSERT_EQ(can_agc_step(&ctl, -0.3, &next), CAN_AGC_MOVE);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(can_agc_step(&ctl, -0.3, &next), CAN_AGC_HOLD);
    EXPECT_EQ(ctl.corrections, 0);
}

}  // namespace
