// Window geometry and pixel addressing: relations, alignment, split, rotation, mapping and pointer tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/window.h"
#include "support/scratch.h"

// Found by argument lookup: Window lives in the global namespace.
static bool operator==(const Window &a, const Window &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Lets the checks below name the failing case, and lets gtest print both windows when a comparison
// fails.
static std::ostream &operator<<(std::ostream &os, const Window &w)
{
    return os << "{" << w.x << ", " << w.y << ", " << w.width << ", " << w.height << "}";
}

TEST(WindowRelation, Table)
{
    // The relation is that of a to b, so swapping the two turns WN_INSIDE into WN_CONTAINS. A
    // window covers x to x + width - 1: {0, 0, 10, 10} ends at column 9, so one starting at column
    // 10 shares nothing with it.
    struct Case { Window a, b; int rel; };
    const Case cases[] = {
        {{3, 4, 10, 10}, {3, 4, 10, 10}, WN_EQUAL},
        {{0, 0, 10, 10}, {9, 0, 10, 10}, WN_OVERLAP},     // share one column
        {{0, 0, 10, 10}, {10, 0, 10, 10}, WN_DISJOINT},   // only touch
        {{0, 0, 10, 10}, {0, 10, 10, 10}, WN_DISJOINT},
        {{10, 10, 5, 5}, {0, 0, 100, 100}, WN_INSIDE},
        {{0, 0, 100, 100}, {10, 10, 5, 5}, WN_CONTAINS},
        {{0, 0, 20, 20}, {10, 5, 20, 20}, WN_OVERLAP},
        {{0, 0, 10, 5}, {2, 2, 4, 10}, WN_OVERLAP},        // wide enough, not tall enough
        {{-10, -10, 5, 5}, {-8, -8, 2, 2}, WN_CONTAINS},
        {{-8, -8, 2, 2}, {-10, -10, 5, 5}, WN_INSIDE},
        {{-20, -20, 5, 5}, {-15, -20, 5, 5}, WN_DISJOINT},
        // Last columns beyond 16 bits are compared in 32 bits.
        {{32760, 0, 7, 1}, {32766, 0, 1, 1}, WN_CONTAINS},
        {{32767, 0, 1, 1}, {-32768, 0, 1, 1}, WN_DISJOINT},
        {{-32768, -32768, 32767, 32767}, {-32768, -32768, 32767, 32767}, WN_EQUAL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wn_relation(&c.a, &c.b), c.rel) << c.a << " vs " << c.b;
}

TEST(WindowIntersect, OverlapAndDisjoint)
{
    // The overlap runs from the larger start to the smaller end. In the second case columns -10..9
    // meet -15..-6 in -10..-6, and rows -10..9 meet 5..104 in 5..9, which gives {-10, 5, 5, 5}.
    struct Case { Window a, b, out; };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{-10, -10, 20, 20}, {-15, 5, 10, 100}, {-10, 5, 5, 5}},
        {{0, 0, 100, 100}, {10, 10, 5, 5}, {10, 10, 5, 5}},
        {{32000, 0, 767, 1}, {32700, 0, 67, 1}, {32700, 0, 67, 1}},
    };
    for (const Case &c : cases) {
        Window out{};
        EXPECT_EQ(wn_intersect(&c.a, &c.b, &out), 0);
        EXPECT_EQ(out, c.out) << c.a << " & " << c.b;
    }
    // The output is preset to odd values to show that a disjoint pair leaves it unwritten.
    Window a{0, 0, 10, 10}, b{10, 0, 5, 5}, out{1, 2, 3, 4};
    EXPECT_EQ(wn_intersect(&a, &b, &out), ERR_WINDOWS_DISJOINT);
    EXPECT_EQ(out, (Window{1, 2, 3, 4}));
}

TEST(WindowCenter, IntegerAndDouble)
{
    // The centre is x + (width - 1) / 2, the middle of the first and last pixel. For x = -5 and
    // width 4 that is -3.5, which the integer form lowers to -4; plain integer division toward
    // zero would give -3.
    struct Case { Window w; int16_t cx, cy; double fx, fy; };
    const Case cases[] = {
        {{0, 0, 4, 4}, 1, 1, 1.5, 1.5},
        {{0, 0, 5, 3}, 2, 1, 2.0, 1.0},
        {{-5, 0, 4, 1}, -4, 0, -3.5, 0.0},  // rounded toward minus infinity
        {{-6, -6, 1, 1}, -6, -6, -6.0, -6.0},
        {{32760, 0, 8, 1}, 32763, 0, 32763.5, 0.0},
    };
    for (const Case &c : cases) {
        int16_t cx, cy;
        double fx, fy;
        wn_center(&c.w, &cx, &cy);
        wn_center_f64(&c.w, &fx, &fy);
        EXPECT_EQ(cx, c.cx) << c.w;
        EXPECT_EQ(cy, c.cy) << c.w;
        EXPECT_DOUBLE_EQ(fx, c.fx) << c.w;
        EXPECT_DOUBLE_EQ(fy, c.fy) << c.w;
    }
}

