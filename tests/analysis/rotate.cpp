// Tests of quarter turns, rotation by any angle, mirroring and re-centring.
#include "analysis/resample.h"
#include "analysis/rotate.h"
#include "analysis/rotate_mirror.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace {

// Checks the rotation, mirroring and re-centring routines against values that encode their own
// position, so a misplaced pixel shows where it came from. RotMap owns a map and offers access by
// array index or by frame coordinates, the latter counting from the window origin. Most of these
// routines change the map in place and may move its window, so later checks in a test build on the
// state the earlier calls left. The quarter turns instead write to a separate destination, which
// may start empty.
constexpr int32_t kInvalid = 0x7FFFFFF8;

// Frees its matrix on destruction, so it must not be copied: two owners would free the same
// memory.
struct RotMap {
    mt_matrix_t m;
    RotMap() { mt_init_map32(&m); }
    // Delegates so that the struct is initialised before the window is set and the matrix
    // allocated.
    RotMap(int16_t x, int16_t y, int16_t w, int16_t h) : RotMap()
    {
        m.window = Window{x, y, w, h};
        EXPECT_EQ(mt_alloc_map32(&m), NO_ERROR);
    }
    ~RotMap() { mt_free_map32(&m); }
    int32_t *data() { return static_cast<int32_t *>(m.matrix); }
    int32_t &at(int c, int r) { return data()[r * m.window.width + c]; }
    // Value at frame coordinates.
    int32_t &frame(int x, int y) { return at(x - m.window.x, y - m.window.y); }
    // f receives frame coordinates, not array indices: in a window at (5, 6) the first call is
    // f(5, 6).
    void fill(const std::function<int32_t(int, int)> &f)
    {
        for (int r = 0; r < m.window.height; ++r)
            for (int c = 0; c < m.window.width; ++c)
                at(c, r) = f(m.window.x + c, m.window.y + r);
    }
};

TEST(Rotate90, ThreeByTwoBothWays)
{
    RotMap src(10, 20, 3, 2);
    const int32_t v[6] = {1, 2, 3, 4, 5, 6};  // rows {1 2 3} {4 5 6}
    std::memcpy(src.data(), v, sizeof v);
    RotMap plus, minus;
    ASSERT_EQ(mt_rotate90_32(&src.m, nullptr, &plus.m, 90), NO_ERROR);
    // The window is transposed as well: origin (10, 20) and size 3 x 2 become (20, 10) and 2 x 3.
    EXPECT_EQ(plus.m.window.x, 20);
    EXPECT_EQ(plus.m.window.y, 10);
    EXPECT_EQ(plus.m.window.width, 2);
    EXPECT_EQ(plus.m.window.height, 3);
    const int32_t want_plus[6] = {3, 6, 2, 5, 1, 4};  // first row: the last column, top to bottom
    EXPECT_EQ(0, std::memcmp(plus.data(), want_plus, sizeof want_plus));
    ASSERT_EQ(mt_rotate90_32(&src.m, nullptr, &minus.m, -90), NO_ERROR);
    const int32_t want_minus[6] = {4, 1, 5, 2, 6, 3};  // first row: the first column, bottom to top
    EXPECT_EQ(0, std::memcmp(minus.data(), want_minus, sizeof want_minus));
}

TEST(Rotate90, Refusals)
{
    RotMap src(0, 0, 4, 4), dst;
    EXPECT_EQ(mt_rotate90_32(&src.m, nullptr, &dst.m, 45), ERR_PARAM_OUT_OF_RANGE);
    // A turn cannot be done in place, so source and destination have to differ.
    EXPECT_EQ(mt_rotate90_32(&src.m, nullptr, &src.m, 90), ERR_INVALID_PARAM);
    EXPECT_EQ(mt_rotate90_32(nullptr, nullptr, &dst.m, 90), ERR_INVALID_PARAM);
    // Columns and rows 2..5 reach past the 4 x 4 map, whose last index is 3.
    const Window outside{2, 2, 4, 4};
    EXPECT_EQ(mt_rotate90_32(&src.m, &outside, &dst.m, 90), ERR_INVALID_PARAM);

    mt_matrix_t in;
    mt_init_intens(&in);
    ASSERT_EQ(mt_resize_intens(&in, &src.m.window, 2, 0), NO_ERROR);
    mt_matrix_t wrong;
    mt_init_intens(&wrong);
    // A destination that already has a matrix has to suit the result. Two 4 x 4 frames do not fit
    // one of 5 x 3, and the call refuses instead of reallocating.
    const Window w53{0, 0, 5, 3};
    ASSERT_EQ(mt_resize_intens(&wrong, &w53, 1, 0), NO_ERROR);
    EXPECT_EQ(mt_rotate90_16(&in, nullptr, &wrong, 90), ERR_INVALID_PARAM);
    EXPECT_EQ(mt_rotate90_16(&in, &outside, &wrong, 90), ERR_INVALID_PARAM);
    mt_free_intens(&in);
    mt_free_intens(&wrong);
}

