// Connect regions: joining order and joining by a least-squares surface in whole fringes.
#include "analysis/cn_join.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/cn_buffer.h"
#include "analysis/cn_fitmask.h"
#include "analysis/cn_maputil.h"
#include "analysis/map_util.h"
#include "analysis/phase_calc.h"
#include "analysis/surface_fit.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"

// Puts regions of a phase map in a joining order and shifts them by whole periods until they
// continue one common surface. cn_order_regions sorts the records by size, by distance from a
// leading region and by contact with a reference area. cn_join_regions then walks the list: the
// moments of each non-empty region are added to a shared least-squares system, whose seventh
// unknown is the offset of the newest region, and that offset is rounded to whole periods and
// subtracted. The order matters, because the first region used fixes the level and each later one
// is fitted to those before it.
int cn_cmp_npoints_desc(const void *a, const void *b)
{
    const int32_t na = static_cast<const cn_region_t *>(a)->npoints;
    const int32_t nb = static_cast<const cn_region_t *>(b)->npoints;
    return na > nb ? -1 : (na < nb ? 1 : 0);
}

// The key is either the 0 or 1 flag of flag_reference_regions or a pixel distance, whichever was
// stored last.
int cn_cmp_dist_asc(const void *a, const void *b)
{
    const uint16_t da = static_cast<const cn_region_t *>(a)->dist;
    const uint16_t db = static_cast<const cn_region_t *>(b)->dist;
    return da < db ? -1 : (da > db ? 1 : 0);
}

namespace {

// Adapts a three-way comparison to std::sort. That sort is not stable, so records with equal keys
// may end up in any order.
void sort_range(cn_region_t *first, int32_t n, int (*cmp)(const void *, const void *))
{
    if (n > 1)
        std::sort(first, first + n, [cmp](const cn_region_t &a, const cn_region_t &b) { return cmp(&a, &b) < 0; });
}

// Flags (dist 0) every region with a labelled pixel in the reference area; the others get 1.
void flag_reference_regions(const mt_matrix_t *lab, const mt_matrix_t *mask, int32_t count, cn_region_t *regions)
{
    // Flags start at 1, so a mask without pixels, without overlap or without memory for the table
    // leaves each region outside the reference area.
    int64_t max_label = 0;
    for (int32_t i = 0; i < count; ++i) {
        regions[i].dist = 1;
        max_label = std::max<int64_t>(max_label, regions[i].region);
    }
    Window both;
    if (!mask->matrix || wn_intersect(&lab->window, &mask->window, &both) != 0)
        return;
    cn_buffer_t<int32_t> index;
    if (!index.alloc(max_label + 1))
        return;
    for (int64_t i = 0; i <= max_label; ++i)
        index[i] = -1;
    for (int32_t i = 0; i < count; ++i)
        index[regions[i].region] = i;
    const int32_t *labels = static_cast<const int32_t *>(lab->matrix);
    const int64_t w = lab->window.width;
    for (int32_t y = both.y; y < both.y + both.height; ++y) {
        const uint8_t *m = wn_pixel_ptr_mask8(mask, wn_point_t{both.x, static_cast<int16_t>(y)});
        const int32_t *l = labels + (y - lab->window.y) * w + (both.x - lab->window.x);
        for (int32_t x = 0; x < both.width; ++x) {
            // Labels without a record are skipped here; the range test must come before the table
            // is read.
            if ((m[x] & mask->bits) != 0 && l[x] >= 0 && l[x] <= max_label && index[l[x]] >= 0)
                regions[index[l[x]]].dist = 0;
        }
    }
}

}  // namespace

void cn_sort_by_distance(cn_region_t *regions, int32_t ref, int32_t first, int32_t n)
{
    const cn_region_t &r = regions[ref];
    // Distance is measured between the centres of the bounding boxes, not between the pixels of
    // the regions.
    const int32_t cx = r.xmin + (r.xmax - r.xmin) / 2;
    const int32_t cy = r.ymin + (r.ymax - r.ymin) / 2;
    for (int32_t i = first; i < first + n; ++i) {
        const cn_region_t &q = regions[i];
        const int16_t dx = static_cast<int16_t>(q.xmin + (q.xmax - q.xmin) / 2 - cx);
        const int16_t dy = static_cast<int16_t>(q.ymin + (q.ymax - q.ymin) / 2 - cy);
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        // The fraction is cut off: offsets 3 and 4 give 5, offsets 1 and 1 give 1. Two 16-bit
        // offsets give at most 46340, which fits the unsigned 16-bit field.
        regions[i].dist = static_cast<uint16_t>(static_cast<int32_t>(d));
    }
    regions[ref].dist = 0;
    sort_range(regions + first, n, cn_cmp_dist_asc);
}

