// Small 32-bit map utilities of the connect fit masks: copies by label, counts, means, clipping, gradients.
#include "analysis/cn_maputil.h"

#include <cstdlib>

#include "core/err.h"
#include "core/matrix.h"

namespace {

// The window to work on: the map's own, or a given one equal to it or inside it.
int pick_window(const mt_matrix_t *map, const Window *w, Window *out)
{
    if (!w) {
        *out = map->window;
        return 0;
    }
    // A window that sticks out of the map is refused instead of clipped, so the loops that use the
    // result can walk it without bounds checks of their own.
    const int rel = wn_relation(w, &map->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_IMPROPER_WINDOW;
    *out = *w;
    return 0;
}

// x and y are in the map window's coordinates, not offsets from the start of its storage. The
// pointer is writable even though the map is const, which clip relies on.
int32_t *pixel(const mt_matrix_t *m, int32_t x, int32_t y)
{
    return wn_pixel_ptr_map32(m, wn_point_t{static_cast<int16_t>(x), static_cast<int16_t>(y)});
}

// Calls f(value pointer) for every pixel of the window w of map.
template <typename F>
void for_each_pixel(const mt_matrix_t *map, const Window &w, F f)
{
    // Rows run in window coordinates because pixel() expects them, while columns are offsets from
    // the row's first pixel.
    for (int32_t y = w.y; y < w.y + w.height; ++y) {
        int32_t *p = pixel(map, w.x, y);
        for (int32_t x = 0; x < w.width; ++x)
            f(p[x]);
    }
}

// Shared by both means. The result is zeroed first, so a refused window or a map with no valid
// pixel leaves 0.0 beside the error status.
int mean_of(const mt_matrix_t *map, const Window *w, double *mean, bool absolute)
{
    *mean = 0.0;
    Window win;
    int status = pick_window(map, w, &win);
    if (status != 0)
        return status;
    double sum = 0;
    int64_t n = 0;
    for_each_pixel(map, win, [&](int32_t &v) {
        if (v < MT_MAP32_NODATA) {
            // The value is widened to double before the absolute value is taken, so the most
            // negative 32-bit number cannot overflow. Pixels -4 and 2 give a mean of -1 but an
            // absolute mean of 3.
            sum += absolute ? std::abs(static_cast<double>(v)) : static_cast<double>(v);
            ++n;
        }
    });
    if (n == 0)
        return ERR_ALL_BAD_DATA;
    *mean = sum / static_cast<double>(n);
    return 0;
}

int clip(mt_matrix_t *map, const Window *w, int32_t value, bool above)
{
    if (!map || !map->matrix || value == MT_MAP32_NODATA)
        return ERR_INVALID_PARAM;
    Window win;
    int status = pick_window(map, w, &win);
    if (status != 0)
        return status;
    // The comparison is strict: clipping above 100 keeps 100 and invalidates 101. Pixels that are
    // already invalid are left with the value they have.
    for_each_pixel(map, win, [&](int32_t &v) {
        if (v < MT_MAP32_NODATA && (above ? v > value : v < value))
            v = MT_MAP32_NODATA;
    });
    return 0;
}

}  // namespace

// Pixels of dst without a matching label keep their old contents, so several calls can build up
// one map from different labels.
int mt_copy_by_label(const mt_matrix_t *src, const Window *w, const mt_matrix_t *labels, int32_t value,
                     int32_t mode, mt_matrix_t *dst)
{
    if (mode < MT_LABEL_EQUAL || mode > MT_LABEL_ANY_BIT)
        return ERR_INVALID_PARAM;
    Window win;
    int status = pick_window(src, w, &win);
    if (status != 0)
        return status;
    // Only the given window is checked strictly; the label map and dst merely narrow it. No
    // overlap counts as nothing to copy and returns 0.
    if (wn_intersect(&win, &labels->window, &win) != 0 || wn_intersect(&win, &dst->window, &win) != 0)
        return 0;
    for (int32_t y = win.y; y < win.y + win.height; ++y) {
        const int32_t *s = pixel(src, win.x, y);
        const int32_t *l = pixel(labels, win.x, y);
        int32_t *d = pixel(dst, win.x, y);
        for (int32_t x = 0; x < win.width; ++x) {
            const int32_t lab = l[x];
            // This test must come before the bit modes: in two's complement -1 has all bits set
            // and would match any mask.
            if (lab < 0)
                continue;
            // With value 6, label 2 matches any-bit (2 & 6 is 2) but not all-bits, and label 7
            // matches both. With value 0, all-bits takes any non-negative label and any-bit takes
            // none.
            const bool match = mode == MT_LABEL_EQUAL      ? lab == value
                               : mode == MT_LABEL_ALL_BITS ? (lab & value) == value
                                                           : (lab & value) != 0;
            if (match)
                d[x] = s[x];
        }
    }
    return 0;
}

int mt_label_valid(const mt_matrix_t *map, const Window *w, mt_matrix_t *labels, int32_t value)
{
    if (!labels->matrix)
        return ERR_INVALID_PARAM;
    Window win;
    int status = pick_window(map, w, &win);
    if (status != 0)
        return status;
    if (wn_intersect(&win, &labels->window, &win) != 0)
        return 0;
    for (int32_t y = win.y; y < win.y + win.height; ++y) {
        const int32_t *s = pixel(map, win.x, y);
        int32_t *l = pixel(labels, win.x, y);
        for (int32_t x = 0; x < win.width; ++x)
            if (s[x] < MT_MAP32_NODATA)
                l[x] = value;
    }
    return 0;
}

// Unlike the means, a map with no valid pixel is no error here: the count is 0 and so is the
// status.
int mt_count_valid(const mt_matrix_t *map, const Window *w, int32_t *count)
{
    *count = 0;
    Window win;
    int status = pick_window(map, w, &win);
    if (status != 0)
        return status;
    int32_t n = 0;
    for_each_pixel(map, win, [&](int32_t &v) { n += v < MT_MAP32_NODATA; });
    *count = n;
    return 0;
}

int mt_mean_valid(const mt_matrix_t *map, const Window *w, double *mean)
{
    return mean_of(map, w, mean, false);
}

int mt_mean_abs_valid(const mt_matrix_t *map, const Window *w, double *mean)
{
    return mean_of(map, w, mean, true);
}

int mt_clip_above(mt_matrix_t *map, const Window *w, int32_t value)
{
    return clip(map, w, value, true);
}

int mt_clip_below(mt_matrix_t *map, const Window *w, int32_t value)
{
    return clip(map, w, value, false);
}

// Both maps are indexed directly with the input's width, hence the demand for identical windows.
// They must not share storage, because out is overwritten before in is read.
int mt_diff_gradient(const mt_matrix_t *in, mt_matrix_t *out)
{
    if (!wn_identical(&in->window, &out->window))
        return ERR_IMPROPER_WINDOW;
    const int64_t w = in->window.width;
    const int32_t h = in->window.height;
    const int32_t *a = static_cast<const int32_t *>(in->matrix);
    int32_t *o = static_cast<int32_t *>(out->matrix);
    constexpr int64_t kLow = -0x4000000, kHigh = 0x4000000;
    auto grad = [](int32_t p, int32_t q) -> int64_t {
        // An undefined difference becomes a value outside the accepted range, so the range test
        // below rejects it together with gradients that are too large.
        if (p >= MT_MAP32_NODATA || q >= MT_MAP32_NODATA)
            return INT64_MAX;
        // Subtracting in 64 bits avoids overflow for neighbours of opposite sign. Neighbours 10
        // and 4 give 12.
        return 2 * std::llabs(static_cast<int64_t>(p) - q);
    };
    // Pixels that neither pass reaches, such as the four corners, keep this marker.
    for (int64_t i = 0; i < w * h; ++i)
        o[i] = MT_MAP32_NODATA;
    for (int32_t y = 0; y < h; ++y)
        for (int64_t x = 1; x + 1 < w; ++x) {
            const int64_t g = grad(a[y * w + x - 1], a[y * w + x + 1]);
            if (g >= kLow && g < kHigh)
                o[y * w + x] = static_cast<int32_t>(g);
        }
    // The vertical pass writes where the horizontal one left nothing or a smaller value: 12 across
    // and 20 down give 20. The first and last rows keep their horizontal result.
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t g = grad(a[(y - 1) * w + x], a[(y + 1) * w + x]);
            int32_t &d = o[y * w + x];
            if (g >= kLow && g < kHigh && (d >= MT_MAP32_NODATA || d < g))
                d = static_cast<int32_t>(g);
        }
    return 0;
}

int mt_alloc_like32(const mt_matrix_t *model, mt_matrix_t *m)
{
    m->window = model->window;
    return mt_alloc_map32(m);
}