TEST(Rotate90, IntensityFramesTurnAndTurnBack)
{
    mt_matrix_t a, b, c;
    mt_init_intens(&a);
    mt_init_intens(&b);
    mt_init_intens(&c);
    // Unequal sides make a mix-up of width and height visible; one frame has 7 * 5 = 35 pixels.
    const Window w{3, 4, 7, 5};
    ASSERT_EQ(mt_resize_intens(&a, &w, 3, 0), NO_ERROR);
    auto *p = static_cast<uint16_t *>(a.matrix);
    // The largest value is 104 * 7 + 1 = 729, so all are distinct and none wraps.
    for (int i = 0; i < 3 * 35; ++i)
        p[i] = static_cast<uint16_t>(i * 7 + 1);
    ASSERT_EQ(mt_rotate90_16(&a, nullptr, &b, 90), NO_ERROR);
    EXPECT_EQ(b.n_frames, 3);
    EXPECT_EQ(b.window.width, 5);
    EXPECT_EQ(b.window.height, 7);
    // Frame 2, source row 1, column 6 -> destination row W-1-6 = 0, column 1.
    EXPECT_EQ(static_cast<uint16_t *>(b.matrix)[2 * 35 + 0 * 5 + 1], p[2 * 35 + 1 * 7 + 6]);
    ASSERT_EQ(mt_rotate90_16(&b, nullptr, &c, -90), NO_ERROR);
    EXPECT_EQ(0, std::memcmp(c.matrix, a.matrix, 3 * 35 * sizeof(uint16_t)));
    mt_free_intens(&a);
    mt_free_intens(&b);
    mt_free_intens(&c);
}

TEST(Rotate90, FrameBufferSixteenBit)
{
    mt_frame_buf_t a, b, c;
    mt_init_fb(&a);
    mt_init_fb(&b);
    mt_init_fb(&c);
    const Window w{0, 0, 6, 3};  // stored 8 wide: rows padded
    ASSERT_EQ(mt_alloc_frame_buf(&a, &w, 2, 2, 12), NO_ERROR);
    for (int f = 0; f < 2; ++f)
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 6; ++col) {
                // Frame, row and column can be read off the value, and the largest, 1025, fits the
                // 12 bits declared.
                const uint16_t v = static_cast<uint16_t>(1000 * f + 10 * r + col);
                std::memcpy(mt_fb_frame(&a, f) + (r * a.stored.width + col) * 2, &v, 2);
            }
    ASSERT_EQ(mt_rotate90_fb(&a, nullptr, &b, 90), NO_ERROR);
    EXPECT_EQ(b.elem_size, 2u);
    EXPECT_EQ(b.elem_res, 12u);
    EXPECT_EQ(b.window.width, 3);
    EXPECT_EQ(b.window.height, 6);
    uint16_t got = 0;
    std::memcpy(&got, mt_fb_frame(&b, 1) + (0 * b.stored.width + 2) * 2, 2);  // row W-1-5 = 0, column r = 2
    EXPECT_EQ(got, 1000 + 20 + 5);
    ASSERT_EQ(mt_rotate90_fb(&b, nullptr, &c, -90), NO_ERROR);
    // Rows are compared one by one over 6 * 2 = 12 bytes, because the padding is not image data
    // and the two strides need not agree.
    for (int f = 0; f < 2; ++f)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(0, std::memcmp(mt_fb_frame(&c, f) + r * c.stored.width * 2, mt_fb_frame(&a, f) + r * a.stored.width * 2, 12));
    mt_free_fb(&a);
    mt_free_fb(&b);
    mt_free_fb(&c);
}

