// Tests of the phase-step measurement: s-factor families, frames used, mask, refusals, and the step map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/phase_calc.h"
#include "analysis/phase_step.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "support/scratch.h"

namespace {

// A frame buffer whose frame k holds A + B cos(phi(x, y) + k delta), or `poison` for unused frames.
struct Frames {
    mt_frame_buf_t fb{};
    Frames(int32_t n, int32_t elem_size, int32_t bits, double delta, const std::vector<int> &poison = {})
    {
        mt_init_fb(&fb);
        // The origin is not at zero, so an offset that mixes up window and stored coordinates
        // lands on the wrong pixel.
        const Window w = {2, 1, 41, 30};
        EXPECT_EQ(mt_alloc_frame_buf(&fb, &w, n, elem_size, bits), 0);
        const double full = (1 << bits) - 1;
        for (int32_t k = 0; k < n; ++k) {
            const bool bad = std::find(poison.begin(), poison.end(), k) != poison.end();
            for (int32_t y = 0; y < w.height; ++y)
                for (int32_t x = 0; x < w.width; ++x) {
                    // Good samples stay between 0.1 and 0.9 of full scale, about 26 to 230 for 8
                    // bits, so only poisoned frames look saturated.
                    const double v = bad ? full : 0.5 * full + 0.4 * full * std::cos(0.37 * x + 0.21 * y + k * delta);
                    set(k, x, y, static_cast<uint16_t>(std::lround(v)));
                }
        }
    }
    ~Frames() { mt_free_fb(&fb); }
    void set(int32_t k, int32_t x, int32_t y, uint16_t v)
    {
        // x and y count from the window's corner. They are moved into the stored area, whose width
        // sets the row length, and then scaled by the sample size.
        uint8_t *p = mt_fb_frame(&fb, k) +
                     (static_cast<size_t>(y + fb.window.y - fb.stored.y) * fb.stored.width + (x + fb.window.x - fb.stored.x)) *
                         fb.elem_size;
        if (fb.elem_size == 1)
            *p = static_cast<uint8_t>(v);
        else
            std::memcpy(p, &v, 2);
    }
};

TEST(PhaseStep, QuarterAndSixthFringeInBothFamiliesAndWidths)
{
    // The expected values fit 256 cos(delta): 0 for a quarter fringe and 256 * 0.5 = 128 for a
    // sixth. The second call also samples with a step of 2.
    for (int32_t n : {5, 7}) {
        for (auto [size, bits] : {std::pair{1, 8}, std::pair{2, 12}}) {
            Frames quarter(n, size, bits, M_PI / 2);
            EXPECT_NEAR(ac_ramp_cal_phase_step(&quarter.fb, nullptr, 1), 0, 6) << n << " " << bits;
            Frames sixth(n, size, bits, M_PI / 3);
            EXPECT_NEAR(ac_ramp_cal_phase_step(&sixth.fb, nullptr, 2), 128, 8) << n << " " << bits;
        }
    }
}

TEST(PhaseStep, LongSetsReadOnlyEverySecondFrame)
{
    // Frames that are not used hold full scale, which would reject every pixel if read.
    Frames eleven(11, 1, 8, M_PI / 4, {1, 3, 5, 7, 9, 10});
    // Frames 0, 2, 4, 6 and 8 remain, a set of five. Skipping one frame doubles the eighth-fringe
    // delta to a quarter, hence a result near 0.
    EXPECT_NEAR(ac_ramp_cal_phase_step(&eleven.fb, nullptr, 1), 0, 6);
    Frames thirteen(13, 2, 10, M_PI / 4, {1, 3, 5, 7, 9, 11});
    EXPECT_NEAR(ac_ramp_cal_phase_step(&thirteen.fb, nullptr, 1), 0, 6);
    // Here delta is already a quarter fringe, so the frames are used without skipping and only the
    // last is left out; taking every second one would give half a fringe.
    Frames eight(8, 1, 8, M_PI / 2, {7});
    EXPECT_NEAR(ac_ramp_cal_phase_step(&eight.fb, nullptr, 1), 0, 6);
}

TEST(PhaseStep, NoMeasurementCases)
{
    // The fringes are good, so it is the frame count alone that rules out a measurement.
    Frames six(6, 1, 8, M_PI / 2);
    EXPECT_EQ(ac_ramp_cal_phase_step(&six.fb, nullptr, 1), AC_SFACTOR_NONE);
    // Frame 2 is at full scale everywhere, which leaves no valid pixel.
    Frames saturated(5, 1, 8, M_PI / 2, {2});
    EXPECT_EQ(ac_ramp_cal_phase_step(&saturated.fb, nullptr, 1), AC_SFACTOR_NONE);
    // A step below 1 used to loop for ever or read outside the buffer.
    Frames good(5, 1, 8, M_PI / 2);
    EXPECT_EQ(ac_ramp_cal_phase_step(&good.fb, nullptr, 0), AC_SFACTOR_NONE);
    EXPECT_EQ(ac_ramp_cal_phase_step(&good.fb, nullptr, -3), AC_SFACTOR_NONE);
}

TEST(PhaseStep, MaskSelectsThePixels)
{
    // A sixth fringe gives a result near 128, which cannot be mistaken for an empty sum.
    Frames f(5, 1, 8, M_PI / 3);
    mt_matrix_t mask;
    mt_init_mask8(&mask);
    ASSERT_EQ(mt_resize_mask8(&mask, &f.fb.window, 0), 0);
    mask.bits = 0x04;
    const int32_t stride = mt_mask8_stride(f.fb.window.width);
    // 0x03 sets only bits other than the selected 0x04, so no pixel takes part although the mask
    // bytes are not zero.
    std::memset(mask.matrix, 0x03, static_cast<size_t>(stride) * f.fb.window.height);
    EXPECT_EQ(ac_ramp_cal_phase_step(&f.fb, &mask, 1), AC_SFACTOR_NONE);
    std::memset(mask.matrix, 0x04, static_cast<size_t>(stride) * f.fb.window.height);
    EXPECT_NEAR(ac_ramp_cal_phase_step(&f.fb, &mask, 1), 128, 8);
    mt_free_mask8(&mask);
}

// Holds an intensity set with quarter-fringe steps and a map filled with 777, so that a pixel the
// routine never wrote can be recognised.
struct Calvert {
    mt_matrix_t in{}, map{};
    Calvert(int16_t n, Window w)
    {
        mt_init_intens(&in);
        mt_init_map32(&map);
        EXPECT_EQ(mt_resize_intens(&in, &w, n, 0), 0);
        EXPECT_EQ(mt_resize_map32(&map, &w, 0), 0);
        const int32_t px = w.width * w.height;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < px; ++i)
                frame(k)[i] = static_cast<uint16_t>(std::lround(2000 + 1500 * std::cos(0.3 * i + k * M_PI / 2)));
        std::fill_n(static_cast<int32_t *>(map.matrix), px, 777);
    }
    ~Calvert()
    {
        mt_free_intens(&in);
        mt_free_map32(&map);
    }
    // Frames lie one behind another, each width * height samples long, and the returned pointer is
    // indexed by pixel within the frame.
    uint16_t *frame(int k) { return static_cast<uint16_t *>(in.matrix) + k * in.window.width * in.window.height; }
    int32_t at(int i) const { return static_cast<const int32_t *>(map.matrix)[i]; }
};

