// Connect fit masks: gradient-magnitude histograms and their peak limits, the per-region fit mask.
#include "analysis/cn_fitmask.h"

#include <algorithm>
#include <cmath>

#include "analysis/cn_maputil.h"
#include "analysis/cn_search.h"
#include "analysis/map_util.h"
#include "analysis/sgolay.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// Selects the pixels of one region whose gradient magnitude is typical for it, for use as a fit
// mask. cn_region_fit_mask cuts the region out of the map, and cn_histogram_limits turns the
// cut-out into a gradient map, builds its histogram, finds the main peak through a slope line and
// returns the value range around it. Pixels outside that range are clipped, and the rest are
// counted and labelled in the mask. Each stage passes on a status, and a nonzero one skips the
// later stages while the scratch maps and lines are still freed.
int32_t round_away(double v)
{
    const double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    // Limits are tested before the cast because converting a double beyond the int32 range is
    // undefined.
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

mt_pair_t *pairs(const mt_vector_t *v)
{
    return static_cast<mt_pair_t *>(v->data);
}

// Bounding box (window coordinates) of the label's pixels inside box.
bool label_extent(const mt_matrix_t *labels, int32_t label, const cn_region_t *box, Window *out)
{
    const int32_t w = labels->window.width;
    int32_t x0 = 0, y0 = 0, x1 = w - 1, y1 = labels->window.height - 1;
    // The box is cut to the label map, so one that reaches over the edge cannot cause reads
    // outside it.
    if (box) {
        x0 = std::max<int32_t>(x0, box->xmin);
        y0 = std::max<int32_t>(y0, box->ymin);
        x1 = std::min<int32_t>(x1, box->xmax);
        y1 = std::min<int32_t>(y1, box->ymax);
    }
    const int32_t *l = static_cast<const int32_t *>(labels->matrix);
    int32_t xmin = INT32_MAX, xmax = -1, ymin = INT32_MAX, ymax = -1;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (l[static_cast<int64_t>(y) * w + x] == label) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
    // xmax is still -1 when no pixel carried the label, and out is then left unset.
    if (xmax < 0)
        return false;
    // The search runs in window coordinates; adding the window origin gives map coordinates, which
    // the copy and fill in cn_region_fit_mask work with.
    out->x = static_cast<int16_t>(labels->window.x + xmin);
    out->y = static_cast<int16_t>(labels->window.y + ymin);
    out->width = static_cast<int16_t>(xmax - xmin + 1);
    out->height = static_cast<int16_t>(ymax - ymin + 1);
    return true;
}

// Sets every pixel of window w (map coordinates) of a 32-bit map to value.
void fill_window(mt_matrix_t *m, const Window &w, int32_t value)
{
    for (int32_t y = w.y; y < w.y + w.height; ++y) {
        int32_t *p = wn_pixel_ptr_map32(m, wn_point_t{w.x, static_cast<int16_t>(y)});
        std::fill(p, p + w.width, value);
    }
}

}  // namespace

int cn_map_histogram(const mt_matrix_t *map, int32_t bins, int32_t lowest, double width, mt_vector_t *hist)
{
    // Initialised before the first return, so the caller can free the line whatever the status.
    mt_init_pairs(hist);
    if (bins < 1)
        return ERR_PARAM_OUT_OF_RANGE;
    int status = mt_resize_pairs(hist, static_cast<uint32_t>(bins), 0);
    if (status != 0)
        return status;
    mt_pair_t *h = pairs(hist);
    for (int32_t i = 0; i < bins; ++i)
        h[i] = mt_pair_t{static_cast<float>(i), 0.0f};
    // A map whose valid values are all equal reaches this with width 0. The histogram stays empty,
    // and cn_peak_range then reports ERR_ALL_BAD_DATA.
    if (width == 0.0)
        return 0;
    const int64_t n = static_cast<int64_t>(map->window.width) * map->window.height;
    const int32_t *v = static_cast<const int32_t *>(map->matrix);
    for (int64_t i = 0; i < n; ++i) {
        if (v[i] >= MT_MAP32_NODATA)
            continue;
        const double f = (static_cast<double>(v[i]) - lowest) / width;
        if (!(f >= 0.0 && f < bins))
            continue;  // outside the histogram's range
        // With lowest 0 and width 2 a value of 7 gives f = 3.5, so bins 3 and 4 get 0.5 each. In
        // the last bin the share of the bin above it is dropped.
        const int32_t k = static_cast<int32_t>(f);
        const double frac = f - k;
        h[k].y += static_cast<float>(1.0 - frac);
        if (k + 1 != bins)
            h[k + 1].y += static_cast<float>(frac);
    }
    return 0;
}