TEST(WindowCenter, ExtentFromOwnOrGivenCentre)
{
    Window w{10, 20, 5, 4};  // own centre (12, 21)
    int16_t x0, y0, x1, y1;
    // A negative coordinate selects the window's own centre. The results are offsets of the first
    // and last pixel from it: columns 10..14 about 12 give -2 and 2, rows 20..23 about 21 give -1
    // and 2.
    wn_extent_from_center(&w, -1, -1, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, -2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(y1, 2);
    // Each axis chooses for itself: 0 is a real centre, so x keeps 10..14, while -7 still means
    // the window's own row centre.
    wn_extent_from_center(&w, 0, -7, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(x1, 14);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(y1, 2);
}

TEST(WindowAlign4, GrowsToEnclosingMultiplesOfFour)
{
    // The start goes down to a multiple of four and the end goes up to one: columns 5..10 become
    // 4..11. Negative starts also go down, so -3 becomes -4, and an empty window at 0 stays empty.
    struct Case { Window in, out; };
    const Case cases[] = {
        {{5, 0, 6, 1}, {4, 0, 8, 1}},
        {{8, 0, 8, 1}, {8, 0, 8, 1}},
        {{-3, 0, 2, 1}, {-4, 0, 4, 1}},
        {{-1, 0, 1, 1}, {-4, 0, 4, 1}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{32761, 0, 3, 1}, {32760, 0, 4, 1}},
        {{-32768, 0, 5, 1}, {-32768, 0, 8, 1}},
    };
    for (const Case &c : cases) {
        Window x = c.in;
        wn_align4_x(&x);
        EXPECT_EQ(x, c.out) << c.in;
        // The same rule applies to rows.
        Window y{c.in.y, c.in.x, c.in.height, c.in.width};
        wn_align4_y(&y);
        EXPECT_EQ(y, (Window{c.out.y, c.out.x, c.out.height, c.out.width})) << c.in;
    }
}

TEST(WindowSplit, HalvesAroundTheGap)
{
    scratch::CapturePrint pc;
    wn_size_t frame{640, 480};
    // An x of zero or less splits in the middle, and a negative gap counts as none. Half the gap,
    // rounded up, is taken from each side: x = 480 with gap 4 ends the left part after column 477
    // and starts the right one at 482, while a gap of 1 already costs two columns.
    struct Case { int16_t x, gap; Window left, right; };
    const Case cases[] = {
        {0, 0, {0, 0, 320, 480}, {320, 0, 320, 480}},
        {-5, 1, {0, 0, 319, 480}, {321, 0, 319, 480}},
        {0, -4, {0, 0, 320, 480}, {320, 0, 320, 480}},
        {480, 4, {0, 0, 478, 480}, {482, 0, 158, 480}},
        {160, 0, {0, 0, 160, 480}, {160, 0, 480, 480}},
    };
    for (const Case &c : cases) {
        Window l{}, r{};
        ASSERT_EQ(wn_split_x(&frame, c.x, c.gap, &l, &r), 0);
        EXPECT_EQ(l, c.left) << c.x << "/" << c.gap;
        EXPECT_EQ(r, c.right) << c.x << "/" << c.gap;
        // The columns between the halves number twice the half gap.
        EXPECT_EQ(r.x - (l.x + l.width), 2 * ((std::max<int>(c.gap, 0) + 1) / 2));
    }
    EXPECT_EQ(pc.text(), "");
    Window r{};
    // Either output may be null when only the other half is wanted.
    EXPECT_EQ(wn_split_x(&frame, 0, 2, nullptr, &r), 0);
    EXPECT_EQ(r, (Window{321, 0, 319, 480}));
    Window l{7, 7, 7, 7};
    // In a frame 640 wide the table above has 160 and 480 accepted; 100 and 481 are refused with a
    // printed line, and the output keeps its old values.
    EXPECT_EQ(wn_split_x(&frame, 100, 0, &l, nullptr), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(wn_split_x(&frame, 481, 0, &l, nullptr), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(l, (Window{7, 7, 7, 7}));
    EXPECT_EQ(pc.text(), "Unreasonable split X coordinate = 100\nUnreasonable split X coordinate = 481\n");
}

TEST(WindowRotate, BoundingBoxOfRotatedCorners)
{
    Window w{10, 20, 5, 4};
    wn_rotate_bbox(&w, 3.0, 7.0, 0.0);
    EXPECT_EQ(w, (Window{10, 20, 5, 4}));

    // A quarter turn counter-clockwise (y up) about the origin takes the image
    // pixel (x, y) to (y, -x).
    w = Window{10, 20, 5, 4};
    // Columns 10..14 become rows -14..-10 and rows 20..23 become columns 20..23, so width and
    // height change places.
    wn_rotate_bbox(&w, 0.0, 0.0, M_PI / 2);
    EXPECT_EQ(w, (Window{20, -14, 4, 5}));

    // Half a turn about the window's own centre maps it onto itself.
    w = Window{10, 20, 5, 4};
    // The turn is about the exact centre, row 21.5 and not the integer centre 21; about 21 the box
    // would move up by one row.
    wn_rotate_bbox(&w, 12.0, 21.5, M_PI);
    EXPECT_EQ(w, (Window{10, 20, 5, 4}));

    // A 45 degree turn of a 3 x 3 square about its centre: corners move to
    // the axes at distance 2*sqrt(2) = 2.83, rounded to 3.
    w = Window{-1, -1, 3, 3};
    // The corner pixels are at (±1, ±1), 1.41 from the centre. Turned onto the axes they round to
    // 1, so the box stays at -1..1.
    wn_rotate_bbox(&w, 0.0, 0.0, M_PI / 4);
    EXPECT_EQ(w, (Window{-1, -1, 3, 3}));
    w = Window{-2, -2, 5, 5};
    // Here the corners are at (±2, ±2), 2.83 from the centre, which rounds to 3 and widens the box
    // to -3..3.
    wn_rotate_bbox(&w, 0.0, 0.0, M_PI / 4);
    EXPECT_EQ(w, (Window{-3, -3, 7, 7}));
}

TEST(WindowMap, IntegerFactorsAndCentring)
{
    // A positive factor multiplies and a negative one divides, so -2 means half size. Where the
    // scaled source does not fill the target exactly, half the difference is added: 648 / 2 = 324
    // against 320 gives an offset of -2, and x = 100 maps to 50 - 2 = 48.
    struct Case { wn_size_t a, b; Window in, out; int32_t fx, fy; };
    const Case cases[] = {
        {{640, 480}, {320, 240}, {100, 50, 200, 100}, {50, 25, 100, 50}, -2, -2},
        {{320, 240}, {640, 480}, {50, 25, 100, 50}, {100, 50, 200, 100}, 2, 2},
        {{640, 480}, {1280, 480}, {100, 50, 200, 100}, {200, 50, 400, 100}, 2, 1},
        {{640, 480}, {640, 480}, {-3, -5, 7, 9}, {-3, -5, 7, 9}, 1, 1},
        // Heights multiples, widths not: centred horizontally.
        {{648, 480}, {320, 240}, {100, 50, 200, 100}, {48, 25, 100, 50}, -2, -2},
        {{320, 240}, {648, 480}, {0, 0, 320, 240}, {4, 0, 640, 480}, 2, 2},
        // Widths multiples, heights not: centred vertically.
        {{320, 250}, {640, 480}, {10, 10, 20, 20}, {20, 10, 40, 40}, 2, 2},
        {{640, 500}, {320, 240}, {100, 50, 200, 100}, {50, 20, 100, 50}, -2, -2},
        // Negative coordinates divide toward zero.
        {{640, 480}, {320, 240}, {-3, -5, 7, 9}, {-1, -2, 3, 4}, -2, -2},
    };
    for (const Case &c : cases) {
        Window a{0, 0, c.a.width, c.a.height}, b{0, 0, c.b.width, c.b.height};
        Window out{};
        int32_t fx = 99, fy = 99;
        ASSERT_EQ(wn_map_window(&a, &c.in, &b, &out, &fx, &fy), 0) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(fx, c.fx);
        EXPECT_EQ(fy, c.fy);
        // Factors alone, without windows.
        fx = fy = 99;
        ASSERT_EQ(wn_map_window2(&a, nullptr, &b, nullptr, &fx, &fy), 0);
        EXPECT_EQ(fx, c.fx);
        EXPECT_EQ(fy, c.fy);
    }
}

TEST(WindowMap, Refusals)
{
    scratch::CapturePrint pc;
    // The width would have to double and the height to halve, and one mapping cannot do both.
    Window a{0, 0, 640, 480}, b{0, 0, 1280, 240}, in{100, 50, 200, 100};
    Window out{1, 1, 1, 1};
    int32_t fx = 5, fy = 5;
    // Directions disagree: no message.
    EXPECT_EQ(wn_map_window(&a, &in, &b, &out, &fx, &fy), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(out, (Window{1, 1, 1, 1}));
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    EXPECT_EQ(pc.text(), "");

    fx = fy = 5;
    // The factors are set to 0 even when a null argument is refused, so a caller never reads stale
    // ones.
    EXPECT_EQ(wn_map_window(nullptr, &in, &b, &out, &fx, &fy), ERR_INVALID_PARAM);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(wn_map_window2(&a, &in, nullptr, &out, nullptr, nullptr), ERR_INVALID_PARAM);

    Window empty{0, 0, 0, 480};
    EXPECT_EQ(wn_map_window(&empty, &in, &b, &out, &fx, &fy), ERR_IMPROPER_WINDOW);

    // Neither size a multiple: only the loose form maps a smaller target.
    Window big{0, 0, 700, 500}, small{0, 0, 320, 240};
    // The match below is on the whole captured text, so it also shows that the null and empty
    // windows above were refused without a message.
    EXPECT_EQ(wn_map_window(&big, &in, &small, &out, &fx, &fy), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(pc.text(), "wn_map_window: cannot map windows\n");
    ASSERT_EQ(wn_map_window2(&big, &in, &small, &out, &fx, &fy), 0);
    // The two axes differ: x is only halved, 100 / 2 = 50, while y is halved and shifted, 25 - 5 =
    // 20.
    EXPECT_EQ(out, (Window{50, 20, 100, 50}));  // k = 2, offset (240 - 250) / 2
    EXPECT_EQ(fx, -2);
    EXPECT_EQ(fy, -2);
    pc.clear();
    // The loose form only reduces; enlarging by an uneven ratio is refused there too, with its own
    // name in the message.
    EXPECT_EQ(wn_map_window2(&small, &in, &big, &out, &fx, &fy), ERR_IMPROPER_WINDOW);
    EXPECT_EQ(pc.text(), "wn_map_window2: cannot map windows\n");
}

namespace {

// Builds a matrix header over memory the caller owns. Nothing is allocated, so nothing must be
// freed, and the fields not set here are zero.
mt_matrix_t fake(Window w, void *data, int16_t frames = 1)
{
    mt_matrix_t m{};
    m.window = w;
    m.matrix = data;
    m.n_frames = frames;
    return m;
}

}  // namespace

TEST(WindowAddress, OnePixel)
{
    alignas(8) static uint8_t block[4096];
    mt_matrix_t m = fake({10, 20, 8, 4}, block);
    // The point is in window coordinates, so the origin comes off first: (12, 21) is column 2 of
    // row 1, pixel 10, at 40 bytes.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(wn_pixel_ptr_map32(&m, {12, 21})), block + (1 * 8 + 2) * 4);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(wn_pixel_ptr_map16(&m, {17, 23})), block + (3 * 8 + 7) * 2);
    mt_matrix_t n = fake({-4, -2, 5, 3}, block);  // padded row 8 bytes, last row first
    EXPECT_EQ(wn_pixel_ptr_mask8(&n, {-4, 0}), block);
    // Row -2 is the top one of three and therefore stored last, two padded rows of 8 bytes after
    // the start.
    EXPECT_EQ(wn_pixel_ptr_mask8(&n, {-3, -2}), block + 1 + 2 * 8);
}

TEST(WindowAddress, RowTables)
{
    alignas(8) static uint8_t block[8192];
    mt_matrix_t m = fake({10, 20, 8, 4}, block, 3);
    Window w{11, 21, 3, 2};

    int32_t *r32[4];
    wn_row_ptrs_map32(&m, &w, r32);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(r32[0]), block + (8 + 1) * 4);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(r32[1]), block + (16 + 1) * 4);
    // Without a window the table covers the whole matrix, so it needs an entry for each of the 4
    // rows.
    wn_row_ptrs_map32(&m, nullptr, r32);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(r32[3]), block + 24 * 4);

    uint16_t *r16[4];
    wn_row_ptrs_map16(&m, &w, r16);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(r16[1]), block + (16 + 1) * 2);
    // Frames count from 0 and hold 8 x 4 = 32 pixels each, so frame 2 begins at pixel 64.
    wn_row_ptrs_intens(&m, &w, 2, r16);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(r16[0]), block + (2 * 32 + 8 + 1) * 2);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(r16[1]), block + (2 * 32 + 16 + 1) * 2);

    double *rf[4];
    wn_row_ptrs_f64(&m, &w, rf);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(rf[1]), block + (16 + 1) * 8);

    int32_t *rb[3];
    // Works on bare memory with 3 rows of 5 values; unlike mask rows, these are not padded.
    wn_row_ptrs_block32(3, 5, block, rb);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(rb[2]), block + 2 * 5 * 4);

    // A mask table starts at the window's top row, the highest address, and steps down.
    mt_matrix_t mask = fake({0, 0, 5, 3}, block);
    uint8_t *rm[3];
    Window mw{1, 0, 2, 3};
    wn_row_ptrs_mask8(&mask, &mw, rm);
    EXPECT_EQ(rm[0], block + 1 + 16);
    EXPECT_EQ(rm[1], block + 1 + 8);
    EXPECT_EQ(rm[2], block + 1);

    uint16_t *fr[3];
    wn_point_t p{13, 22};
    // Gives one pointer per frame to the same pixel, 32 pixels apart. A null point, as below,
    // gives the start of each frame.
    wn_frame_ptrs_intens(&m, &p, fr);
    for (int f = 0; f < 3; f++)
        EXPECT_EQ(reinterpret_cast<uint8_t *>(fr[f]), block + (f * 32 + 2 * 8 + 3) * 2);
    wn_frame_ptrs_intens(&m, nullptr, fr);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(fr[1]), block + 32 * 2);
}

