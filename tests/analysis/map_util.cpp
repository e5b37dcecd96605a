// Tests of the data-map utilities: frame copies, subtraction, value range, fills and window copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/map_util.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// Runs the map utilities on tiny windows whose results can be worked out by hand, checking both
// the returned code and the pixels left behind. Pixels equal to the constant below are invalid,
// and the operations must carry them through or skip them instead of computing with them. Windows
// have an origin as well as a size, so some calls demand identical windows while others work on an
// overlap or a sub-window. UtilMap owns the 32-bit maps; intensity, frame-buffer and 16-bit
// storage is freed explicitly by the tests.
constexpr int32_t kMapBad = 0x7FFFFFF8;

struct UtilMap {
    mt_matrix_t m{};
    // Values are given row by row; missing ones become 0 and surplus ones are dropped.
    explicit UtilMap(Window w, std::vector<int32_t> v = {})
    {
        mt_init_map32(&m);
        EXPECT_EQ(mt_resize_map32(&m, &w, 0), 0);
        // Sizing the vector to width * height keeps the copy below within both buffers.
        v.resize(static_cast<size_t>(w.width) * w.height, 0);
        std::memcpy(m.matrix, v.data(), v.size() * 4);
    }
    ~UtilMap() { mt_free_map32(&m); }
    int32_t operator[](int i) const { return static_cast<const int32_t *>(m.matrix)[i]; }
};

TEST(MapUtil, IntensityFrameCopy)
{
    mt_matrix_t in;
    mt_init_intens(&in);
    const Window w = {1, 1, 3, 1};
    ASSERT_EQ(mt_resize_intens(&in, &w, 2, 0), 0);
    const uint16_t v[6] = {1, 2, 3, 65535, 65534, 0};
    std::memcpy(in.matrix, v, sizeof v);
    UtilMap map(w);
    // Frame 1 starts at v[3]. With 1 as the third argument, 65535 becomes invalid while 65534
    // remains a measurement.
    ASSERT_EQ(mt_copy_intens_frame_to_map(&in, 1, 1, &map.m), 0);
    EXPECT_EQ(map[0], kMapBad);
    EXPECT_EQ(map[1], 65534);
    EXPECT_EQ(map[2], 0);
    EXPECT_EQ(mt_copy_intens_frame_to_map(&in, 2, 0, &map.m), ERR_PARAM_OUT_OF_RANGE);
    // The size is the same but the origin is at x = 0 instead of 1, which is enough for a
    // mismatch.
    UtilMap other({0, 1, 3, 1});
    EXPECT_EQ(mt_copy_intens_frame_to_map(&in, 0, 0, &other.m), ERR_WINDOWS_MISMATCHED);
    mt_free_intens(&in);
}

TEST(MapUtil, FrameBufferCopyKeepsOrMarksFullScale)
{
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    const Window w = {0, 0, 3, 2};
    ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 2, 1, 8), 0);
    uint8_t *f1 = mt_fb_frame(&fb, 1);
    const uint8_t row0[3] = {255, 254, 0}, row1[3] = {7, 8, 9};
    std::memcpy(f1, row0, 3);
    // Rows in the buffer are stored.width bytes apart, which need not equal the window width of 3.
    std::memcpy(f1 + fb.stored.width, row1, 3);
    UtilMap map(w);
    ASSERT_EQ(mt_copy_fb_frame_to_map(&fb, 1, 0, &map.m), 0);
    EXPECT_EQ(map[0], kMapBad);
    EXPECT_EQ(map[1], 254);
    EXPECT_EQ(map[4], 8);
    // Here the flag 1 keeps 255 as a value and 0 marks it, the reverse of how 1 acts in the
    // intensity copy.
    ASSERT_EQ(mt_copy_fb_frame_to_map(&fb, 1, 1, &map.m), 0);
    EXPECT_EQ(map[0], 255);
    EXPECT_EQ(mt_copy_fb_frame_to_map(&fb, -1, 0, &map.m), ERR_BAD_PARAM);
    EXPECT_EQ(mt_copy_fb_frame_to_map(&fb, 2, 0, &map.m), ERR_BAD_PARAM);
    mt_free_fb(&fb);
}

