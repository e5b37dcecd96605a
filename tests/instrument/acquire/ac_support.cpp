// Acquisition support on containers made by the test: saturation outside the window and outside a
// mask, mask bits, duplicate regions between frames, and the acquisition calculations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/mat_convert.h"
#include "core/matrix.h"
#include "instrument/acquire/ac_support.h"
#include "support/frame_bufs.h"
#include "support/scratch.h"

namespace {

using testframes::Fb;
using testframes::Mask;

// The helper starts its pixels at zero, so 32 zeros in the stored 8 x 4 area mean that no pixel
// was saturated.
TEST(FillOutside, AWindowEqualToTheStoredAreaChangesNothing)
{
    Fb f(Window{0, 0, 8, 4}, 2, 1, 8);
    EXPECT_EQ(ac_fill_outside_window(&f.fb, &f.fb.stored, 0), 0);
    EXPECT_EQ(f.count(0, 0), 32);
}

TEST(FillOutside, ABorderOfOnePixelIsSaturatedInEveryFrame)
{
    for (int size : {1, 2}) {
        Fb f(Window{4, 4, 8, 6}, 3, size, 12);
        // Covers x 5 to 10 and y 5 to 8 in absolute coordinates, so (4, 5) lies just left of it
        // and (10, 9) just below it; 64 - 24 leaves 40 saturated pixels per frame.
        Window inner{5, 5, 6, 4};
        EXPECT_EQ(ac_fill_outside_window(&f.fb, &inner, 0), 0);
        // One-byte samples saturate at 255 although the buffer is declared with 12 bits; two-byte
        // samples take their full scale from the bit depth, 2^12 - 1.
        uint32_t full = size == 1 ? 255 : 4095;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.count(k, full), 64 - 24) << "stored 8 x 8 around 6 x 4, size " << size;
            EXPECT_EQ(f.at(k, 5, 5), 0u);
            EXPECT_EQ(f.at(k, 4, 5), full);
            EXPECT_EQ(f.at(k, 10, 9), full);
        }
        // Two frames of three: the third keeps its values.
        Fb g(Window{0, 0, 8, 4}, 3, size, 12);
        Window part{1, 1, 6, 2};
        // The last argument is a count of frames from the first, and 0 means all of them. Each
        // treated frame has 32 - 12 = 20 pixels outside the part.
        EXPECT_EQ(ac_fill_outside_window(&g.fb, &part, 2), 0);
        EXPECT_EQ(g.count(1, full), 20);
        EXPECT_EQ(g.count(2, full), 0);
    }
}

