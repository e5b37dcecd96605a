// Two-map analysis: the histogram of value pairs and the removal of a linear dependence.
#include "analysis/numeric_maps.h"

#include "core/err.h"
#include "core/window.h"

#include <algorithm>
#include <cmath>

namespace {

// Relates two maps pixel by pixel over the intersection of their windows. One routine spreads the
// value pairs into a two-dimensional histogram; the other fits a line in one pass and subtracts it
// from the first map in a second. Both find pixels through at, which takes frame coordinates, does
// no range check and returns a reference, so assigning to it writes the map. A pair counts only
// when both values lie below MT_MAP32_NODATA.
int32_t &at(const mt_matrix_t *m, int32_t x, int32_t y)
{
    auto *p = static_cast<int32_t *>(m->matrix);
    return p[static_cast<int64_t>(y - m->window.y) * m->window.width + (x - m->window.x)];
}

// Cell and fraction (in 1/64) of value v over [valley, valley + pv] split into span steps.
struct Bin {
    // f is the weight of the upper cell c1 and g = 64 - f that of the lower cell c0.
    int64_t c0, c1, f, g;
};

// pv must be above 0. For v = 15, valley = 10, pv = 20 and span = 10, num is 50, so q = 2, r = 10,
// f = 32: half goes to cell 2 and half to cell 3. A value exactly on a cell has c1 = c0 and f = 0,
// which keeps the top value valley + pv from reaching beyond the last cell.
Bin bin_of(int64_t v, int64_t valley, int64_t pv, int64_t span)
{
    const int64_t num = (v - valley) * span;
    const int64_t q = num / pv;
    const int64_t r = num % pv;
    const int64_t f = (r * 64) / pv;
    return Bin{q, r != 0 ? q + 1 : q, f, 64 - f};
}

void add_weight(int32_t &cell, int64_t w)
{
    // The marker is cleared on first touch, even by a weight of 0, so a touched cell can hold 0.
    if (cell == MT_MAP32_NODATA)
        cell = 0;
    // Saturate below the invalid marker rather than overflow on very full cells.
    cell = static_cast<int32_t>(std::min<int64_t>(cell + w, MT_MAP32_NODATA - 1));
}

}  // namespace

int mt_pair_histogram(const mt_matrix_t *a, const pv_result_t *pv_a, const mt_matrix_t *b, const pv_result_t *pv_b,
                      mt_matrix_t *out)
{
    if (!mt_has_data(a) || !mt_has_data(b) || !mt_has_data(out) || pv_a == nullptr || pv_b == nullptr)
        return ERR_BAD_PARAM;
    Window iw{};
    if (int st = wn_intersect(&a->window, &b->window, &iw))
        return st;
    if (pv_a->pv <= 0 || pv_b->pv <= 0)
        return ERR_BAD_PARAM;
    auto *op = static_cast<int32_t *>(out->matrix);
    const int64_t ow = out->window.width;
    std::fill(op, op + ow * out->window.height, MT_MAP32_NODATA);
    // The span counts steps between cells, one fewer than the cells, so the highest value lands in
    // the last cell.
    const int64_t span_x = out->window.width - 1;
    const int64_t span_y = out->window.height - 1;
    for (int32_t y = iw.y; y < iw.y + iw.height; ++y)
        for (int32_t x = iw.x; x < iw.x + iw.width; ++x) {
            const int32_t av = at(a, x, y);
            const int32_t bv = at(b, x, y);
            if (av >= MT_MAP32_NODATA || bv >= MT_MAP32_NODATA)
                continue;
            const Bin bx = bin_of(bv, pv_b->valley, pv_b->pv, span_x);
            const Bin by = bin_of(av, pv_a->valley, pv_a->pv, span_y);
            if (bx.c0 < 0 || by.c0 < 0 || bx.c1 > span_x || by.c1 > span_y)
                continue;  // outside the records' ranges: no cell to put it in
            // The four weights add up to 64 * 64 = 4096 per pair. With f = 16 along x and 32 along
            // y they are 1536, 512, 1536 and 512.
            add_weight(op[by.c0 * ow + bx.c0], by.g * bx.g);
            add_weight(op[by.c0 * ow + bx.c1], by.g * bx.f);
            add_weight(op[by.c1 * ow + bx.c0], by.f * bx.g);
            add_weight(op[by.c1 * ow + bx.c1], by.f * bx.f);
        }
    return NO_ERROR;
}

int mt_remove_regression(mt_matrix_t *a, const mt_matrix_t *b)
{
    if (!mt_has_data(a) || !mt_has_data(b))
        return ERR_BAD_PARAM;
    Window iw{};
    if (int st = wn_intersect(&a->window, &b->window, &iw))
        return st;
    double n = 0, sb = 0, sbb = 0, sa = 0, sab = 0;
    for (int32_t y = iw.y; y < iw.y + iw.height; ++y)
        for (int32_t x = iw.x; x < iw.x + iw.width; ++x) {
            const double av = at(a, x, y);
            const double bv = at(b, x, y);
            if (av >= MT_MAP32_NODATA || bv >= MT_MAP32_NODATA)
                continue;
            n += 1;
            sb += bv;
            sbb += bv * bv;
            sa += av;
            sab += av * bv;
        }
    // d is n squared times the variance of b, and it is 0 for no pair or a single pair. The pairs
    // (a, b) = (1, 0), (3, 1), (5, 2) give d = 6, m = 2 and c = 1.
    const double d = n * sbb - sb * sb;
    if (d == 0.0)
        return ERR_NOT_ENOUGH_DATA;
    const double m = (n * sab - sb * sa) / d;
    const double c = (sa * sbb - sab * sb) / d;
    for (int32_t y = iw.y; y < iw.y + iw.height; ++y)
        for (int32_t x = iw.x; x < iw.x + iw.width; ++x) {
            // av refers to the map itself, so the assignment below changes a. The sums were
            // completed before this pass, so the line is fitted to unchanged values.
            int32_t &av = at(a, x, y);
            const int32_t bv = at(b, x, y);
            if (av >= MT_MAP32_NODATA || bv >= MT_MAP32_NODATA)
                continue;
            const double v = av - std::round(m * bv + c);  // halves away from zero
            // A residual that left the 32-bit range (or hit the marker range) is held at its edge.
            av = static_cast<int32_t>(
                std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(MT_MAP32_NODATA - 1)));
        }
    return NO_ERROR;
}
