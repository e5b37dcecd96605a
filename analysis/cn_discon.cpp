// Connect discontinuities: second-difference pre-filter, checks, region deletion and filter escalation.
#include "analysis/cn_discon.h"

#include "analysis/cn_buffer.h"
#include "analysis/map_util.h"
#include "analysis/phase_calc.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// Finds places in a phase map where neighbouring pixels disagree by too large a part of the
// period, and marks, reports or erases them. cn_pre_filter sets up one prefilter_view_t and passes
// it through line_test and wrap_diff, which read the input map and mark the output map, then
// copies the marks back. cn_check_discontinuities works on a labelled grid and chooses between a
// search that ends at the first jump and a deletion that erases regions and closes the gaps in
// their list. Values at or above CN_INVALID count as missing in these tests.
struct prefilter_view_t {
    const int32_t *in;  // tests read here
    int64_t in_stride;
    int32_t *out;       // invalidations land here
    int64_t out_stride;
    int64_t P;
    int64_t half;
    int64_t T;
};

// Moves d by at most one period. With P = 256 a step of 200 becomes -56, while steps of exactly
// 128 or -128 stay as they are.
inline int64_t wrap_diff(int64_t d, const prefilter_view_t &v)
{
    if (d < -v.half)
        return d + v.P;
    if (d > v.half)
        return d - v.P;
    return d;
}

// Line test of pixel (y, x) with neighbours offset by (dy, dx) on either side.
inline void line_test(const prefilter_view_t &v, int32_t y, int32_t x, int32_t dy, int32_t dx)
{
    // The input and the output map have their own strides, so the same pixel needs a separate
    // pointer and step in each.
    const int32_t *pp = v.in + y * v.in_stride + x;
    const int64_t step = dy * v.in_stride + dx;
    const int32_t a = pp[-step], p = pp[0], b = pp[step];
    if (a >= CN_INVALID || p >= CN_INVALID || b >= CN_INVALID)
        return;
    const int64_t d1 = wrap_diff(static_cast<int64_t>(p) - a, v);
    const int64_t d2 = wrap_diff(static_cast<int64_t>(b) - p, v);
    const int64_t dd = d2 - d1;
    // Marks go to v.out while tests read v.in, so a line already marked cannot hide its neighbours
    // from later tests and the order of the tests does not matter.
    if (dd < -v.T || dd > v.T) {
        int32_t *op = v.out + y * v.out_stride + x;
        const int64_t ostep = dy * v.out_stride + dx;
        op[-ostep] = CN_INVALID;
        op[0] = CN_INVALID;
        op[ostep] = CN_INVALID;
    }
}

}  // namespace

int cn_pre_filter(mt_matrix_t *in, mt_matrix_t *out, float percent, int32_t phase_res)
{
    // Written as a negated range test so that a NaN percent is rejected too.
    if (!(percent >= 0.0f && percent <= 100.0f))
        return ERR_BAD_PARAM;
    prefilter_view_t v;
    v.P = ph_phase_period(phase_res);
    v.half = v.P / 2;
    const float product = percent * static_cast<float>(v.half);
    // With half = 128, 25 percent gives T = 128 - 32 = 96. At 0 percent T is half a period; at 100
    // percent it is 0 and any nonzero second difference marks the line.
    v.T = static_cast<int64_t>(static_cast<double>(v.half) - static_cast<double>(product) / 100.0);

    const Window win = out->window;
    int status = mt_copy_window32(in, &win, out, &win);
    if (status != 0)
        return status;

    const int32_t w = win.width, h = win.height;
    v.in = wn_pixel_ptr_map32(in, wn_point_t{win.x, win.y});
    v.in_stride = in->window.width;
    v.out = static_cast<int32_t *>(out->matrix);
    v.out_stride = w;

    for (int32_t y = 1; y < h - 1; ++y) {
        const int32_t *row = v.in + y * v.in_stride;
        for (int32_t x = 1; x < w - 1; ++x) {
            if (row[x] >= CN_INVALID)
                continue;
            line_test(v, y, x, 0, 1);
            line_test(v, y, x, 1, 0);
        }
    }
    // Border rows see only their row, border columns only their column; corners nothing.
    for (int32_t x = 1; x < w - 1; ++x) {
        line_test(v, 0, x, 0, 1);
        // With a single row this would repeat the test of row 0.
        if (h > 1)
            line_test(v, h - 1, x, 0, 1);
    }
    for (int32_t y = 1; y < h - 1; ++y) {
        line_test(v, y, 0, 1, 0);
        if (w > 1)
            line_test(v, y, w - 1, 1, 0);
    }
    return mt_copy_window32(out, &win, in, &win);
}

