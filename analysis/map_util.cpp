// Data-map utilities: difference of two maps, counts of another phase period, range of valid values,
// fills and copies.
#include "analysis/map_util.h"

#include <algorithm>
#include <cstring>

#include "core/err.h"
#include "core/window.h"

namespace {

// Combines, rescales, measures, fills and copies maps stored row by row, where the matrix holds
// just the pixels of the map's window. Windows are given in shared frame coordinates, so a pixel
// is found by subtracting the origin of its map's window. The two-map routines compare or
// intersect the windows before touching pixels and return an error status when they do not fit. In
// the 32-bit arithmetic, values from MT_MAP32_NODATA upward count as invalid and never enter a
// result.
bool inside_or_equal(const Window *w, const Window *outer)
{
    const int rel = wn_relation(w, outer);
    return rel == WN_EQUAL || rel == WN_INSIDE;
}

// frame_row is a frame coordinate and is not checked against the window. With window.y = 10 and
// width 100, row 12 starts 200 values into the data. The product is taken in 64 bits so that large
// maps do not overflow it.
int32_t *row_of(const mt_matrix_t *m, int32_t frame_row)
{
    return static_cast<int32_t *>(m->matrix) + static_cast<int64_t>(frame_row - m->window.y) * m->window.width;
}

}  // namespace

int mt_subtract_maps(mt_matrix_t *a, const mt_matrix_t *b, int32_t low, int32_t high)
{
    Window ov;
    if (wn_intersect(&a->window, &b->window, &ov) != 0)
        return ERR_WINDOWS_DISJOINT;
    const Window &wa = a->window;
    const Window &wb = b->window;
    int status = 0;
    // Columns here are counted from the left edge of a. If a starts at x = 10 with width 50 and
    // the overlap at x = 20 with width 30, ov_x0 is 10 and ov_x1 is 40, so columns 0-9 and 40-49
    // become invalid.
    const int32_t ov_x0 = ov.x - wa.x;             // first overlap column of a
    const int32_t ov_x1 = ov_x0 + ov.width;        // one past the last
    for (int32_t y = wa.y; y < wa.y + wa.height; ++y) {
        int32_t *pa = row_of(a, y);
        if (y < ov.y || y >= ov.y + ov.height) {
            std::fill(pa, pa + wa.width, MT_MAP32_NODATA);
            continue;
        }
        // pb points at b's first overlap column, hence the index c - ov_x0 below. It is formed
        // only for rows inside the overlap, because b has no other rows in common with a.
        const int32_t *pb = row_of(b, y) + (ov.x - wb.x);
        std::fill(pa, pa + ov_x0, MT_MAP32_NODATA);
        for (int32_t c = ov_x0; c < ov_x1; ++c) {
            const int32_t va = pa[c];
            const int32_t vb = pb[c - ov_x0];
            if (va >= MT_MAP32_NODATA || vb >= MT_MAP32_NODATA) {
                pa[c] = MT_MAP32_NODATA;
                continue;
            }
            const int64_t d = static_cast<int64_t>(va) - vb;
            // The map keeps the 32-bit difference; the check uses the exact one,
            // so a wrapped difference is reported too.
            pa[c] = static_cast<int32_t>(static_cast<uint32_t>(va) - static_cast<uint32_t>(vb));
            if (d > high || d < low)
                status = ERR_SUBTRACT_OVERFLOW;
        }
        std::fill(pa + ov_x1, pa + wa.width, MT_MAP32_NODATA);
    }
    return status;
}