int cn_slope_filter(const mt_vector_t *in, mt_vector_t *out, int32_t w)
{
    mt_init_pairs(out);
    const int32_t n = static_cast<int32_t>(in->count);
    const int32_t half = (w - 1) / 2;
    // Rejects windows that do not fit the line, so that at least one bin has a full set of
    // neighbours.
    if (w < 1 || w >= n || half > n - half - 1)
        return ERR_PARAM_OUT_OF_RANGE;
    int status = mt_resize_pairs(out, static_cast<uint32_t>(n), 0);
    if (status != 0)
        return status;
    const mt_pair_t *s = pairs(in);
    mt_pair_t *d = pairs(out);
    for (int32_t i = 0; i < n; ++i)
        d[i] = mt_pair_t{static_cast<float>(i), 0.0f};
    // The sum is positive where the histogram rises and negative where it falls: w = 3 over 1, 2,
    // 4 gives -1 + 4 = 3. The half bins at either end keep slope 0.
    for (int32_t i = half; i <= n - half - 1; ++i) {
        double sum = 0;
        for (int32_t k = -half; k <= half; ++k)
            sum += static_cast<double>(k) * s[i + k].y;
        d[i].y = static_cast<float>(sum);
    }
    return 0;
}

void cn_slope_peak_index(const mt_vector_t *slope, int32_t *index)
{
    const int32_t n = static_cast<int32_t>(slope->count);
    const mt_pair_t *s = pairs(slope);
    *index = 0;
    if (n < 3)
        return;
    // r becomes the bin of the steepest rise, the first one on a tie. Values of 2^31 and above and
    // NaN are passed over.
    int32_t r = -1;
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (!(s[i].y < 2147483648.0f))
            continue;
        if (r < 0 || s[i].y > s[r].y)
            r = i;
    }
    if (r < 0)
        return;
    // A fall counts as a real flank once it is steeper than a third of the steepest rise. The
    // nearest such bin on each side is sought, with the ends of the line standing in when there is
    // none.
    const float t = -s[r].y / 3.0f;
    int32_t u = n - 1;
    for (int32_t i = r; i < n; ++i)
        if (s[i].y < t) {
            u = i;
            break;
        }
    int32_t l = 0;
    for (int32_t i = r; i >= 0; --i)
        if (s[i].y < t) {
            l = i;
            break;
        }
    // The walk goes towards the nearer flank, to the right on a tie, and stops where the slope
    // reaches 0 or less. For slopes 0, 0, 0, 1, 6, 2, -1, -3, 0 the rise is at r = 4, t = -2, u =
    // 7 and l = 0, so it walks right to z = 6; since 1 is less than 2, bin 6 wins over bin 5.
    const bool down = r - l < u - r;
    int32_t z = -1;
    if (down) {
        for (int32_t i = r; i >= 0; --i)
            if (s[i].y <= 0) {
                z = i;
                break;
            }
    } else {
        for (int32_t i = r; i < n; ++i)
            if (s[i].y <= 0) {
                z = i;
                break;
            }
    }
    if (z < 0)
        return;
    // Of the crossing and its neighbour on the side the walk came from, the one nearer 0.
    const int32_t nb = down ? z + 1 : z - 1;
    if (nb < 0 || nb >= n) {
        *index = z;
        return;
    }
    *index = std::fabs(s[z].y) < std::fabs(s[nb].y) ? z : nb;
}

void cn_find_peak(const mt_vector_t *hist, const mt_vector_t *slope, int32_t, double, double, int32_t *peak)
{
    const mt_pair_t *h = pairs(hist);
    if (hist->count <= 1) {
        *peak = 0;
        return;
    }
    // Two bins are too few for a slope line, so the fuller one wins, and bin 1 wins a tie.
    if (hist->count == 2) {
        *peak = h[0].y > h[1].y ? 0 : 1;
        return;
    }
    cn_slope_peak_index(slope, peak);
}