int cn_order_regions(const mt_matrix_t *lab, int32_t count, cn_region_t *regions, const cn_params_t *params)
{
    if (count < 2)
        return 0;
    const mt_matrix_t *mask = params->ref_mask;
    if (!mask) {
        // The largest region comes first and stays there; when order_by_size is 0 the others
        // follow by distance from it.
        sort_range(regions, count, cn_cmp_npoints_desc);
        if (params->order_by_size == 0)
            cn_sort_by_distance(regions, 0, 1, count - 1);
        return 0;
    }
    flag_reference_regions(lab, mask, count, regions);
    sort_range(regions, count, cn_cmp_dist_asc);
    int32_t m = 0;
    // The sort by flag has put the reference regions in front, so m is their number. It has to be
    // counted before the distance sorts overwrite dist.
    while (m < count && regions[m].dist == 0)
        ++m;
    if (m > 1) {
        sort_range(regions, m, cn_cmp_npoints_desc);
        // With two reference regions the size order already settles the sequence.
        if (params->order_by_size == 0 && m > 2)
            cn_sort_by_distance(regions, 0, 1, m - 1);
    }
    // Regions outside the reference area stay behind those inside it, sorted by size or by
    // distance from the record now in front. When m is 0, that record is itself part of the sorted
    // range.
    if (m < count) {
        if (params->order_by_size == 1)
            sort_range(regions + m, count - m, cn_cmp_npoints_desc);
        else
            cn_sort_by_distance(regions, 0, m, count - m);
    }
    return 0;
}

void cn_accumulate_region(const int32_t *values, const int32_t *select, int64_t stride, int32_t label,
                          const cn_region_t *box, int32_t xc, int32_t yc, cn_moments_t *m)
{
    for (int32_t y = box->ymin; y <= box->ymax; ++y) {
        const int32_t *v = values + y * stride;
        const int32_t *s = select + y * stride;
        // Along a row Y is constant, so just the powers of X are summed per pixel; the powers of Y
        // are multiplied in once per row.
        double c = 0, sx = 0, sx2 = 0, sx3 = 0, sx4 = 0, sz = 0, sxz = 0, sx2z = 0;
        for (int32_t x = box->xmin; x <= box->xmax; ++x) {
            if (s[x] != label)
                continue;
            const double X = x - xc;
            const double X2 = X * X;
            const double z = v[x];
            c += 1;
            sx += X;
            sx2 += X2;
            sx3 += X2 * X;
            sx4 += X2 * X2;
            sz += z;
            sxz += X * z;
            sx2z += X2 * z;
        }
        if (c == 0)
            continue;
        const double Y = y - yc, Y2 = Y * Y, Y3 = Y2 * Y, Y4 = Y2 * Y2;
        m->s[0][0] += c;
        m->s[1][0] += sx;
        m->s[0][1] += c * Y;
        m->s[2][0] += sx2;
        m->s[1][1] += sx * Y;
        m->s[0][2] += c * Y2;
        m->s[3][0] += sx3;
        m->s[2][1] += sx2 * Y;
        m->s[1][2] += sx * Y2;
        m->s[0][3] += c * Y3;
        m->s[4][0] += sx4;
        m->s[3][1] += sx3 * Y;
        m->s[2][2] += sx2 * Y2;
        m->s[1][3] += sx * Y3;
        m->s[0][4] += c * Y4;
        // The order of z follows the basis 1, X, Y, XY, X^2, Y^2 that add_region uses.
        m->z[0] += sz;
        m->z[1] += sxz;
        m->z[2] += sz * Y;
        m->z[3] += sxz * Y;
        m->z[4] += sx2z;
        m->z[5] += sz * Y2;
    }
}

int cn_whole_periods(double d, int32_t P, int64_t *k)
{
    *k = 0;
    // A nearly singular system can give an offset that no 32-bit map could hold.
    if (!std::isfinite(d) || std::fabs(d) >= 2147483648.0)
        return ERR_NO_UNIQUE_SOLUTION;
    // Rounds to the nearest whole period, halves away from zero. With P = 256, 100 gives 0, 200
    // gives 1 and -300 gives -1.
    const int64_t t = static_cast<int64_t>(d);
    *k = t >= 0 ? (t + P / 2) / P : (t - P / 2) / P;
    return 0;
}