TEST(StepMap, SaturationMarksFramesOnlyForShortSets)
{
    Calvert five(5, {0, 0, 6, 2});
    five.frame(2)[3] = 65535;
    ASSERT_EQ(ph_calvert_map(&five.in, 10, &five.map), 0);
    EXPECT_EQ(five.at(3), PH_INVALID);
    // With five frames the routine also writes to its input: the pixel saturated in frame 2 now
    // reads 65535 in every frame.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(five.frame(k)[3], 65535);
    EXPECT_NEAR(five.at(0), 0, 20);

    // A longer set gets the same invalid map pixel, but frame 0 must keep its sample, so the value
    // is saved before the call.
    Calvert ten(10, {0, 0, 6, 2});
    const uint16_t before = ten.frame(0)[3];
    ten.frame(2)[3] = 65535;
    ASSERT_EQ(ph_calvert_map(&ten.in, 10, &ten.map), 0);
    EXPECT_EQ(ten.at(3), PH_INVALID);
    EXPECT_EQ(ten.frame(0)[3], before);
}

TEST(StepMap, WideDataIsNeitherRejectedNorOverwritten)
{
    Calvert five(5, {0, 0, 2, 1});
    // No sample is 65535, yet 0xFF00 and 0x00FF together set all 16 bits, so a saturation test on
    // the combined bits alone would wrongly fire.
    const uint16_t wide[5] = {0xFF00, 0x00FF, 0x8001, 0x7FFE, 0x1234};
    for (int k = 0; k < 5; ++k)
        five.frame(k)[0] = wide[k];
    ASSERT_EQ(ph_calvert_map(&five.in, 10, &five.map), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(five.frame(k)[0], wide[k]);
    EXPECT_NE(five.at(0), 777);
}

TEST(StepMap, RefusalsAndTooFewFrames)
{
    Calvert three(3, {0, 0, 4, 2});
    scratch::CapturePrint print;
    // Too few frames is not an error code: the call returns 0, prints a message and leaves the map
    // as it was.
    EXPECT_EQ(ph_calvert_map(&three.in, 10, &three.map), 0);
    EXPECT_EQ(print.text(), "Calvert cannot do 3 buckets\n");
    EXPECT_EQ(three.at(0), 777);

    Calvert five(5, {0, 0, 4, 2});
    mt_matrix_t other;
    mt_init_map32(&other);
    // The size equals that of the input and only the x origin differs, so the position of the
    // window must be compared too.
    const Window w = {1, 0, 4, 2};
    ASSERT_EQ(mt_resize_map32(&other, &w, 0), 0);
    EXPECT_EQ(ph_calvert_map(&five.in, 10, &other), ERR_WINDOWS_MISMATCHED);
    mt_free_map32(&other);
}

}  // namespace