TEST(Rotate90, MaskFourTurnsIsIdentity)
{
    mt_matrix_t m[5];
    // All five are initialised up front, since the turns below fill m[1] to m[4] from the empty
    // state.
    for (auto &x : m)
        mt_init_mask8(&x);
    const Window w{1, 2, 5, 3};
    ASSERT_EQ(mt_resize_mask8(&m[0], &w, 0), NO_ERROR);
    // Set apart from the pixels to show that the turns carry it along to the last mask.
    m[0].bits = 4;
    uint8_t *rows[3];
    wn_row_ptrs_mask8(&m[0], nullptr, rows);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            rows[r][c] = static_cast<uint8_t>(r * 5 + c);
    // The size alternates between 5 x 3 and 3 x 5, so after four turns it is 5 x 3 again.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(mt_rotate90_mask8(&m[i], nullptr, &m[i + 1], 90), NO_ERROR);
    EXPECT_EQ(m[4].bits, 4);
    uint8_t *back[3];
    wn_row_ptrs_mask8(&m[4], nullptr, back);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(0, std::memcmp(back[r], rows[r], 5));
    // One turn: the first row of the turned mask is the last column, top to bottom.
    uint8_t *one[5];
    wn_row_ptrs_mask8(&m[1], nullptr, one);
    EXPECT_EQ(one[0][0], rows[0][4]);
    EXPECT_EQ(one[0][2], rows[2][4]);
    for (auto &x : m)
        mt_free_mask8(&x);
}

TEST(RotateAny, FullTurnsChangeNothing)
{
    RotMap map(5, 6, 8, 4);
    map.fill([](int x, int y) { return x * 100 + y; });
    for (double angle : {360.0, -720.0, 0.0}) {
        // Set again on each pass because mt_rotate takes the centre by address and can change it.
        double cx = 7.0, cy = 7.0;
        ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, angle, 0), NO_ERROR);
        EXPECT_EQ(map.m.window.x, 5);
        // Array position (3, 2) in a window at (5, 6) is frame position (8, 8).
        EXPECT_EQ(map.at(3, 2), 8 * 100 + 8);
    }
    double cx = 0, cy = 0;
    EXPECT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, 30.0, MT_ROT_QUARTERS_ONLY), ERR_INVALID_PARAM);
    // Without a flag that derives the centre, the caller has to supply one, so null pointers are
    // refused.
    EXPECT_EQ(mt_rotate(&map.m, nullptr, nullptr, nullptr, 30.0, 0), ERR_INVALID_PARAM);
}

TEST(RotateAny, ExactHalfTurnAboutHalfPixelCentre)
{
    RotMap map(0, 0, 30, 40);
    map.fill([](int x, int y) { return x * 1000 + y; });
    // Twice the centre is (21, 41), whole numbers, so each pixel lands exactly on another and
    // nothing is interpolated.
    double cx = 10.5, cy = 20.5;
    ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, -180.0, 0), NO_ERROR);
    EXPECT_EQ(cx, 10.5);
    // (x, y) -> (21 - x, 41 - y): every destination pixel holds its mirror's value.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x) {
            const int sx = 21 - x, sy = 41 - y;
            // Columns 22..29 would need a source left of 0, and rows 0 and 1 a source at 41 and
            // 40, below the last row 39; those become invalid.
            const int32_t want = sx >= 0 && sx < 30 && sy >= 0 && sy < 40 ? sx * 1000 + sy : kInvalid;
            ASSERT_EQ(map.frame(x, y), want) << x << "," << y;
        }
}