int cn_find_discontinuity(const cn_grid_t *g, int32_t P)
{
    // The wrap is not applied here: a plain difference of exactly half a period passes, one unit
    // more is a discontinuity. Differences are taken in 64 bits so that they cannot overflow.
    const int64_t half = P / 2;
    const int64_t w = g->width;
    for (int32_t y = 0; y + 1 < g->height; ++y) {
        const int32_t *a = g->out + y * w;
        const int32_t *b = a + w;
        for (int64_t x = 0; x < w; ++x) {
            if (a[x] < CN_INVALID && b[x] < CN_INVALID) {
                int64_t d = static_cast<int64_t>(a[x]) - b[x];
                if (d > half || d < -half)
                    return ERR_EXITED_WITH_DISCONTINUITY;
            }
        }
    }
    for (int32_t y = 0; y < g->height; ++y) {
        const int32_t *a = g->out + y * w;
        for (int64_t x = 0; x + 1 < w; ++x) {
            if (a[x] < CN_INVALID && a[x + 1] < CN_INVALID) {
                int64_t d = static_cast<int64_t>(a[x]) - a[x + 1];
                if (d > half || d < -half)
                    return ERR_EXITED_WITH_DISCONTINUITY;
            }
        }
    }
    return 0;
}

int cn_delete_discontinuous_regions(const cn_grid_t *g, cn_region_t *regions, int32_t P, int32_t *count)
{
    const int32_t n = *count;
    if (n <= 0)
        return 0;
    // Labels of a fresh search are small numbers; map each to its record.
    int64_t max_label = 0;
    for (int32_t i = 0; i < n; ++i)
        if (regions[i].region > max_label)
            max_label = regions[i].region;
    cn_buffer_t<int32_t> index;
    // The table only speeds up the lookup. If it cannot be allocated, record_of searches the list
    // instead.
    const bool have_index = index.alloc(max_label + 1);
    if (have_index) {
        for (int64_t i = 0; i <= max_label; ++i)
            index[i] = -1;
        for (int32_t i = 0; i < n; ++i)
            index[regions[i].region] = i;
    }
    auto record_of = [&](int32_t label) -> cn_region_t * {
        if (label < 0)
            return nullptr;
        if (have_index)
            return label <= max_label && index[label] >= 0 ? &regions[index[label]] : nullptr;
        for (int32_t i = 0; i < n; ++i)
            if (static_cast<int32_t>(regions[i].region) == label)
                return &regions[i];
        return nullptr;
    };

    const int64_t half = P / 2;
    const int64_t w = g->width;
    int32_t deleted = 0;
    auto check_pair = [&](int64_t ia, int64_t ib) {
        const int32_t a = g->out[ia], b = g->out[ib];
        if (a >= CN_INVALID || b >= CN_INVALID)
            return;
        const int64_t d = static_cast<int64_t>(a) - b;
        if (d <= half && d >= -half)
            return;
        cn_region_t *r = record_of(g->lab[ia]);
        // A record with no points left was erased by an earlier pair, so it is neither erased nor
        // counted twice.
        if (!r || r->npoints == 0)
            return;
        // The region is chosen by the label of the first pixel of the pair. The compaction below
        // recognises a deleted record by npoints being 0.
        cn_erase_region(g, r);
        ++deleted;
    };
    for (int32_t y = 0; y + 1 < g->height; ++y)
        for (int64_t x = 0; x < w; ++x)
            check_pair(y * w + x, (y + 1) * w + x);
    for (int32_t y = 0; y < g->height; ++y)
        for (int64_t x = 0; x + 1 < w; ++x)
            check_pair(y * w + x, y * w + x + 1);
    if (deleted == 0)
        return 0;
    // Remove the deleted records, keeping the order of the others.
    int32_t k = 0;
    // k never runs ahead of i, so records can be moved down in place.
    for (int32_t i = 0; i < n; ++i)
        if (regions[i].npoints != 0)
            regions[k++] = regions[i];
    *count = k;
    return ERR_DELETED_DISCONTINUOUS_REGIONS;
}

int cn_check_discontinuities(const cn_grid_t *g, cn_region_t *regions, int32_t discon_action,
                             int32_t phase_res, int32_t *count)
{
    const int32_t P = ph_phase_period(phase_res);
    switch (discon_action) {
    case CN_DELETE_REGIONS_WITH_DISCONTINUITIES:
        return cn_delete_discontinuous_regions(g, regions, P, count);
    case CN_DELETE_DISCONTINUITIES:
    case CN_IGNORE_DISCONTINUITIES:
        // Both actions get just the status; the map and the region list stay as they are.
        return cn_find_discontinuity(g, P);
    default:
        return 0;
    }
}

bool cn_raise_filter_level(float *level, float *discon_filter)
{
    if (*discon_filter <= 0.0f)
        *discon_filter = 0.1f;
    // The first call takes the starting level as it is, without the step and limit tests below.
    if (*level <= 0.0f) {
        *level = *discon_filter;
        return true;
    }
    // From 20 the levels go to 52, then 71.2. Above 98.75 the step falls below 0.5, and the level
    // is left unchanged.
    const float next = static_cast<float>(*level + 0.4 * (100.0 - *level));
    if (next - *level < 0.5f || next > 100.0f)
        return false;
    *level = next;
    return true;
}