TEST(FillOutside, RefusedArguments)
{
    Fb f(Window{0, 0, 8, 4}, 2, 2, 12);
    // Starts inside the stored area but reaches column 9, past the last stored column 7; a partial
    // overlap is refused, not clipped.
    Window outside{6, 0, 4, 4};
    EXPECT_EQ(ac_fill_outside_window(&f.fb, &outside, 0), ERR_IMPROPER_WINDOW);
    Window inner{1, 1, 2, 2};
    EXPECT_EQ(ac_fill_outside_window(&f.fb, &inner, 3), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(ac_fill_outside_window(&f.fb, &inner, -1), ERR_PARAM_OUT_OF_RANGE);
    // Two-byte frames need their bit depth to find the saturation value, so a depth of 0 is an
    // error.
    f.fb.elem_res = 0;
    EXPECT_EQ(ac_fill_outside_window(&f.fb, &inner, 0), ERR_BAD_PARAM);
    EXPECT_EQ(f.count(0, 0), 32) << "nothing written";
}

TEST(FillOutside, IntensityFramesAndPhaseMaps)
{
    mt_matrix_t in{};
    // Each frame holds 4 x 3 = 12 values, so the second frame begins at v[12]. Index 5 is row 1,
    // column 1, which is (3, 3) from the corner (2, 2).
    Window w{2, 2, 4, 3};
    ASSERT_EQ(mt_resize_intens(&in, &w, 2, 0), 0);
    mt_fill_intens(&in, 7);
    Window inner{3, 3, 2, 1};
    EXPECT_EQ(ac_fill_intens_outside_window(&in, &inner, 0), 0);
    auto *v = static_cast<uint16_t *>(in.matrix);
    EXPECT_EQ(v[0], 65535);
    EXPECT_EQ(v[5], 7);   // (3, 3)
    EXPECT_EQ(v[12 + 6], 7);
    EXPECT_EQ(v[12 + 7], 65535);
    Window wide{0, 0, 10, 10};
    EXPECT_EQ(ac_fill_intens_outside_window(&in, &wide, 0), ERR_IMPROPER_WINDOW);
    mt_free_intens(&in);

    mt_matrix_t map{};
    ASSERT_EQ(mt_resize_map32(&map, &w, 0), 0);
    std::memset(map.matrix, 0, 12 * sizeof(int32_t));
    // Phase maps have no saturation value: pixels outside the window become no-data and the ones
    // inside keep their phase.
    EXPECT_EQ(ac_mask_outside_window(&map, &inner), 0);
    auto *m = static_cast<int32_t *>(map.matrix);
    EXPECT_EQ(m[0], MT_MAP32_NODATA);
    EXPECT_EQ(m[5], 0);
    EXPECT_EQ(m[6], 0);
    EXPECT_EQ(m[7], MT_MAP32_NODATA);
    mt_free_map32(&map);
}

TEST(MaskApplication, UnselectedPixelsAreSaturated)
{
    // The second argument names the bit that selects a pixel. A value of 0x03 still selects
    // because it contains 0x02, while 0x01 does not.
    Mask mask(Window{0, 0, 6, 4}, 0x02);
    mask.at(1, 1) = 0x02;
    mask.at(2, 1) = 0x03;
    mask.at(3, 1) = 0x01;  // other bits do not select
    for (int size : {1, 2}) {
        // Two rows are asked for but four are stored, and the mask is applied to the stored rows
        // too, hence 16 pixels in the count.
        Fb f(Window{0, 0, 4, 2}, 2, size, 10);
        EXPECT_EQ(ac_apply_mask_fb(&mask.m, &f.fb, 0), 0);
        uint32_t full = size == 1 ? 255 : 1023;
        EXPECT_EQ(f.at(1, 1, 1), 0u);
        EXPECT_EQ(f.at(1, 2, 1), 0u);
        EXPECT_EQ(f.at(1, 3, 1), full);
        EXPECT_EQ(f.count(0, full), 16 - 2) << "the stored 4 x 4 but the two selected pixels";
    }
    mt_matrix_t in{};
    // The mask and the frame are matched by absolute position: this window starts at (1, 1), so
    // v[0], v[1] and v[2] meet the mask pixels set at x 1, 2 and 3 of row 1.
    Window w{1, 1, 3, 3};
    ASSERT_EQ(mt_resize_intens(&in, &w, 1, 0), 0);
    mt_fill_intens(&in, 9);
    EXPECT_EQ(ac_apply_mask_intens(&mask.m, &in, 0), 0);
    auto *v = static_cast<uint16_t *>(in.matrix);
    EXPECT_EQ(v[0], 9);
    EXPECT_EQ(v[1], 9);
    EXPECT_EQ(v[2], 65535);
    EXPECT_EQ(v[8], 65535);
    mt_free_intens(&in);

    // Shares no pixel with the mask, which is reported as an error instead of saturating the whole
    // frame.
    Fb far(Window{40, 40, 4, 4}, 1, 1, 8);
    EXPECT_EQ(ac_apply_mask_fb(&mask.m, &far.fb, 0), ERR_WINDOWS_DISJOINT);
    Fb bad(Window{0, 0, 4, 4}, 1, 2, 8);
    bad.fb.elem_res = 0;
    EXPECT_EQ(ac_apply_mask_fb(&mask.m, &bad.fb, 0), ERR_BAD_PARAM);
}

TEST(MaskBits, SetInsideAWindowOnly)
{
    // Only the bits 0x0C belong to this mask; the writes below must leave the others as they are.
    Mask mask(Window{0, 0, 5, 3}, 0x0C);
    mt_fill_mask8(&mask.m, 0x05);
    Window w{1, 1, 2, 1};
    // Inside the window 0x05 keeps 0x01 and gains 0x0C, giving 0x0D; the pixel at (0, 1) is
    // outside and stays 0x05.
    EXPECT_EQ(mt_set_mask_bits(&mask.m, &w, 0xFF), 0);
    EXPECT_EQ(mask.at(1, 1), 0x0D);
    EXPECT_EQ(mask.at(0, 1), 0x05);
    // A null window means the whole mask. Clearing 0x0C turns both 0x0D and 0x05 into 0x01.
    EXPECT_EQ(mt_set_mask_bits(&mask.m, nullptr, 0x00), 0);
    EXPECT_EQ(mask.at(1, 1), 0x01);
    EXPECT_EQ(mask.at(4, 2), 0x01);
    Window outside{4, 2, 3, 3};
    EXPECT_EQ(mt_set_mask_bits(&mask.m, &outside, 0), ERR_IMPROPER_WINDOW);
}

TEST(DuplicateRegions, TwoIdenticalFramesAreOneRegion)
{
    // Must exist before the call, since the duplicates are reported only as printed text; the
    // return value is 0 with or without them.
    scratch::CapturePrint print;
    Fb f(Window{0, 0, 640, 480}, 2, 1, 8);
    EXPECT_EQ(ac_find_duplicate_regions(&f.fb), 0);
    EXPECT_EQ(print.text(), "Duplicate region in frame   1 containing 307200 pixels\n1 frames contain duplicate regions\n");
}

TEST(DuplicateRegions, PatchesBelowFiftyPixelsAreNotReported)
{
    scratch::CapturePrint print;
    // Each frame gets a level of its own, so the only pixels equal to the frame before are the
    // patches written below.
    Fb f(Window{0, 0, 40, 20}, 3, 2, 12);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            f.set(0, x, y, 100);
            f.set(1, x, y, 200);
            f.set(2, x, y, 300);
        }
    // 49 pixels is one short of the reported size and 50 just reaches it, which pins the limit
    // from both sides.
    for (int i = 0; i < 49; ++i)  // 7 x 7 unchanged in frame 1
        f.set(1, i % 7, i / 7, 100);
    // Frame 1 holds 200 here because this patch lies clear of the 7 x 7 one, so frame 2 repeats
    // its predecessor.
    for (int i = 0; i < 50; ++i)  // 10 x 5 unchanged in frame 2
        f.set(2, 20 + i % 10, 10 + i / 10, 200);
    EXPECT_EQ(ac_find_duplicate_regions(&f.fb), 0);
    EXPECT_EQ(print.text(), "Duplicate region in frame   2 containing     50 pixels\n1 frames contain duplicate regions\n");
}