TEST(RotateAny, QuarterTurnAboutWindowCentreMatchesIndexRule)
{
    RotMap map(0, 0, 9, 9);
    map.fill([](int x, int y) { return x * 10 + y; });
    // These are outputs here: MT_ROT_CENTER_WINDOW replaces them with the middle of 0..8, which is
    // 4.
    double cx = 0, cy = 0;
    ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, 90.0, MT_ROT_CENTER_WINDOW), NO_ERROR);
    EXPECT_EQ(cx, 4.0);
    EXPECT_EQ(cy, 4.0);
    // +90 takes offset (dx, dy) to (dy, -dx): source (x, y) lands at (4 + y - 4, 4 - (x - 4)).
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(map.frame(y, 8 - x), x * 10 + y);
}

TEST(RotateAny, ValidDataCentreGetsEqualFractions)
{
    RotMap map(0, 0, 10, 10);
    map.fill([](int x, int y) { return x >= 2 && x <= 5 && y >= 3 && y <= 5 ? x * 10 + y : kInvalid; });
    double cx = 0, cy = 0;
    // Valid box 2..5 x 3..5: centre (3.5, 4); x moves half a pixel so both fractions match.
    ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, 180.0, MT_ROT_CENTER_VALID), NO_ERROR);
    EXPECT_EQ(cx, 4.0);
    EXPECT_EQ(cy, 4.0);
    // The half turn about (4, 4) takes (2, 3), which holds 23, to (6, 5).
    EXPECT_EQ(map.frame(8 - 2, 8 - 3), 23);
    // With no valid pixel there is no box to take a centre from.
    RotMap empty(0, 0, 4, 4);
    empty.fill([](int, int) { return kInvalid; });
    EXPECT_EQ(mt_rotate(&empty.m, nullptr, &cx, &cy, 90.0, MT_ROT_CENTER_VALID), ERR_ALL_BAD_DATA);
}

// A plane is reproduced exactly by the cell sampler, so a rotated plane must
// equal the plane evaluated at the rotated-back position.
TEST(RotateAny, InterpolatedPlaneMatchesFormula)
{
    RotMap map(0, 0, 40, 30);
    auto plane = [](double x, double y) { return 3000.0 * x - 1700.0 * y + 12345.0; };
    // At whole coordinates the plane is a whole number, so the cast loses nothing.
    map.fill([&](int x, int y) { return static_cast<int32_t>(plane(x, y)); });
    double cx = 19.3, cy = 14.1;
    const double a = 23.0;
    ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, a, 0), NO_ERROR);
    const double s = std::sin(a * std::numbers::pi / 180), c = std::cos(a * std::numbers::pi / 180);
    int checked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Turns the destination offset back to its source. At 90 degrees this would give (-dy,
            // dx), the reverse of the (dy, -dx) rule in the quarter turn test above.
            const double u = c * (x - cx) - s * (y - cy) + cx;
            const double v = s * (x - cx) + c * (y - cy) + cy;
            // Sampling needs the whole cell around (u, v). At u = 38.2 columns 38 and 39 exist,
            // but 39.2 would need column 40, so the pixel becomes invalid.
            if (u < 0 || v < 0 || std::ceil(u) >= 40 || std::ceil(v) >= 30) {
                EXPECT_EQ(map.frame(x, y), kInvalid);
                continue;
            }
            // Rounding to an integer costs up to 0.5; the small extra allows for floating-point
            // error.
            EXPECT_NEAR(map.frame(x, y), plane(u, v), 0.5 + 1e-6) << x << "," << y;
            ++checked;
        }
    // Guards against passing by skipping: of the 1200 pixels, more than 700 have to be compared
    // with the plane.
    EXPECT_GT(checked, 700);
}

