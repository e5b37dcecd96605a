// The correction tables of an axis: piecewise-linear lookup, and their release after a homing
// that makes them stale.
#include <algorithm>
#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"

int32_t mc_interp_table(const mt_vector_t *table, double x, double *y)
{
    if (table == nullptr || table->count == 0 || table->data == nullptr)
        return ERR_INVALID_PARAM;
    const auto *p = static_cast<const mt_pair_t *>(table->data);
    const int64_t n = table->count;
    const double x0 = p[0].x, x_last = p[n - 1].x;
    if (!std::isfinite(x) || x < x0 || x > x_last)
        return ERR_PARAM_OUT_OF_RANGE;
    if (n == 1 || x_last == x0) {
        *y = p[0].y;   // one point, or a table of one x: nothing to interpolate between
        return 0;
    }
    // Where x would lie if the x values were evenly spaced, kept inside the table.
    const double k = (x - x0) / ((x_last - x0) / double(n - 1));
    int64_t lo = std::min<int64_t>(n - 1, std::max<int64_t>(0, int64_t(std::floor(k))));
    int64_t hi = std::min<int64_t>(n - 1, std::max<int64_t>(0, int64_t(std::ceil(k))));
    if (p[lo].x > x) {
        while (lo > 0 && p[lo].x > x)
            --lo;
        if (p[lo].x == x) {
            *y = p[lo].y;
            return 0;
        }
        hi = lo + 1;
    } else if (x > p[hi].x) {
        while (hi < n - 1 && p[hi].x < x)
            ++hi;
        if (p[hi].x == x) {
            *y = p[hi].y;
            return 0;
        }
        lo = hi - 1;
    }
    if (lo == hi || p[hi].x == p[lo].x) {
        *y = p[lo].y;
        return 0;
    }
    *y = p[lo].y + (x - p[lo].x) * (double(p[hi].y) - p[lo].y) / (double(p[hi].x) - p[lo].x);
    return 0;
}

int32_t mc_free_axis_tables(motionCtrlInfo *mci, uint16_t axis)
{
    if (mci == nullptr)
        return ERR_MC_NOT_AVAIL;
    if (axis >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    for (mt_vector_t **table : {&mci->axis[axis].move_table, &mci->axis[axis].read_table}) {
        if (*table == nullptr)
            continue;
        mt_free_pairs(*table);
        u_free_hook(*table);
        *table = nullptr;
    }
    return 0;
}