namespace {

// Exponents (p, q) of X^p Y^q for the basis 1, X, Y, XY, X^2, Y^2.
constexpr int kBasisP[6] = {0, 1, 0, 1, 2, 0};
constexpr int kBasisQ[6] = {0, 0, 1, 1, 0, 2};

// Adds a region's moments to the quadratic part and sets row and column 6 to it alone.
void add_region(const cn_moments_t &m, double A[7][7], double b[7])
{
    // The moment of a product of two basis terms is found by adding their exponents: XY times X^2
    // is s[3][1].
    for (int j = 0; j < 6; ++j) {
        for (int k = 0; k < 6; ++k)
            A[j][k] += m.s[kBasisP[j] + kBasisP[k]][kBasisQ[j] + kBasisQ[k]];
        // Assigned, not added: the offset belongs to the newest region alone, and earlier ones
        // count as already aligned.
        A[6][j] = A[j][6] = m.s[kBasisP[j]][kBasisQ[j]];
        b[j] += m.z[j];
    }
    A[6][6] = m.s[0][0];
    b[6] = m.z[0];
}

// Subtracts k whole periods from every pixel of the region (32-bit two's complement).
void shift_region(int32_t *values, const int32_t *labels, int64_t stride, const cn_region_t *r, int64_t shift)
{
    const int32_t label = static_cast<int32_t>(r->region);
    // Unsigned arithmetic wraps modulo 2^32, where a signed subtraction could overflow. A negative
    // shift works the same way.
    const uint32_t s = static_cast<uint32_t>(shift);
    for (int32_t y = r->ymin; y <= r->ymax; ++y) {
        int32_t *v = values + y * stride;
        const int32_t *l = labels + y * stride;
        for (int32_t x = r->xmin; x <= r->xmax; ++x)
            if (l[x] == label)
                v[x] = static_cast<int32_t>(static_cast<uint32_t>(v[x]) - s);
    }
}

}  // namespace

int cn_join_regions(mt_matrix_t *out, const mt_matrix_t *lab, int32_t count, cn_region_t *regions,
                    const cn_params_t *params)
{
    if (count < 2)
        return 0;
    const int64_t P = ph_phase_period(params->phase_res);
    const int32_t width = out->window.width;
    // Coordinates are taken from the middle of the map to keep the fourth powers small: for a
    // width of 1001, X stays within 500 either way.
    const int32_t xc = (width - 1) / 2;
    const int32_t yc = (out->window.height - 1) / 2;
    double A[7][7] = {};
    double b[7] = {};

    mt_matrix_t mask;
    mt_init_map32(&mask);
    const bool masked = params->type == CN_JOIN_GRADIENT_MASKED;
    if (params->type == CN_JOIN_GRADIENT_MASKED || params->type == CN_JOIN_PLAIN_THRESHOLD) {
        int status = mt_alloc_like32(lab, &mask);
        if (status != 0)
            return status;
        mt_fill_map32(&mask, CN_LABEL_NONE);
        if (params->type == CN_JOIN_PLAIN_THRESHOLD) {
            // Computed for this variant and not used further: it joins as the plain one.
            status = cn_map_gradient_threshold(out, lab, &mask);
            mt_free_map32(&mask);
            if (status != 0)
                return status;
        }
    }

    int32_t *values = static_cast<int32_t *>(out->matrix);
    // Labels are indexed with the row length of out, so both maps must cover the same window.
    const int32_t *labels = static_cast<const int32_t *>(lab->matrix);
    bool first = true;
    int status = 0;
    for (int32_t i = 0; i < count && status == 0; ++i) {
        cn_region_t *r = &regions[i];
        if (r->npoints <= 0)
            continue;
        const int32_t label = static_cast<int32_t>(r->region);
        const int32_t *select = labels;
        if (masked) {
            int32_t n_masked = 0;
            int st = cn_region_fit_mask(out, lab, label, &mask, &n_masked, r);
            // The mask is used when it holds enough pixels. Otherwise, or when the region has no
            // usable gradient peak, the fit takes the whole region; other errors end the joining.
            if (st == 0 && n_masked >= CN_ORDER)
                select = static_cast<const int32_t *>(mask.matrix);
            else if (st != 0 && st != ERR_ALL_BAD_DATA) {
                status = st;
                break;
            }
        }
        cn_moments_t m;
        std::memset(&m, 0, sizeof m);
        cn_accumulate_region(values, select, width, label, r, xc, yc, &m);
        add_region(m, A, b);
        // The first region has nothing to be compared with, so it just seeds the system and keeps
        // its values.
        if (first) {
            first = false;
            continue;
        }
        double x[7];
        // A and b are needed again after this call, for the correction below and for later
        // regions, so the solver must leave them intact.
        status = solve_linear(7, 7, &A[0][0], x, b);
        if (status != 0)
            break;
        int64_t k = 0;
        if ((status = cn_whole_periods(x[6], static_cast<int32_t>(P), &k)) != 0)
            break;
        if (k != 0) {
            // The whole region moves, including pixels the fit mask left out.
            shift_region(values, labels, width, r, k * P);
            // Brings the sums in line with the shifted values without reading the pixels again.
            // With P = 256, k = 1 and 100 fitted pixels, b[0] drops by 25600. A depends on
            // positions alone and stays valid, and b[6] is overwritten by the next region.
            for (int j = 0; j < 6; ++j)
                b[j] -= static_cast<double>(k * P) * A[6][j];
        }
        // Asked after each joined region; on an abort the regions shifted so far keep their new
        // values.
        if (u_abort_hook(nullptr))
            status = ERR_WEXHAVEN_ABORTED;
    }
    mt_free_map32(&mask);
    return status;
}