TEST(DuplicateRegions, RefusedBuffers)
{
    mt_frame_buf_t empty{};
    EXPECT_EQ(ac_find_duplicate_regions(&empty), ERR_INVALID_PARAM);
    Fb odd(Window{0, 0, 6, 4}, 2, 1, 8);  // stored widened to 8 columns
    EXPECT_EQ(ac_find_duplicate_regions(&odd.fb), ERR_IMPROPER_WINDOW);
    scratch::CapturePrint print;
    // A single frame has no predecessor to compare with, so the call succeeds and prints nothing.
    Fb one(Window{0, 0, 8, 4}, 1, 1, 8);
    EXPECT_EQ(ac_find_duplicate_regions(&one.fb), 0);
    EXPECT_EQ(print.text(), "");
}

TEST(AcCalc, OddRowsGetTheirPhaseOffset)
{
    mt_matrix_t map{};
    // Starting at row 3 separates the absolute row number from the index in the map: rows 3 and 5
    // are shifted, at indices 0 and 2.
    Window w{0, 3, 2, 3};  // rows 3, 4, 5
    ASSERT_EQ(mt_resize_map32(&map, &w, 0), 0);
    auto *v = static_cast<int32_t *>(map.matrix);
    for (int i = 0; i < 6; ++i)
        v[i] = 10;
    v[1] = MT_MAP32_NODATA;
    // 32768 x 0.5 / (2 x 4) = 2048
    EXPECT_EQ(ac_phase_offset_odd_rows(&map, 1, 3, 0.5), 2);
    EXPECT_EQ(v[0], 2058);
    EXPECT_EQ(v[1], MT_MAP32_NODATA);
    EXPECT_EQ(v[2], 10);
    EXPECT_EQ(v[4], 2058);
    // 4096 x 0.3 / 4 = 307.2 -> 307; halves away from zero: 4096 x -0.375 / 4 = -384
    EXPECT_EQ(ac_phase_offset_odd_rows(&map, 0, 1, -0.375), 2);
    // The second offset adds to the first, as the map is changed in place: 10 + 2048 - 384 = 1674.
    EXPECT_EQ(v[0], 2058 - 384);
    mt_free_map32(&map);

    EXPECT_FLOAT_EQ(ac_phase_scale(2, 3, 2.0f, 4.0f, 1.5f, 2.0f, 0.5f), 131072.0f * 3 * 0.5f * 1.5f);
    EXPECT_FLOAT_EQ(ac_phase_scale(7, 1, 1, 1, 1, 1, 1), 4096.0f);
}

