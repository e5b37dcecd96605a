// Matrix conversions between frame buffers, intensity, data and double matrices; copies and under-sampling.
#include "core/mat_convert.h"

#include <algorithm>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"

namespace {

// Whether a matrix holds a block of at least n elements. An unsized destination is
// refused rather than written past its end.
bool holds(const mt_matrix_t *m, int64_t n) { return n == 0 || (m->matrix && int64_t{m->size} >= n); }

bool same_window(const Window &a, const Window &b) { return wn_relation(&a, &b) == WN_EQUAL; }

// WN_CONTAINS counts only in this direction: outer is the window copied from and inner the one
// copied to, so swapping the arguments would accept a destination larger than its source.
bool equal_or_contains(const Window &outer, const Window &inner)
{
    int r = wn_relation(&outer, &inner);
    return r == WN_EQUAL || r == WN_CONTAINS;
}

// A matrix matches a frame buffer by its capture window or its stored window.
bool matches_fb(const mt_matrix_t *m, const mt_frame_buf_t *fb)
{
    // Either match will do, because the pixels are later placed by the matrix window's own x and y
    // inside the stored frame (fb_offset), so both cases share one copying path.
    return same_window(m->window, fb->window) || same_window(m->window, fb->stored);
}

// Whether frames 0 .. n - 1 (or frame n - 1 alone) exist in the buffer's memory.
bool fb_has_frames(const mt_frame_buf_t *fb, int64_t n)
{
    // No frames asked for means nothing will be read or written, so a buffer without memory passes
    // here.
    if (n <= 0)
        return true;
    // Callers compare their frame count with n_buckets; this test is on n_blocks, the count
    // checked against memory, and both have to cover the request.
    if (!fb->matrix || n > int64_t{fb->n_blocks})
        return false;
    // A per_frame buffer also needs its frame_ptrs table; a contiguous one does not.
    return !fb->per_frame || fb->frame_ptrs;
}

// Byte offset of window w's first pixel inside a stored frame, and the byte step between rows.
ptrdiff_t fb_offset(const mt_frame_buf_t *fb, const Window &w)
{
    // Rows are counted in the stored width, not in w's. With stored at x 10, y 20 and 100 pixels
    // wide, a window at x 14, y 22 and 2-byte pixels start at (2 * 100 + 4) * 2 = 408 bytes. The
    // result stays inside the frame only when stored covers w.
    const Window &s = fb->stored;
    return (ptrdiff_t(w.y - s.y) * s.width + (w.x - s.x)) * ptrdiff_t(fb->elem_size);
}

// The step spans a whole stored row, so adding it to a pointer at a narrower window's first column
// lands on the same column one row down.
ptrdiff_t fb_row_step(const mt_frame_buf_t *fb) { return ptrdiff_t(fb->stored.width) * fb->elem_size; }

uint16_t read_pixel(const uint8_t *p, uint32_t elem_size)
{
    // Elements of two bytes or more give their first two bytes as the value. They go through
    // memcpy, so p needs no 16-bit alignment.
    if (elem_size < 2)
        return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// One frame of the buffer into one plane of the matrix (placement of the matrix window in stored).
void frame_to_plane(const mt_frame_buf_t *fb, int32_t frame, const Window &w, uint16_t *out, uint32_t full,
                    bool keep_sat)
{
    // Source rows advance by the stored row step while out advances by the window width, so the
    // plane is packed without gaps even when the window is only part of the stored frame. The
    // caller has already checked that the frame exists and that out has room for width * height
    // values.
    const uint8_t *row = mt_fb_frame(fb, frame) + fb_offset(fb, w);
    const ptrdiff_t step = fb_row_step(fb);
    const uint32_t es = fb->elem_size;
    // Locals, not the window's fields: the plane's 16-bit stores could otherwise alias them, which
    // keeps the compiler from counting (and vectorising) the loops.
    const int32_t width = w.width;
    const int32_t height = w.height;
    for (int32_t r = 0; r < height; r++, row += step, out += width) {
        if (es == 2) {
            const uint16_t *in = reinterpret_cast<const uint16_t *>(row);
            if (keep_sat) {
                // Both sides are 16-bit and no pixel has to be replaced, so the row can be copied
                // as raw bytes.
                std::memcpy(out, in, size_t(width) * 2);
            } else {
                for (int32_t c = 0; c < width; c++)
                    out[c] = in[c] < full ? in[c] : MT_INTENS_NODATA;
            }
        } else if (es == 1) {
            // 8-bit frames: a plain widening loop the compiler vectorises (the common camera case);
            // source and plane never overlap.
            const uint8_t *__restrict in = row;
            uint16_t *__restrict to = out;
            // An 8-bit pixel is at most 255, so with full above 255 none can reach it and the
            // comparison is dropped. With full = 255 the other loop runs, and a pixel of 255
            // becomes MT_INTENS_NODATA while 254 stays 254.
            if (keep_sat || full > 255) {
                for (int32_t c = 0; c < width; c++)
                    to[c] = in[c];
            } else {
                const uint8_t top = uint8_t(full);
                for (int32_t c = 0; c < width; c++)
                    to[c] = in[c] < top ? in[c] : MT_INTENS_NODATA;
            }
        } else {
            // Any other element size is stepped over es bytes at a time, and the comparison with
            // full sees just the 16-bit value that read_pixel returns.
            for (int32_t c = 0; c < width; c++) {
                uint16_t p = read_pixel(row + ptrdiff_t(c) * es, es);
                out[c] = (keep_sat || p < full) ? p : MT_INTENS_NODATA;
            }
        }
    }
}

// Caps a full scale that does not fit the matrix's 16-bit max_value: 4095 stays 4095, 70000
// becomes 65535, where a bare cast would wrap it to 4464.
uint16_t max_value_of(uint32_t full) { return full > 65535 ? 65535 : uint16_t(full); }

// Shared by both frame-to-intensity calls, so they report the same error when several things are
// wrong: windows first, then frame count, then elem_res. It runs before mt_fb_full_scale is used,
// so an elem_res below 1 never gets that far.
int check_frame_to_intens(const mt_frame_buf_t *fb, const mt_matrix_t *dst)
{
    if (!matches_fb(dst, fb))
        return ERR_WINDOWS_MISMATCHED;
    if (fb->n_buckets < dst->n_frames)
        return ERR_PARAM_OUT_OF_RANGE;
    if (fb->elem_res < 1)
        return ERR_BAD_PARAM;
    return 0;
}

// The row band [first, end) of a plane of the given window, clamped to the plane.
void clamp_band(const Window &w, int32_t *first, int32_t *end)
{
    // A negative height counts as 0, which keeps the clamp's bounds in order. For a plane of 8
    // rows, the band -5 to 12 becomes 0 to 8, and 9 to 12 becomes 8 to 8. A reversed band may stay
    // reversed, so callers test first >= end afterwards.
    int32_t h = w.height > 0 ? w.height : 0;
    *first = std::clamp(*first, 0, h);
    *end = std::clamp(*end, 0, h);
}

// Converts one band of rows at the same positions in both matrices, so disjoint bands touch
// disjoint elements and a plane can be done piecewise. An empty band succeeds without looking at
// either block.
int intens_to_double_band(const mt_matrix_t *src, mt_matrix_t *dst, int32_t first, int32_t end)
{
    if (!same_window(src->window, dst->window))
        return ERR_WINDOWS_MISMATCHED;
    clamp_band(src->window, &first, &end);
    if (first >= end)
        return 0;
    // The 64-bit width makes the two products below 64-bit as well. Rows 2 to 5 of a plane 100
    // wide are elements 200 to 499, and each block only needs to reach the band's end, 500
    // elements, not the whole plane.
    int64_t width = src->window.width;
    int64_t begin = first * width, stop = end * width;
    if (!holds(src, stop) || !holds(dst, stop))
        return ERR_INVALID_PARAM;
    const uint16_t *in = static_cast<const uint16_t *>(src->matrix);
    double *out = static_cast<double *>(dst->matrix);
    for (int64_t i = begin; i < stop; i++)
        out[i] = in[i] == MT_INTENS_NODATA ? MT_F64_NODATA : double(in[i]);
    return 0;
}

// The reverse of intens_to_double_band, with the same band clamping, the same size check up to the
// band's end and the same success for an empty band.
int double_to_intens_band(const mt_matrix_t *src, mt_matrix_t *dst, int32_t first, int32_t end)
{
    if (!same_window(src->window, dst->window))
        return ERR_WINDOWS_MISMATCHED;
    clamp_band(src->window, &first, &end);
    if (first >= end)
        return 0;
    int64_t width = src->window.width;
    int64_t begin = first * width, stop = end * width;
    if (!holds(src, stop) || !holds(dst, stop))
        return ERR_INVALID_PARAM;
    const double *in = static_cast<const double *>(src->matrix);
    uint16_t *out = static_cast<uint16_t *>(dst->matrix);
    for (int64_t i = begin; i < stop; i++) {
        // The fraction is cut off, not rounded: 12.9 gives 12 and 65534.9 gives 65534. The upper
        // bound is exclusive because 65535 itself is the no-data mark.
        double v = in[i];
        // Negative, too large and not-a-number values all fail this test.
        out[i] = (v >= 0.0 && v < 65535.0) ? uint16_t(v) : MT_INTENS_NODATA;
    }
    return 0;
}

}  // namespace

int mt_copy_intens(const mt_matrix_t *src, mt_matrix_t *dst)
{
    if (!same_window(src->window, dst->window) || src->n_frames < dst->n_frames)
        return ERR_WINDOWS_MISMATCHED;
    // The count follows dst's frames, so extra frames in src are ignored, and a negative frame
    // count is taken as 0.
    int64_t n = wn_pixel_count(&dst->window) * std::max<int16_t>(dst->n_frames, 0);
    if (!holds(src, n) || !holds(dst, n))
        return ERR_INVALID_PARAM;
    // With n = 0 the blocks may be null, since holds accepts that, so the copy is skipped;
    // max_value is still carried over below.
    if (n > 0)
        std::memmove(dst->matrix, src->matrix, size_t(n) * 2);
    dst->max_value = src->max_value;
    return 0;
}

int mt_copy_intens_window(const mt_matrix_t *src, mt_matrix_t *dst)
{
    if (!equal_or_contains(src->window, dst->window))
        return ERR_IMPROPER_WINDOW;
    int32_t frames = std::max<int32_t>(std::min(src->n_frames, dst->n_frames), 0);
    // Each side has its own plane size and row width, so the copy goes row by row. With src at x
    // 0, y 0 and 8 wide, and dst's window at x 2, y 1, every plane's copy starts at element 1 * 8
    // + 2 = 10. dst's max_value is left as it was.
    const Window &sw = src->window, &dw = dst->window;
    int64_t splane = wn_pixel_count(&sw), dplane = wn_pixel_count(&dw);
    if (!holds(src, splane * frames) || !holds(dst, dplane * frames))
        return ERR_INVALID_PARAM;
    const uint16_t *in = static_cast<const uint16_t *>(src->matrix);
    uint16_t *out = static_cast<uint16_t *>(dst->matrix);
    ptrdiff_t off = ptrdiff_t(dw.y - sw.y) * sw.width + (dw.x - sw.x);
    for (int32_t f = 0; f < frames; f++) {
        const uint16_t *row = in + f * splane + off;
        uint16_t *orow = out + f * dplane;
        for (int32_t r = 0; r < dw.height; r++, row += sw.width, orow += dw.width)
            std::memmove(orow, row, size_t(dw.width) * 2);
    }
    return 0;
}

int mt_intens_to_double(const mt_matrix_t *src, mt_matrix_t *dst)
{
    // The whole plane is the band from row 0 to the window's height, so the full and the row-wise
    // calls share their checks and rounding rules.
    return intens_to_double_band(src, dst, 0, src->window.height);
}

int mt_intens_to_double_rows(const mt_matrix_t *src, mt_matrix_t *dst, int32_t first, int32_t end)
{
    return intens_to_double_band(src, dst, first, end);
}

int mt_double_to_intens(const mt_matrix_t *src, mt_matrix_t *dst)
{
    return double_to_intens_band(src, dst, 0, src->window.height);
}

int mt_double_to_intens_rows(const mt_matrix_t *src, mt_matrix_t *dst, int32_t first, int32_t end)
{
    return double_to_intens_band(src, dst, first, end);
}

int mt_frame_to_intens(const mt_frame_buf_t *fb, mt_matrix_t *dst, uint8_t keep_sat)
{
    if (int rc = check_frame_to_intens(fb, dst))
        return rc;
    int32_t frames = std::max<int16_t>(dst->n_frames, 0);
    int64_t plane = wn_pixel_count(&dst->window);
    // Both memory checks come before the first store, so a refused call leaves dst's values and
    // max_value unchanged.
    if (!fb_has_frames(fb, frames) || !holds(dst, plane * frames))
        return ERR_INVALID_PARAM;
    uint32_t full = mt_fb_full_scale(fb);
    uint16_t *out = static_cast<uint16_t *>(dst->matrix);
    // An empty window may come with a null matrix, so no plane is touched; max_value is set all
    // the same.
    if (plane > 0)
        for (int32_t f = 0; f < frames; f++)
            frame_to_plane(fb, f, dst->window, out + f * plane, full, keep_sat != 0);
    dst->max_value = max_value_of(full);
    return 0;
}

int mt_frame_to_intens_1(const mt_frame_buf_t *fb, mt_matrix_t *dst, int32_t frame, uint8_t keep_sat)
{
    if (int rc = check_frame_to_intens(fb, dst))
        return rc;
    if (frame < 0 || frame >= fb->n_buckets)
        return ERR_PARAM_OUT_OF_RANGE;
    int64_t plane = wn_pixel_count(&dst->window);
    // Passing frame + 1 asks whether that frame lies within the buffer's memory. dst needs room
    // for a single plane here, though the shared check still compares n_buckets with all of dst's
    // frames.
    if (!fb_has_frames(fb, int64_t{frame} + 1) || !holds(dst, plane))
        return ERR_INVALID_PARAM;
    uint32_t full = mt_fb_full_scale(fb);
    if (plane > 0)
        frame_to_plane(fb, frame, dst->window, static_cast<uint16_t *>(dst->matrix), full, keep_sat != 0);
    dst->max_value = max_value_of(full);
    return 0;
}

int mt_intens_to_frame(const mt_matrix_t *src, mt_frame_buf_t *fb)
{
    if (!matches_fb(src, fb))
        return ERR_WINDOWS_MISMATCHED;
    if (fb->n_buckets < src->n_frames)
        return ERR_PARAM_OUT_OF_RANGE;
    if (fb->elem_res < 1)
        return ERR_BAD_PARAM;
    int32_t frames = std::max<int16_t>(src->n_frames, 0);
    const Window &w = src->window;
    int64_t plane = wn_pixel_count(&w);
    if (!fb_has_frames(fb, frames) || !holds(src, plane * frames))
        return ERR_INVALID_PARAM;
    if (plane == 0)
        return 0;
    uint32_t full = mt_fb_full_scale(fb);
    const uint32_t es = fb->elem_size;
    const ptrdiff_t step = fb_row_step(fb);
    const uint16_t *in = static_cast<const uint16_t *>(src->matrix);
    for (int32_t f = 0; f < frames; f++) {
        uint8_t *row = mt_fb_frame(fb, f) + fb_offset(fb, w);
        for (int32_t r = 0; r < w.height; r++, row += step, in += w.width) {
            for (int32_t c = 0; c < w.width; c++) {
                // The no-data value 65535 is clamped like any other. With a full scale of 4095 it
                // is stored as 4095, and mt_frame_to_intens without keep_sat turns that back into
                // 65535, so saturated pixels survive the round trip.
                uint32_t v = in[c] >= full ? full : in[c];
                uint8_t *p = row + ptrdiff_t(c) * es;
                if (es < 2) {
                    *p = uint8_t(v);
                } else {
                    // Just the first two bytes of an element are written; wider elements keep
                    // their remaining bytes. The memcpy needs no alignment of p.
                    uint16_t v16 = uint16_t(v);
                    std::memcpy(p, &v16, 2);
                }
            }
        }
    }
    return 0;
}

int mt_map32_to_intens(const mt_matrix_t *src, mt_matrix_t *dst)
{
    if (!same_window(src->window, dst->window))
        return ERR_WINDOWS_MISMATCHED;
    if (dst->n_frames != 1)
        return ERR_INVALID_PARAM;
    int64_t n = wn_pixel_count(&src->window);
    if (!holds(src, n) || !holds(dst, n))
        return ERR_INVALID_PARAM;
    const int32_t *in = static_cast<const int32_t *>(src->matrix);
    uint16_t *out = static_cast<uint16_t *>(dst->matrix);
    for (int64_t i = 0; i < n; i++) {
        // Seen as unsigned, a negative value becomes huge (-1 is 4294967295), so the single
        // comparison below catches negatives and large values alike.
        uint32_t v = uint32_t(in[i]);
        out[i] = v >= 65535 ? MT_INTENS_NODATA : uint16_t(v);
    }
    return 0;
}

int mt_intens_to_map32(const mt_matrix_t *src, mt_matrix_t *dst)
{
    if (!same_window(src->window, dst->window))
        return ERR_WINDOWS_MISMATCHED;
    if (src->n_frames != 1)
        return ERR_INVALID_PARAM;
    int64_t n = wn_pixel_count(&src->window);
    if (!holds(src, n) || !holds(dst, n))
        return ERR_INVALID_PARAM;
    const uint16_t *in = static_cast<const uint16_t *>(src->matrix);
    int32_t *out = static_cast<int32_t *>(dst->matrix);
    for (int64_t i = 0; i < n; i++)
        out[i] = in[i] < MT_INTENS_NODATA ? int32_t{in[i]} : MT_MAP32_NODATA;
    return 0;
}

void mt_fill_intens(mt_matrix_t *m, uint16_t value)
{
    int64_t n = wn_pixel_count(&m->window) * std::max<int16_t>(m->n_frames, 0);
    if (!m->matrix)
        return;
    // A block smaller than the window calls for is filled as far as it reaches, where the copying
    // calls would return an error.
    n = std::min<int64_t>(n, m->size);
    std::fill_n(static_cast<uint16_t *>(m->matrix), n, value);
}

int mt_under_sample_crunch_ac(mt_matrix_t *m)
{
    int32_t w = m->window.width, h = m->window.height;
    if ((w & 1) || (h & 1)) {
        u_print_hook("mt_under_sample_crunch_ac: width = %d  or height = %d not a mult of 2\n", w, h);
        return ERR_INVALID_PARAM;
    }
    if (w <= 0 || h <= 0 || !holds(m, int64_t{w} * h))
        return w < 0 || h < 0 ? ERR_INVALID_PARAM : 0;
    // Even columns of even rows: row 2k, column 2j lands at k * (w / 2) + j.
    uint16_t *d = static_cast<uint16_t *>(m->matrix);
    // Packing in place works because the write position never passes the read position. A 4 x 4
    // plane reads elements 0, 2, 8 and 10 and writes them to 0, 1, 2 and 3.
    uint16_t *out = d;
    for (int32_t r = 0; r < h; r += 2) {
        const uint16_t *row = d + ptrdiff_t(r) * w;
        for (int32_t c = 0; c < w; c += 2)
            *out++ = row[c];
    }
    // The window shrinks only after the loop, which needs the old width to find its rows. m->size
    // keeps the block's full element count.
    m->window.width = int16_t(w / 2);
    m->window.height = int16_t(h / 2);
    return 0;
}

int mt_copy_frame_buf(const mt_frame_buf_t *src, mt_frame_buf_t *dst)
{
    if (!same_window(src->window, dst->window) || !same_window(src->stored, dst->stored) ||
        src->n_buckets < dst->n_buckets)
        return ERR_WINDOWS_MISMATCHED;
    if (src->elem_size != dst->elem_size)
        return ERR_INVALID_PARAM;
    int32_t frames = std::max<int16_t>(dst->n_buckets, 0);
    if (!fb_has_frames(src, frames) || !fb_has_frames(dst, frames))
        return ERR_INVALID_PARAM;
    // Whole stored frames are copied, including pixels outside the capture window, which is why
    // both windows had to be equal above.
    size_t frame = size_t(src->stored.width) * size_t(src->stored.height) * src->elem_size;
    if (frames == 0 || frame == 0)
        return 0;
    // Two contiguous buffers are copied in one move. If either side is per_frame, its frames need
    // not follow each other in memory, so each one is looked up by mt_fb_frame.
    if (!src->per_frame && !dst->per_frame) {
        std::memmove(dst->matrix, src->matrix, frame * size_t(frames));
    } else {
        for (int32_t f = 0; f < frames; f++)
            std::memmove(mt_fb_frame(dst, f), mt_fb_frame(src, f), frame);
    }
    return 0;
}

int mt_copy_frame_buf_window(const mt_frame_buf_t *src, mt_frame_buf_t *dst)
{
    if (!equal_or_contains(src->window, dst->window))
        return ERR_IMPROPER_WINDOW;
    // Rows are moved as raw bytes, so the two pixel sizes must agree.
    if (src->elem_size != dst->elem_size)
        return ERR_INVALID_PARAM;
    int32_t frames = std::max<int32_t>(std::min(src->n_buckets, dst->n_buckets), 0);
    if (!fb_has_frames(src, frames) || !fb_has_frames(dst, frames))
        return ERR_INVALID_PARAM;
    const Window &w = dst->window;
    if (w.width <= 0 || w.height <= 0)
        return 0;
    size_t row_bytes = size_t(w.width) * dst->elem_size;
    for (int32_t f = 0; f < frames; f++) {
        // The same window is located separately in each buffer, since their stored windows may
        // differ in origin and width. Each stored window has to cover dst's window for these
        // offsets to stay inside the frames.
        const uint8_t *in = mt_fb_frame(src, f) + fb_offset(src, w);
        uint8_t *out = mt_fb_frame(dst, f) + fb_offset(dst, w);
        for (int32_t r = 0; r < w.height; r++, in += fb_row_step(src), out += fb_row_step(dst))
            std::memmove(out, in, row_bytes);
    }
    return 0;
}