TEST(MapUtil, SubtractOverTheOverlap)
{
    UtilMap a({0, 0, 4, 2}, {10, 20, 30, 40, 50, 60, 70, 80});
    UtilMap b({-2, 0, 4, 2}, {0, 0, 1, kMapBad, 0, 0, 5, -70000000});
    EXPECT_EQ(mt_subtract_maps(&a.m, &b.m, MT_SUBTRACT_LOW, MT_SUBTRACT_HIGH), ERR_SUBTRACT_OVERFLOW);
    // The windows share only x = 0 and 1, which are columns 2 and 3 of b. So a[0] is 10 - 1 = 9
    // and a[4] is 50 - 5 = 45; a[1] meets an invalid pixel, and columns 2 and 3 have no partner.
    // 60 + 70000000 is reported as overflow but still stored.
    const int32_t want[8] = {9, kMapBad, kMapBad, kMapBad, 45, 70000060, kMapBad, kMapBad};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a[i], want[i]) << i;
    UtilMap far({10, 10, 2, 2});
    EXPECT_EQ(mt_subtract_maps(&a.m, &far.m, MT_SUBTRACT_LOW, MT_SUBTRACT_HIGH), ERR_WINDOWS_DISJOINT);
    // Disjoint windows are refused before a is touched, so the earlier result survives.
    EXPECT_EQ(a[0], 9);
}

TEST(MapUtil, SubtractReportsAWrappedDifference)
{
    // Both operands lie below the invalid mark. Their true difference 0xFFFFFFE0 wraps to -32, so
    // a range check on the wrapped value alone would miss the overflow.
    UtilMap a({0, 0, 1, 1}, {0x7FFFFFF0});
    UtilMap b({0, 0, 1, 1}, {-0x7FFFFFF0});
    EXPECT_EQ(mt_subtract_maps(&a.m, &b.m, MT_SUBTRACT_LOW, MT_SUBTRACT_HIGH), ERR_SUBTRACT_OVERFLOW);
    EXPECT_EQ(a[0], -32);  // the 32-bit difference is kept
}

// Counts of one phase period in another: exact multiples to a longer period, halves rounded away
// from zero to a shorter one, invalid pixels (0x7FFFFFF8 and above) invalid, and a count that would
// reach the invalid mark or pass the 32-bit range refused.
TEST(MapUtil, RescaleToAnotherPhasePeriod)
{
    const Window w = {2, 3, 6, 1};
    UtilMap src(w, {12, -12, 11, -4, kMapBad, 0x7FFFFFFF});
    UtilMap dst(w);
    ASSERT_EQ(mt_rescale_map32(&src.m, &dst.m, 32768, 4096), 0);
    // The divisor is 8: 12 gives 1.5 and becomes 2, 11 gives 1.375 and becomes 1, -4 gives -0.5
    // and becomes -1. The last input, 0x7FFFFFFF, comes out as the standard mark.
    const int32_t down[6] = {2, -2, 1, -1, kMapBad, kMapBad};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst[i], down[i]) << i;
    ASSERT_EQ(mt_rescale_map32(&src.m, &dst.m, 4096, 131072), 0);
    const int32_t up[6] = {384, -384, 352, -128, kMapBad, kMapBad};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst[i], up[i]) << i;
    ASSERT_EQ(mt_rescale_map32(&src.m, &dst.m, 4096, 4096), 0);
    EXPECT_EQ(dst[2], 11);

    // The factor is 32. These are the outermost counts that fit: the first lands on 0x7FFFFFE0,
    // below the mark, and the second exactly on -2^31.
    UtilMap edge({0, 0, 2, 1}, {0x03FFFFFF, -0x04000000});
    UtilMap edge_out({0, 0, 2, 1});
    ASSERT_EQ(mt_rescale_map32(&edge.m, &edge_out.m, 4096, 131072), 0);
    EXPECT_EQ(edge_out[0], 0x7FFFFFE0);
    EXPECT_EQ(edge_out[1], INT32_MIN);
    // One count further out on either side: 0x04000000 * 32 is 2^31, and -0x04000001 * 32 is -2^31
    // - 32.
    UtilMap high({0, 0, 1, 1}, {0x04000000}), low({0, 0, 1, 1}, {-0x04000001}), marked({0, 0, 1, 1}, {0x0FFFFFFF});
    UtilMap one({0, 0, 1, 1});
    EXPECT_EQ(mt_rescale_map32(&high.m, &one.m, 4096, 131072), ERR_MULTIPLY_OVERFLOW);
    EXPECT_EQ(mt_rescale_map32(&low.m, &one.m, 4096, 131072), ERR_MULTIPLY_OVERFLOW);
    EXPECT_EQ(mt_rescale_map32(&marked.m, &one.m, 4096, 32768), ERR_MULTIPLY_OVERFLOW) << "8 x 0x0FFFFFFF is the mark";

    EXPECT_EQ(mt_rescale_map32(&src.m, &one.m, 4096, 32768), ERR_WINDOWS_MISMATCHED);
    // 6144 / 4096 is 1.5; the periods must be whole multiples of one another, and zero is refused
    // too.
    EXPECT_EQ(mt_rescale_map32(&src.m, &dst.m, 4096, 6144), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mt_rescale_map32(&src.m, &dst.m, 0, 4096), ERR_PARAM_OUT_OF_RANGE);
}