TEST(AcCalc, ScanTiming)
{
    sysInfo si{};
    si.cameraRate = 60.0;
    si.grabSkip = 1;        // 30 frames a second
    si.zAxisBacklash = 10.0;
    // Both input and output: the call replaces 85 with the adjusted length 100, so it is set again
    // before each later call.
    double length = 85.0;
    double position = 0, speed = 0, duration = 0, start = 0;
    int32_t frames = 0, settle = 0;
    // k = 1e6 x 0.01 x 0.0254 / 2 = 127; v = 30 x 127 / 25400 = 0.15
    EXPECT_EQ(ac_scan_timing(&si, &length, 0.01, 0.0254, 2, 1, &position, &frames, &speed, &settle, &duration, &start), 0);
    EXPECT_DOUBLE_EQ(length, 100.0);
    // Half the adjusted length plus the backlash, 50 + 10. The duration's 160 is this position
    // plus the length of 100.
    EXPECT_DOUBLE_EQ(position, 60.0);
    EXPECT_EQ(frames, 1);
    EXPECT_DOUBLE_EQ(speed, 0.15);
    EXPECT_EQ(settle, 30);
    EXPECT_NEAR(duration, 160.0 / 25400.0 / 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(start, -50.0);

    length = 85.0;
    // Outputs that are not wanted may be null. With a divisor of 1 instead of 2, k is 254 and the
    // speed 0.3.
    EXPECT_EQ(ac_scan_timing(&si, &length, 0.01, 0.0254, 1, 0, &position, nullptr, nullptr, &settle, nullptr, &start), 0);
    EXPECT_DOUBLE_EQ(position, 17.5);
    EXPECT_DOUBLE_EQ(start, 7.5);
    // 10 / 25400 / 0.3 s is about 1.3 ms, cut to 1 by the cast; 0.5 / 0.15 is the same as 1 / 0.3.
    EXPECT_EQ(settle, static_cast<int32_t>(1000 * 0.5 * 10.0 / 25400.0 / 0.15));

    si.cameraRate = 0.0;
    length = 85.0;
    EXPECT_EQ(ac_scan_timing(&si, &length, 0.01, 0.0254, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERR_PARAM_OUT_OF_RANGE);
    // The refusal comes before the length is adjusted, so the caller's value survives.
    EXPECT_DOUBLE_EQ(length, 85.0);
}

}  // namespace