int cn_peak_range(const mt_vector_t *hist, int32_t peak, double factor, int32_t *first, int32_t *last)
{
    const int32_t n = static_cast<int32_t>(hist->count);
    const mt_pair_t *h = pairs(hist);
    // A positive peak bin also keeps S above 0 for the divisions below.
    if (peak < 0 || peak >= n || h[peak].y <= 0.0f)
        return ERR_ALL_BAD_DATA;
    // S, M and Q are the sum of the weights and their first and second moments about the peak bin,
    // updated as the range grows by one bin on both sides.
    double S = h[peak].y, M = 0, Q = 0;
    int32_t a = peak, b = peak;
    for (int32_t step = 1;; ++step) {
        a = peak - step;
        b = peak + step;
        if (a >= 0) {
            const double w = h[a].y;
            S += w;
            M += w * -step;
            Q += w * static_cast<double>(step) * step;
        }
        if (b < n) {
            const double w = h[b].y;
            S += w;
            M += w * step;
            Q += w * static_cast<double>(step) * step;
        }
        const double var = Q / S - (M * M) / (S * S);
        // Rounding can push a variance near 0 slightly below it, and the root would then be NaN.
        const double sigma = std::sqrt(std::max(var, 0.0));
        // With 4 in the peak bin, 1 in each neighbour, zeros beyond and factor 2, step 1 gives
        // sigma = sqrt(2/6) = 0.58 and a reach of 1.15, so the range grows. Step 2 exceeds the
        // reach and ends it at the peak plus and minus 2.
        if (step > sigma * factor || (a < 0 && b >= n))
            break;
    }
    *first = std::max(a, 0);
    *last = std::min(b, n - 1);
    return 0;
}

int cn_gradient_map(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order)
{
    // The loop below uses one index for both maps, which needs equal windows.
    if (!wn_identical(&in->window, &out->window))
        return ERR_IMPROPER_WINDOW;
    mt_matrix_t rows;
    mt_init_map32(&rows);
    int status = mt_alloc_like32(in, &rows);
    if (status == 0)
        status = sg_filter_rows(in, &rows, w, order);
    if (status == 0)
        status = sg_filter_columns(in, out, w, order);
    if (status == 0) {
        const int64_t n = static_cast<int64_t>(in->window.width) * in->window.height;
        const int32_t *s = static_cast<const int32_t *>(rows.matrix);
        int32_t *o = static_cast<int32_t *>(out->matrix);
        // Squares are compared with the squared no-data value, so a magnitude that large becomes
        // no-data before any cast to 32 bits.
        const double limit = static_cast<double>(MT_MAP32_NODATA) * MT_MAP32_NODATA;
        for (int64_t i = 0; i < n; ++i) {
            if (s[i] >= MT_MAP32_NODATA || o[i] >= MT_MAP32_NODATA) {
                o[i] = MT_MAP32_NODATA;
                continue;
            }
            const double sq = static_cast<double>(s[i]) * s[i] + static_cast<double>(o[i]) * o[i];
            o[i] = sq < limit ? static_cast<int32_t>(std::sqrt(sq) + 0.5) : MT_MAP32_NODATA;
        }
    }
    mt_free_map32(&rows);
    return status;
}

int cn_histogram_limits(const mt_matrix_t *in, mt_matrix_t *out, int32_t order, int32_t kind, int32_t w,
                        double factor, int32_t *lo, int32_t *hi)
{
    *lo = *hi = 0;
    if (!wn_identical(&in->window, &out->window))
        return ERR_IMPROPER_WINDOW;
    int status;
    switch (kind) {
    case CN_HIST_COPY:
        status = mt_copy_map32(in, out);
        break;
    case CN_HIST_ROWS:
        status = sg_filter_rows(in, out, w, order);
        break;
    case CN_HIST_COLUMNS:
        status = sg_filter_columns(in, out, w, order);
        break;
    case CN_HIST_GRADIENT:
        status = cn_gradient_map(in, out, w, order);
        break;
    default:
        return ERR_PARAM_OUT_OF_RANGE;
    }
    if (status != 0)
        return status;
    int32_t vmin = 0, vmax = 0;
    if ((status = mt_map_min_max(out, &vmin, &vmax)) != 0)
        return status;
    const float range = static_cast<float>(static_cast<int64_t>(vmax) - vmin);
    // Leaves 18 bins free on either side of the data: 263 + 2 * 18 = 299, the number of steps
    // between 300 bins. A range of 263 gives margin 18 and width 1. The ends where the slope line
    // is fixed at 0 are 9 bins wide and so fall in this free part, unless clamping cuts the
    // margin.
    const int64_t margin = static_cast<int64_t>((CN_HIST_SLOPE_WINDOW - 1) * (range / 263.0f) + 0.5f);
    const int32_t top = clamp32(vmax + margin);
    const int32_t bottom = clamp32(vmin - margin);
    const float width = static_cast<float>(static_cast<int64_t>(top) - bottom) / (CN_HIST_BINS - 1);

    mt_vector_t hist, slope;
    mt_init_pairs(&hist);
    mt_init_pairs(&slope);
    status = cn_map_histogram(out, CN_HIST_BINS, bottom, width, &hist);
    if (status == 0)
        status = cn_slope_filter(&hist, &slope, CN_HIST_SLOPE_WINDOW);
    if (status == 0) {
        int32_t peak = 0, a = 0, b = 0;
        cn_find_peak(&hist, &slope, CN_HIST_SLOPE_WINDOW, bottom, top, &peak);
        status = cn_peak_range(&hist, peak, factor, &a, &b);
        // Bin i stands for the value bottom + i * width, so the two bin numbers convert straight
        // back to map values.
        if (status == 0) {
            *lo = round_away(static_cast<float>(a * width + static_cast<float>(bottom)));
            *hi = round_away(static_cast<float>(b * width + static_cast<float>(bottom)));
        }
    }
    mt_free_pairs(&hist);
    mt_free_pairs(&slope);
    return status;
}

