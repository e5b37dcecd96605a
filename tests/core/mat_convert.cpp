// Conversions between frame buffers and matrices, copies, fills and under-sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/mat_convert.h"
#include "core/matrix.h"
#include "support/scratch.h"

namespace {

// The pixel value a test frame holds at frame coordinates (x, y).
uint16_t pattern(int f, int x, int y) { return uint16_t(f * 1000 + y * 37 + x); }

// A buffer whose frames hold pattern() over the whole stored window, in either layout.
struct Buf {
    // Owned by this struct: the constructor allocates it and the destructor frees it, so a test
    // may change its fields but must not free it.
    mt_frame_buf_t fb;
    // `w` is the window asked for, while the fill runs over `fb.stored`, which can be larger, so
    // margin pixels also hold known values. The allocation is checked with EXPECT because a fatal
    // ASSERT cannot be used in a constructor.
    Buf(Window w, int frames, int esize, int eres, uint32_t per_frame = 0)
    {
        mt_init_fb(&fb);
        // The layout flag goes in after the init and before the allocation, so that the allocation
        // can act on it.
        fb.per_frame = per_frame;
        EXPECT_EQ(mt_alloc_frame_buf(&fb, &w, frames, esize, eres), 0);
        const Window &s = fb.stored;
        for (int f = 0; f < frames; f++)
            for (int y = s.y; y < s.y + s.height; y++)
                for (int x = s.x; x < s.x + s.width; x++)
                    set(f, x, y, pattern(f, x, y));
    }
    ~Buf() { mt_free_fb(&fb); }
    // Takes frame coordinates, not offsets, and steps by the stored width rather than the
    // window's. With stored {0, 0, 16, 8} and 2-byte elements, (3, 2) lies (2 * 16 + 3) * 2 = 70
    // bytes into its frame. Nothing checks the range.
    uint8_t *at(int f, int x, int y) const
    {
        const Window &s = fb.stored;
        return mt_fb_frame(&fb, f) + ((y - s.y) * s.width + (x - s.x)) * int(fb.elem_size);
    }
    // One-byte elements keep only the low 8 bits: pattern(1, 0, 0) = 1000 is stored as 232. Tests
    // therefore compare with get() or mask the pattern themselves.
    void set(int f, int x, int y, uint16_t v)
    {
        if (fb.elem_size == 1)
            *at(f, x, y) = uint8_t(v);
        else
            std::memcpy(at(f, x, y), &v, 2);
    }
    uint16_t get(int f, int x, int y) const
    {
        if (fb.elem_size == 1)
            return *at(f, x, y);
        uint16_t v;
        std::memcpy(&v, at(f, x, y), 2);
        return v;
    }
};

// A 16-bit matrix that owns its storage, sized for `frames` planes over the window `w`.
struct Intens {
    mt_matrix_t m;
    Intens(Window w, int frames)
    {
        mt_init_intens(&m);
        EXPECT_EQ(mt_resize_intens(&m, &w, frames, 0), 0);
    }
    ~Intens() { mt_free_intens(&m); }
    // Frames follow each other without gaps, and x and y are frame coordinates. For window {2, 1,
    // 5, 3}, at(1, 6, 3) is element (1 * 3 + 2) * 5 + 4 = 29, the last of 30. The window is read
    // at each call, so the index follows a conversion that shrinks it.
    uint16_t &at(int f, int x, int y)
    {
        const Window &w = m.window;
        return static_cast<uint16_t *>(m.matrix)[(f * w.height + (y - w.y)) * w.width + (x - w.x)];
    }
};

}  // namespace

TEST(FrameToIntens, SaturationRuleAndFullScale)
{
    // Ten bits per element give a full scale of 1023; the three pixels set below lie at it, just
    // under it and above it.
    Buf b({0, 0, 4, 4}, 2, 2, 10);
    b.set(1, 1, 1, 1023);
    b.set(1, 2, 1, 1022);
    b.set(1, 3, 1, 4000);
    Intens m({0, 0, 4, 4}, 2);
    // With a last argument of 0, a value at or above full scale becomes 65535 and lower ones pass
    // unchanged; with 1, as further down, raw values pass even above full scale. max_value is 1023
    // either way.
    ASSERT_EQ(mt_frame_to_intens(&b.fb, &m.m, 0), 0);
    EXPECT_EQ(m.at(1, 1, 1), 65535);
    EXPECT_EQ(m.at(1, 2, 1), 1022);
    EXPECT_EQ(m.at(1, 3, 1), 65535);
    EXPECT_EQ(m.at(0, 3, 2), pattern(0, 3, 2));
    EXPECT_EQ(m.m.max_value, 1023);
    ASSERT_EQ(mt_frame_to_intens(&b.fb, &m.m, 1), 0);
    EXPECT_EQ(m.at(1, 1, 1), 1023);
    EXPECT_EQ(m.at(1, 3, 1), 4000);
    EXPECT_EQ(m.m.max_value, 1023);
}