TEST(WindowAddress, FrameBufferTablesInBothLayouts)
{
    for (uint32_t per_frame : {0u, 1u}) {
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        fb.per_frame = per_frame;
        Window cap{3, 2, 10, 5};  // stored {0, 0, 16, 8}
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &cap, 6, 2, 12), 0);
        // Frames are either separate blocks reached through frame_ptrs or lie end to end in one
        // block, 16 * 8 * 2 = 256 bytes apart. The checks below are the same for both.
        auto frame_start = [&](int f) {
            return per_frame ? fb.frame_ptrs[f] : fb.matrix + size_t(f) * 16 * 8 * 2;
        };
        uint8_t *rows[8];
        Window w{4, 3, 2, 3};
        wn_row_ptrs_fb(&fb, &w, 1, rows);
        for (int r = 0; r < 3; r++)
            EXPECT_EQ(rows[r], frame_start(1) + ((3 + r) * 16 + 4) * 2);
        // With no window the rows are those of the captured area, so the first pointer is at
        // column 3 of row 2 and not at the stored corner.
        wn_row_ptrs_fb(&fb, nullptr, 0, rows);
        EXPECT_EQ(rows[0], frame_start(0) + (2 * 16 + 3) * 2);
        EXPECT_EQ(rows[4], frame_start(0) + (6 * 16 + 3) * 2);

        uint8_t *frames[3];
        wn_point_t p{5, 4};
        // The 2 is the first frame and the 3 the number of frames, so the table holds frames 2, 3
        // and 4.
        wn_frame_ptrs_fb(&fb, &p, 2, 3, frames);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(frames[i], frame_start(2 + i) + (4 * 16 + 5) * 2) << per_frame;
        // A null point means the first stored pixel, unlike the null window above, which starts at
        // the captured corner.
        wn_frame_ptrs_fb(&fb, nullptr, 2, 3, frames);
        EXPECT_EQ(frames[2], frame_start(4));
        mt_free_fb(&fb);
    }
}

TEST(WindowAddress, CopyPixels16)
{
    uint16_t src[5] = {1, 2, 3, 65535, 5}, dst[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(wn_copy_pixels16(dst, src, 0), 0);
    EXPECT_EQ(dst[0], 9);
    // The count is in pixels, not bytes: 4 moves eight bytes and must leave the fifth value alone.
    EXPECT_EQ(wn_copy_pixels16(dst, src, 4), 0);
    EXPECT_EQ(dst[3], 65535);
    EXPECT_EQ(dst[4], 9);
}