int cn_region_fit_mask(const mt_matrix_t *conn, const mt_matrix_t *labels, int32_t label, mt_matrix_t *mask,
                       int32_t *count, const cn_region_t *box)
{
    *count = 0;
    Window ext;
    // Returns before anything is allocated, and the mask is left untouched.
    if (!label_extent(labels, label, box, &ext))
        return ERR_ALL_BAD_DATA;
    mt_matrix_t a, b;
    mt_init_map32(&a);
    mt_init_map32(&b);
    a.window = ext;
    b.window = ext;
    int status = mt_alloc_map32(&a);
    if (status == 0)
        status = mt_alloc_map32(&b);
    if (status == 0) {
        // Pixels of other regions stay no-data in the cut-out, so they do not enter this region's
        // gradient or histogram.
        mt_fill_map32(&a, MT_MAP32_NODATA);
        // Clears labels left in this box by an earlier call. It happens before the limits are
        // sought, so the box stays empty if they cannot be found.
        fill_window(mask, ext, CN_LABEL_NONE);
        status = mt_copy_by_label(conn, &ext, labels, label, MT_LABEL_EQUAL, &a);
    }
    int32_t lo = 0, hi = 0;
    if (status == 0)
        status = cn_histogram_limits(&a, &b, 1, CN_HIST_GRADIENT, 5, 2.0, &lo, &hi);
    if (status == 0)
        status = mt_clip_above(&b, nullptr, hi);
    if (status == 0)
        status = mt_clip_below(&b, nullptr, lo);
    // Counting and labelling must follow both clips, since they take the pixels still valid in b.
    if (status == 0)
        status = mt_count_valid(&b, nullptr, count);
    if (status == 0)
        status = mt_label_valid(&b, nullptr, mask, label);
    mt_free_map32(&a);
    mt_free_map32(&b);
    return status;
}

int cn_map_gradient_threshold(const mt_matrix_t *conn, const mt_matrix_t *, mt_matrix_t *mask)
{
    mt_fill_map32(mask, CN_LABEL_NONE);
    mt_matrix_t copy, grad;
    mt_init_map32(&copy);
    mt_init_map32(&grad);
    int status = mt_alloc_like32(conn, &copy);
    if (status == 0)
        status = mt_alloc_like32(conn, &grad);
    if (status == 0)
        status = mt_copy_map32(conn, &copy);
    if (status == 0)
        status = mt_diff_gradient(&copy, &grad);
    double mean_abs = 0, mean = 0;
    if (status == 0)
        status = mt_mean_abs_valid(&grad, nullptr, &mean_abs);
    if (status == 0)
        status = mt_mean_valid(&grad, nullptr, &mean);
    // Both means have to be taken before this clip changes the gradient map. A mean absolute value
    // of 4 and a mean of 2 give a limit of 4.
    if (status == 0)
        status = mt_clip_above(&grad, nullptr, static_cast<int32_t>(mean_abs / 2 + mean));
    mt_free_map32(&copy);
    mt_free_map32(&grad);
    return status;
}