TEST(FrameToIntens, PlacementInsideTheStoredWindowBothLayouts)
{
    for (uint32_t per_frame : {0u, 1u}) {
        for (int esize : {1, 2}) {
            Buf b({3, 2, 10, 5}, 3, esize, esize * 8, per_frame);  // stored {0, 0, 16, 8}
            // The matrix may cover the requested window or the whole stored one; in the first case
            // the copy has to skip the margin on each row.
            for (Window w : {Window{3, 2, 10, 5}, Window{0, 0, 16, 8}}) {
                Intens m(w, 3);
                // Raw values are needed for the comparison with get(): in the 8-bit buffer
                // pattern(2, 10, 1) = 2047 is stored as 255, which is that buffer's full scale.
                ASSERT_EQ(mt_frame_to_intens(&b.fb, &m.m, 1), 0);
                for (int f = 0; f < 3; f++)
                    for (int y = w.y; y < w.y + w.height; y++)
                        for (int x = w.x; x < w.x + w.width; x++)
                            ASSERT_EQ(m.at(f, x, y), b.get(f, x, y)) << per_frame << esize << f << x << y;
                Intens one(w, 1);
                ASSERT_EQ(mt_frame_to_intens_1(&b.fb, &one.m, 2, 1), 0);
                EXPECT_EQ(one.at(0, w.x + 1, w.y + 2), b.get(2, w.x + 1, w.y + 2));
            }
        }
    }
}