// Each output depends only on the input at the same index, so src and dst may share one data
// block. On overflow the loop stops at once and the pixels already written stay changed.
int mt_rescale_map32(const mt_matrix_t *src, mt_matrix_t *dst, int32_t from_period, int32_t to_period)
{
    if (wn_relation(&src->window, &dst->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    // The tests below 1 come first and protect the remainders from a zero divisor. Equal periods
    // pass and give factor 1, a plain copy with the invalid values normalised.
    if (from_period < 1 || to_period < 1 || (from_period % to_period != 0 && to_period % from_period != 0))
        return ERR_PARAM_OUT_OF_RANGE;
    const bool up = to_period >= from_period;
    const int64_t factor = up ? to_period / from_period : from_period / to_period;
    const int64_t n = wn_pixel_count(&src->window);
    const auto *s = static_cast<const int32_t *>(src->matrix);
    auto *d = static_cast<int32_t *>(dst->matrix);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t v = s[i];
        if (v >= MT_MAP32_NODATA) {
            d[i] = MT_MAP32_NODATA;
            continue;
        }
        int64_t scaled;
        if (up)
            scaled = v * factor;
        else  // halves away from zero
            scaled = v >= 0 ? (v + factor / 2) / factor : -((-v + factor / 2) / factor);
        // The upper limit is the invalid marker, not INT32_MAX, so a valid count cannot turn into
        // an invalid one by scaling.
        if (scaled < INT32_MIN || scaled >= MT_MAP32_NODATA)
            return ERR_MULTIPLY_OVERFLOW;
        d[i] = static_cast<int32_t>(scaled);
    }
    return 0;
}

int mt_map_min_max(const mt_matrix_t *map, int32_t *min, int32_t *max)
{
    // The start values lie at the opposite ends of the range, so the first valid pixel sets both
    // results. Both outputs are written even when the status is an error.
    int32_t lo = 0x7FFFFFFF;
    int32_t hi = static_cast<int32_t>(0x80000000u);
    const int64_t n = wn_pixel_count(&map->window);
    const int32_t *p = static_cast<const int32_t *>(map->matrix);
    bool any = false;
    for (int64_t i = 0; i < n; ++i) {
        const int32_t v = p[i];
        if (v >= MT_MAP32_NODATA)
            continue;
        any = true;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    *min = lo;
    *max = hi;
    return any ? 0 : ERR_ALL_BAD_DATA;
}

// The count comes from the window alone; the data pointer and the allocated size are not checked.
void mt_fill_map32(mt_matrix_t *map, int32_t value)
{
    const int64_t n = wn_pixel_count(&map->window);
    std::fill(static_cast<int32_t *>(map->matrix), static_cast<int32_t *>(map->matrix) + n, value);
}

void mt_fill_map16(mt_matrix_t *img, uint16_t value)
{
    const int64_t n = wn_pixel_count(&img->window);
    std::fill(static_cast<uint16_t *>(img->matrix), static_cast<uint16_t *>(img->matrix) + n, value);
}

int mt_fill_window16(mt_matrix_t *img, const Window *w, uint16_t value)
{
    if (img == nullptr || img->matrix == nullptr || w == nullptr)
        return ERR_BAD_PARAM;
    if (!inside_or_equal(w, &img->window))
        return ERR_IMPROPER_WINDOW;
    const Window &iw = img->window;
    auto *data = static_cast<uint16_t *>(img->matrix);
    for (int32_t r = 0; r < w->height; ++r) {
        // Offset of the first pixel of row r. For an image window at (4, 2) with width 100 and w
        // at (10, 5), row 0 starts at 3 * 100 + 6 = 306.
        uint16_t *row = data + static_cast<int64_t>(w->y - iw.y + r) * iw.width + (w->x - iw.x);
        std::fill(row, row + w->width, value);
    }
    return 0;
}

int mt_copy_map32(const mt_matrix_t *src, mt_matrix_t *dst)
{
    if (wn_relation(&src->window, &dst->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    const int64_t n = wn_pixel_count(&src->window);
    // An empty map may have no data block, and memmove must not be given null pointers even for
    // zero bytes.
    if (n > 0)
        std::memmove(dst->matrix, src->matrix, static_cast<size_t>(n) * sizeof(int32_t));
    return 0;
}

int mt_copy_window32(const mt_matrix_t *src, const Window *src_win, mt_matrix_t *dst, const Window *dst_win)
{
    // Equal sizes together with both containment tests keep each row copy inside both maps.
    if (!inside_or_equal(src_win, &src->window) || !inside_or_equal(dst_win, &dst->window) ||
        src_win->width != dst_win->width || src_win->height != dst_win->height)
        return ERR_IMPROPER_WINDOW;
    for (int32_t r = 0; r < src_win->height; ++r) {
        const int32_t *s = row_of(src, src_win->y + r) + (src_win->x - src->window.x);
        int32_t *d = row_of(dst, dst_win->y + r) + (dst_win->x - dst->window.x);
        std::memmove(d, s, static_cast<size_t>(src_win->width) * sizeof(int32_t));
    }
    return 0;
}