TEST(MapUtil, MinMaxAndFills)
{
    UtilMap m({0, 0, 3, 1}, {kMapBad, -5, 9});
    int32_t lo, hi;
    ASSERT_EQ(mt_map_min_max(&m.m, &lo, &hi), 0);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 9);
    mt_fill_map32(&m.m, kMapBad);
    EXPECT_EQ(mt_map_min_max(&m.m, &lo, &hi), ERR_ALL_BAD_DATA);
    // With no valid pixel the outputs keep the starting values of the search, an empty range with
    // lo above hi.
    EXPECT_EQ(lo, 0x7FFFFFFF);
    EXPECT_EQ(hi, INT32_MIN);

    mt_matrix_t img;
    mt_init_map16(&img);
    const Window w = {2, 2, 4, 3};
    ASSERT_EQ(mt_resize_map16(&img, &w, 0), 0);
    mt_fill_map16(&img, 1);
    // In image coordinates this starts one column and one row inside the map, so it covers indices
    // 5, 6, 9 and 10 of the 4-wide rows.
    const Window inner = {3, 3, 2, 2};
    ASSERT_EQ(mt_fill_window16(&img, &inner, 9), 0);
    const auto *p = static_cast<const uint16_t *>(img.matrix);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[5], 9);
    EXPECT_EQ(p[10], 9);
    EXPECT_EQ(p[11], 1);
    // Columns 4 to 6 run past the map's last column, 5; such a window is refused, not clipped.
    const Window out = {4, 3, 3, 1};
    EXPECT_EQ(mt_fill_window16(&img, &out, 9), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(mt_fill_window16(&img, nullptr, 9), ERR_BAD_PARAM);
    mt_free_map16(&img);
}

TEST(MapUtil, Copies)
{
    UtilMap src({0, 0, 3, 2}, {1, 2, 3, 4, 5, 6});
    UtilMap dst({0, 0, 3, 2});
    ASSERT_EQ(mt_copy_map32(&src.m, &dst.m), 0);
    EXPECT_EQ(dst[5], 6);
    UtilMap small({5, 5, 2, 1});
    EXPECT_EQ(mt_copy_map32(&src.m, &small.m), ERR_WINDOWS_MISMATCHED);
    // The origins may differ but the sizes may not: two source rows do not fit one destination
    // row.
    const Window sw = {1, 0, 2, 2}, dw = {5, 5, 2, 1};
    EXPECT_EQ(mt_copy_window32(&src.m, &sw, &small.m, &dw), ERR_IMPROPER_WINDOW);
    // Row 1, columns 1 and 2 are indices 4 and 5 of the source, holding 5 and 6.
    const Window sw1 = {1, 1, 2, 1};
    ASSERT_EQ(mt_copy_window32(&src.m, &sw1, &small.m, &dw), 0);
    EXPECT_EQ(small[0], 5);
    EXPECT_EQ(small[1], 6);
}

}  // namespace