TEST(FrameToIntens, Refusals)
{
    Buf b({0, 0, 8, 4}, 2, 1, 8);
    Intens wrong({1, 0, 8, 4}, 2);
    EXPECT_EQ(mt_frame_to_intens(&b.fb, &wrong.m, 0), ERR_WINDOWS_MISMATCHED);
    Intens three({0, 0, 8, 4}, 3);
    // A marker that must survive: the frame count, 3 against the buffer's 2, has to be refused
    // before the first pixel is written.
    three.at(0, 0, 0) = 4242;
    EXPECT_EQ(mt_frame_to_intens(&b.fb, &three.m, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(three.at(0, 0, 0), 4242);
    Intens one({0, 0, 8, 4}, 1);
    // Frame numbers count from 0, so 2 is the first one past the end of a two-frame buffer.
    EXPECT_EQ(mt_frame_to_intens_1(&b.fb, &one.m, 2, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mt_frame_to_intens_1(&b.fb, &one.m, -1, 0), ERR_PARAM_OUT_OF_RANGE);
    b.fb.elem_res = 0;
    EXPECT_EQ(mt_frame_to_intens(&b.fb, &one.m, 0), ERR_BAD_PARAM);
    EXPECT_EQ(mt_frame_to_intens_1(&b.fb, &one.m, 0, 0), ERR_BAD_PARAM);
    b.fb.elem_res = 8;
    // A destination that was never sized is refused instead of written past.
    mt_matrix_t unsized;
    mt_init_intens(&unsized);
    // Window and frame count are filled in by hand to fit the buffer, so the missing storage is
    // the only ground left for refusal.
    unsized.window = {0, 0, 8, 4};
    unsized.n_frames = 1;
    EXPECT_EQ(mt_frame_to_intens(&b.fb, &unsized, 0), ERR_INVALID_PARAM);
    // A buffer that asks for more frames than it holds.
    b.fb.n_buckets = 5;
    // Four frames fit the claimed count of 5 but not the two that were allocated, so comparing
    // with n_buckets alone would let this through.
    Intens four({0, 0, 8, 4}, 4);
    EXPECT_EQ(mt_frame_to_intens(&b.fb, &four.m, 0), ERR_INVALID_PARAM);
}

TEST(IntensToFrame, ClampsToFullScale)
{
    for (int esize : {1, 2}) {
        int eres = esize == 1 ? 6 : 10;
        // 63 for the 6-bit case and 1023 for the 10-bit one. The values below run from 41 to 123,
        // so the first case clamps many of them, while the second clamps only the 65535 put in
        // afterwards.
        uint16_t full = uint16_t((1 << eres) - 1);
        Buf b({2, 1, 5, 3}, 2, esize, eres);
        Intens m({2, 1, 5, 3}, 2);
        for (int f = 0; f < 2; f++)
            for (int y = 1; y < 4; y++)
                for (int x = 2; x < 7; x++)
                    m.at(f, x, y) = uint16_t(x * 20 + y);
        m.at(1, 6, 3) = 65535;
        ASSERT_EQ(mt_intens_to_frame(&m.m, &b.fb), 0);
        for (int f = 0; f < 2; f++)
            for (int y = 1; y < 4; y++)
                for (int x = 2; x < 7; x++)
                    EXPECT_EQ(b.get(f, x, y), std::min<uint16_t>(m.at(f, x, y), full)) << esize << x << y;
        // Pixels outside the matrix window are untouched.
        EXPECT_EQ(b.get(0, 0, 0), uint16_t(pattern(0, 0, 0) & (esize == 1 ? 0xFF : 0xFFFF)));
        Intens three({2, 1, 5, 3}, 3);
        EXPECT_EQ(mt_intens_to_frame(&three.m, &b.fb), ERR_PARAM_OUT_OF_RANGE);
        // A single frame, so the frame count cannot be the cause; the rows 2 to 4 run past the
        // buffer's window, which ends at row 3.
        Intens wrong({2, 2, 5, 3}, 1);
        EXPECT_EQ(mt_intens_to_frame(&wrong.m, &b.fb), ERR_WINDOWS_MISMATCHED);
        b.fb.elem_res = 0;
        EXPECT_EQ(mt_intens_to_frame(&m.m, &b.fb), ERR_BAD_PARAM);
    }
}

TEST(IntensDouble, Conversions)
{
    Window w{0, 0, 3, 2};
    Intens i(w, 1);
    mt_matrix_t d;
    mt_init_f64(&d);
    ASSERT_EQ(mt_resize_f64(&d, &w, 0), 0);
    // 65535 marks a pixel without data and must turn into MT_F64_NODATA, while 65534 is still an
    // ordinary value.
    uint16_t vals[6] = {0, 1, 65534, 65535, 7, 65535};
    for (int k = 0; k < 6; k++)
        static_cast<uint16_t *>(i.m.matrix)[k] = vals[k];
    ASSERT_EQ(mt_intens_to_double(&i.m, &d), 0);
    double *dv = static_cast<double *>(d.matrix);
    EXPECT_EQ(dv[2], 65534.0);
    EXPECT_EQ(dv[3], 3.4028234663852886e38);
    EXPECT_EQ(dv[5], MT_F64_NODATA);

    // Fractions are cut off, not rounded: 65534.9 gives 65534. Negative values, NaN and anything
    // from 65535 up give 65535. The -0.5 case shows that the sign counts before the cut, which
    // alone would give 0.
    struct Case { double in; uint16_t out; };
    const Case cases[] = {{-0.5, 65535}, {0.9, 0}, {65534.9, 65534}, {65535.0, 65535}, {NAN, 65535}, {1e300, 65535}};
    for (int k = 0; k < 6; k++)
        dv[k] = cases[k].in;
    ASSERT_EQ(mt_double_to_intens(&d, &i.m), 0);
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(static_cast<uint16_t *>(i.m.matrix)[k], cases[k].out) << cases[k].in;

    // Same size but one row lower: the position of the window has to match too, in both
    // directions.
    Intens other({0, 1, 3, 2}, 1);
    EXPECT_EQ(mt_intens_to_double(&other.m, &d), ERR_WINDOWS_MISMATCHED);
    EXPECT_EQ(mt_double_to_intens(&d, &other.m), ERR_WINDOWS_MISMATCHED);
    mt_free_f64(&d);
}

TEST(IntensDouble, RowBands)
{
    Window w{5, 5, 2, 4};
    Intens i(w, 1);
    mt_matrix_t d;
    mt_init_f64(&d);
    ASSERT_EQ(mt_resize_f64(&d, &w, 0), 0);
    for (int k = 0; k < 8; k++) {
        static_cast<uint16_t *>(i.m.matrix)[k] = uint16_t(k + 1);
        static_cast<double *>(d.matrix)[k] = -1.0;
    }
    // Rows count from the top of the plane, not from the window's y of 5, and the end row is
    // excluded. Rows 1 and 2 of width 2 are elements 2 to 5, so the -1 marks around them stay.
    ASSERT_EQ(mt_intens_to_double_rows(&i.m, &d, 1, 3), 0);
    const double expect[8] = {-1, -1, 3, 4, 5, 6, -1, -1};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(static_cast<double *>(d.matrix)[k], expect[k]) << k;
    ASSERT_EQ(mt_intens_to_double_rows(&i.m, &d, 3, 3), 0);  // empty band
    ASSERT_EQ(mt_intens_to_double_rows(&i.m, &d, -5, 99), 0);  // clamped to the plane
    EXPECT_EQ(static_cast<double *>(d.matrix)[7], 8.0);
    ASSERT_EQ(mt_double_to_intens_rows(&d, &i.m, 2, 4), 0);
    EXPECT_EQ(static_cast<uint16_t *>(i.m.matrix)[7], 8);
    mt_free_f64(&d);
}

TEST(Map32Intens, Conversions)
{
    Window w{0, 0, 5, 1};
    mt_matrix_t d;
    mt_init_map32(&d);
    ASSERT_EQ(mt_resize_map32(&d, &w, 0), 0);
    // Values outside 0 to 65535 have no 16-bit form and become 65535, the no-data mark; 65535
    // itself therefore reads as no data too.
    const int32_t in[5] = {-1, 70000, 12, 65535, 65534};
    const uint16_t out[5] = {65535, 65535, 12, 65535, 65534};
    std::memcpy(d.matrix, in, sizeof in);
    Intens i(w, 1);
    ASSERT_EQ(mt_map32_to_intens(&d, &i.m), 0);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(static_cast<uint16_t *>(i.m.matrix)[k], out[k]) << in[k];
    // The way back cannot recover -1 or 70000: both are 65535 by now and return as
    // MT_MAP32_NODATA.
    ASSERT_EQ(mt_intens_to_map32(&i.m, &d), 0);
    const int32_t back[5] = {MT_MAP32_NODATA, MT_MAP32_NODATA, 12, MT_MAP32_NODATA, 65534};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(static_cast<int32_t *>(d.matrix)[k], back[k]);
    // The map is a single plane, so a matrix of two frames is refused in either direction.
    Intens two(w, 2);
    EXPECT_EQ(mt_map32_to_intens(&d, &two.m), ERR_INVALID_PARAM);
    EXPECT_EQ(mt_intens_to_map32(&two.m, &d), ERR_INVALID_PARAM);
    Intens other({0, 0, 4, 1}, 1);
    EXPECT_EQ(mt_map32_to_intens(&d, &other.m), ERR_WINDOWS_MISMATCHED);
    mt_free_map32(&d);
}

TEST(IntensCopy, WholeAndWindow)
{
    Window w{0, 0, 4, 3};
    Intens a(w, 3), b(w, 2);
    for (int f = 0; f < 3; f++)
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++)
                a.at(f, x, y) = pattern(f, x, y);
    a.m.max_value = 4095;
    // The destination's frame count decides: two of the three source frames are copied, and
    // max_value goes with them.
    ASSERT_EQ(mt_copy_intens(&a.m, &b.m), 0);
    EXPECT_EQ(b.at(1, 3, 2), pattern(1, 3, 2));
    EXPECT_EQ(b.m.max_value, 4095);
    EXPECT_EQ(mt_copy_intens(&b.m, &a.m), ERR_WINDOWS_MISMATCHED);  // too few frames
    Intens moved({1, 0, 4, 3}, 1);
    EXPECT_EQ(mt_copy_intens(&a.m, &moved.m), ERR_WINDOWS_MISMATCHED);

    // Here the destination has more frames than the source, and only its window has to lie inside
    // the source's. Pixels keep their frame coordinates, so (1, 1) lands on (1, 1).
    Intens part({1, 1, 2, 2}, 5);
    ASSERT_EQ(mt_copy_intens_window(&a.m, &part.m), 0);  // 3 frames copied
    for (int f = 0; f < 3; f++)
        for (int y = 1; y < 3; y++)
            for (int x = 1; x < 3; x++)
                EXPECT_EQ(part.at(f, x, y), pattern(f, x, y));
    EXPECT_EQ(mt_copy_intens_window(&part.m, &a.m), ERR_IMPROPER_WINDOW);
}

TEST(IntensFill, EveryFrame)
{
    Intens m({0, 0, 3, 2}, 2);
    mt_fill_intens(&m.m, 77);
    for (int k = 0; k < 12; k++)
        EXPECT_EQ(static_cast<uint16_t *>(m.m.matrix)[k], 77);
}

TEST(UnderSample, KeepsEvenRowsAndColumns)
{
    Intens m({8, 6, 4, 2}, 1);
    const uint16_t v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(m.m.matrix, v, sizeof v);
    // Works in place: of the rows 1 2 3 4 and 5 6 7 8, row 0 and columns 0 and 2 remain, giving 1
    // and 3. The window's sides halve but its x stays, and size is 8 = 4 * 2, the element count
    // before the halving.
    ASSERT_EQ(mt_under_sample_crunch_ac(&m.m), 0);
    EXPECT_EQ(m.m.window.width, 2);
    EXPECT_EQ(m.m.window.height, 1);
    EXPECT_EQ(m.m.window.x, 8);
    EXPECT_EQ(m.m.size, 8u);
    EXPECT_EQ(static_cast<uint16_t *>(m.m.matrix)[0], 1);
    EXPECT_EQ(static_cast<uint16_t *>(m.m.matrix)[1], 3);

    Intens big({0, 0, 6, 4}, 1);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++)
            big.at(0, x, y) = pattern(0, x, y);
    ASSERT_EQ(mt_under_sample_crunch_ac(&big.m), 0);
    for (int k = 0; k < 2; k++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(big.at(0, j, k), pattern(0, 2 * j, 2 * k));

    scratch::CapturePrint print;
    // One odd side is enough for a refusal; the message names both, and the window stays as it
    // was.
    Intens odd({0, 0, 3, 2}, 1);
    EXPECT_EQ(mt_under_sample_crunch_ac(&odd.m), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "mt_under_sample_crunch_ac: width = 3  or height = 2 not a mult of 2\n");
    EXPECT_EQ(odd.m.window.width, 3);
}

TEST(FrameBufCopy, WholeBetweenLayouts)
{
    for (uint32_t src_pf : {0u, 1u}) {
        for (uint32_t dst_pf : {0u, 1u}) {
            Buf a({3, 2, 10, 5}, 3, 2, 12, src_pf);
            // Built by hand because Buf would fill it with the same pattern, and a copy that did
            // nothing would then go unnoticed.
            mt_frame_buf_t d;
            mt_init_fb(&d);
            d.per_frame = dst_pf;
            Window w{3, 2, 10, 5};
            ASSERT_EQ(mt_alloc_frame_buf(&d, &w, 2, 2, 12), 0);
            ASSERT_EQ(mt_copy_frame_buf(&a.fb, &d), 0);
            // 16 * 8 * 2 bytes is a whole stored frame, so the margin around the window must be
            // copied as well.
            for (int f = 0; f < 2; f++)
                EXPECT_EQ(std::memcmp(mt_fb_frame(&d, f), mt_fb_frame(&a.fb, f), 16 * 8 * 2), 0);
            EXPECT_EQ(mt_copy_frame_buf(&d, &a.fb), ERR_WINDOWS_MISMATCHED);  // too few frames
            mt_free_fb(&d);
        }
    }
    Buf a({0, 0, 8, 4}, 2, 2, 12), b({0, 0, 8, 4}, 2, 1, 8);
    uint16_t before = b.get(1, 3, 3);
    EXPECT_EQ(mt_copy_frame_buf(&a.fb, &b.fb), ERR_INVALID_PARAM);
    EXPECT_EQ(b.get(1, 3, 3), before);
    Buf c({1, 0, 7, 4}, 2, 2, 12);  // same stored, other window
    EXPECT_EQ(mt_copy_frame_buf(&a.fb, &c.fb), ERR_WINDOWS_MISMATCHED);
}

TEST(FrameBufCopy, Window)
{
    Buf a({0, 0, 16, 8}, 3, 1, 8);
    mt_frame_buf_t d;
    mt_init_fb(&d);
    d.per_frame = 1;
    Window w{5, 3, 6, 4};
    ASSERT_EQ(mt_alloc_frame_buf(&d, &w, 4, 1, 8), 0);
    // The source has three frames and this buffer four; zeroing it first gives the last frame a
    // known value to be checked for.
    mt_zero_frame_buf(&d);
    ASSERT_EQ(mt_copy_frame_buf_window(&a.fb, &d), 0);
    const Window &s = d.stored;
    for (int f = 0; f < 4; f++)
        for (int y = w.y; y < w.y + w.height; y++)
            for (int x = w.x; x < w.x + w.width; x++) {
                uint8_t got = mt_fb_frame(&d, f)[(y - s.y) * s.width + (x - s.x)];
                EXPECT_EQ(got, f < 3 ? a.get(f, x, y) : 0) << f << x << y;  // three frames copied
            }
    // In this direction the source window does not cover the destination's, which is refused.
    EXPECT_EQ(mt_copy_frame_buf_window(&d, &a.fb), ERR_IMPROPER_WINDOW);
    // Changed by hand only to make the element sizes differ; it is put back before the buffer is
    // freed.
    d.elem_size = 2;
    EXPECT_EQ(mt_copy_frame_buf_window(&a.fb, &d), ERR_INVALID_PARAM);
    d.elem_size = 1;
    mt_free_fb(&d);
}