TEST(RotateAny, RotatedImageRotatedBack)
{
    RotMap map(0, 0, 48, 48), orig(0, 0, 48, 48);
    auto smooth = [](int x, int y) {
        return static_cast<int32_t>(10000 * std::sin(x / 7.0) * std::cos(y / 9.0) + 40 * x * y);
    };
    map.fill(smooth);
    orig.fill(smooth);
    double cx = 23.5, cy = 23.5;
    ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, 17.0, MT_ROT_NO_EXACT), NO_ERROR);
    ASSERT_EQ(mt_rotate(&map.m, nullptr, &cx, &cy, -17.0, MT_ROT_NO_EXACT), NO_ERROR);
    // Corners leave the map during the first turn and cannot come back. This square reaches 9.5 *
    // 1.414, about 13.4, from the centre, well inside the 23.5 to the edge. The tolerance allows
    // for two interpolations of a curved surface.
    for (int y = 14; y < 34; ++y)
        for (int x = 14; x < 34; ++x)
            EXPECT_NEAR(map.frame(x, y), orig.frame(x, y), 400) << x << "," << y;

    RotMap near(0, 0, 48, 48);
    near.fill(smooth);
    // About (23.5, 23.5) a quarter turn takes (x, y) to (y, 47 - x), always a pixel of the map, so
    // turning back has to restore it bit for bit.
    ASSERT_EQ(mt_rotate_nearest(&near.m, nullptr, &cx, &cy, 90.0, MT_ROT_NO_EXACT), NO_ERROR);
    ASSERT_EQ(mt_rotate_nearest(&near.m, nullptr, &cx, &cy, -90.0, MT_ROT_NO_EXACT), NO_ERROR);
    EXPECT_EQ(0, std::memcmp(near.data(), orig.data(), 48 * 48 * sizeof(int32_t)));
}

TEST(RotateAny, BoundingBoxOutputWindow)
{
    RotMap map(0, 0, 20, 10);
    map.fill([](int, int) { return 7; });
    double cx = 9.5, cy = 4.5;
    // Far larger than the turned map, to show that the result shrinks to the area the data covers.
    const Window big{-100, -100, 300, 300};
    ASSERT_EQ(mt_rotate(&map.m, &big, &cx, &cy, 90.0, 2), NO_ERROR);
    EXPECT_EQ(map.m.window.width, 10);
    EXPECT_EQ(map.m.window.height, 20);
    // A source pixel (x, y) lands at (y + 5, 14 - x), so x 0..19 and y 0..9 give columns 5..14 and
    // rows -5..14.
    EXPECT_EQ(map.m.window.x, 5);
    EXPECT_EQ(map.m.window.y, -5);
    EXPECT_EQ(map.at(0, 0), 7);
}

TEST(RotateInterp, InPlaceAboutWindowCentre)
{
    RotMap map(10, 10, 9, 9);
    map.fill([](int x, int y) { return (x - 10) * 100 + (y - 10); });
    // The values passed in are replaced by the window centre, counted from the window's own
    // corner: 4 and not 14. The angle is in radians, unlike the degrees of mt_rotate.
    double cx = -1, cy = -1;
    ASSERT_EQ(mt_rotate_interp(&map.m, &cx, &cy, std::numbers::pi / 2), NO_ERROR);
    EXPECT_EQ(cx, 4.0);
    EXPECT_EQ(cy, 4.0);
    // Pixel (i, j) samples (c(i-4) - s(j-4) + 4, s(i-4) + c(j-4) + 4) = (8 - j, i).
    EXPECT_EQ(map.at(0, 0), 8 * 100 + 0);
    EXPECT_EQ(map.at(2, 5), 3 * 100 + 2);
}

TEST(SampleCell, IntegerPositionAndEdges)
{
    RotMap map(0, 0, 6, 8);
    map.fill([](int x, int y) { return x * 10 + y; });
    int32_t *rows[8];
    wn_row_ptrs_map32(&map.m, nullptr, rows);
    int32_t v = 0;
    mt_sample_cell(rows, 3, 5, &map.m.window, &v);
    EXPECT_EQ(v, 35);
    // x = 5.5 needs columns 5 and 6, and the last column is 5.
    mt_sample_cell(rows, 6 - 0.5, 2, &map.m.window, &v);
    EXPECT_EQ(v, kInvalid);
    mt_sample_cell(rows, -0.1, 2, &map.m.window, &v);
    EXPECT_EQ(v, kInvalid);
    // Halfway between four pixels the result is their mean, (22 + 23 + 32 + 33) / 4 = 27.5.
    mt_sample_cell(rows, 2.5, 2.5, &map.m.window, &v);
    EXPECT_EQ(v, 28);  // 27.5 rounded half away from zero
    // (3, 3) is one of those four, and a single invalid corner makes the sample invalid.
    map.at(3, 3) = kInvalid;
    mt_sample_cell(rows, 2.5, 2.5, &map.m.window, &v);
    EXPECT_EQ(v, kInvalid);
}

TEST(Mirror, AboutCentreColumnAndWholeWindow)
{
    RotMap map(10, 0, 5, 2);
    map.fill([](int x, int y) { return x + 100 * y; });
    // Column x goes to 24 - x, so columns 10..14 map onto themselves and the window stays put.
    ASSERT_EQ(mt_mirror_about_col(&map.m, 12.0, 640), NO_ERROR);
    EXPECT_EQ(map.m.window.x, 10);
    EXPECT_EQ(map.at(0, 0), 14);
    EXPECT_EQ(map.at(1, 1), 113);
    EXPECT_EQ(map.at(2, 0), 12);
    // Swaps the two rows, which brings 114 from the start of row 1 to the start of row 0.
    mt_mirror_y(&map.m);
    EXPECT_EQ(map.at(0, 0), 114);
    // About column 20: the window moves to 26 .. 30.
    ASSERT_EQ(mt_mirror_about_col(&map.m, 20.0, 640), NO_ERROR);
    EXPECT_EQ(map.m.window.x, 26);
    // Columns 26..30 would go to 770..774, beyond 640; the refused call leaves the window where it
    // was.
    EXPECT_EQ(mt_mirror_about_col(&map.m, 400.0, 640), ERR_BAD_PARAM);  // would land past the limit
    EXPECT_EQ(map.m.window.x, 26);
    EXPECT_EQ(mt_mirror_xy(nullptr, 0, 0, 1, 1), ERR_INVALID_PARAM);
}

TEST(Mirror, ValidBoxOnly)
{
    RotMap map(0, 0, 6, 3);
    map.fill([](int, int) { return kInvalid; });
    EXPECT_EQ(mt_mirror_valid_x(&map.m), ERR_ALL_BAD_DATA);
    // The valid box spans columns 1..4, so x goes to 5 - x: 1 and 4 trade places, 2 moves to 3 and
    // the gap at 3 moves to 2. Columns outside the box stay as they are.
    map.at(1, 1) = 1;
    map.at(2, 1) = 2;
    map.at(4, 1) = 4;
    ASSERT_EQ(mt_mirror_valid_x(&map.m), NO_ERROR);
    EXPECT_EQ(map.at(1, 1), 4);
    EXPECT_EQ(map.at(3, 1), 2);
    EXPECT_EQ(map.at(4, 1), 1);
    EXPECT_EQ(map.at(0, 1), kInvalid);
}

TEST(Recenter, ClampsAndShiftsContent)
{
    RotMap map(0, 0, 100, 2);
    map.fill([](int x, int y) { return x + 1000 * y; });
    // The two numbers are shifts from the present position, not a new origin. Moving to -30 is
    // held at 0, so the content slides instead: old column 30 appears first and the last 30
    // columns have no source.
    ASSERT_EQ(mt_recenter(&map.m, -30, 0, 640, 480), NO_ERROR);
    EXPECT_EQ(map.m.window.x, 0);
    EXPECT_EQ(map.at(0, 0), 30);
    EXPECT_EQ(map.at(69, 1), 1099);
    for (int c = 70; c < 100; ++c)
        EXPECT_EQ(map.at(c, 0), kInvalid) << c;
    // The map would cover -120..-21, entirely outside the frame, so nothing would be left to keep.
    EXPECT_EQ(mt_recenter(&map.m, -120, 0, 640, 480), ERR_BAD_PARAM);
    ASSERT_EQ(mt_recenter(&map.m, 50, 7, 640, 480), NO_ERROR);  // entirely inside: only moves
    EXPECT_EQ(map.m.window.x, 50);
    EXPECT_EQ(map.m.window.y, 7);
    EXPECT_EQ(map.at(0, 0), 30);
    // Past the bottom limit by one row: the content moves down one row.
    ASSERT_EQ(mt_recenter(&map.m, 0, 472, 640, 480), NO_ERROR);
    EXPECT_EQ(map.m.window.y, 478);
    EXPECT_EQ(map.at(0, 0), kInvalid);
    EXPECT_EQ(map.at(0, 1), 30);
}

}  // namespace
