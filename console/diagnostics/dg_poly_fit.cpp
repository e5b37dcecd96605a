// Least-squares polynomial fit of up to a cubic through (x, y) points, by the normal equations.
#include "console/diagnostics/dg_poly_fit.h"

#include <cmath>

#include "analysis/surface_fit.h"
#include "core/err.h"
#include "core/matrix.h"

int32_t dg_poly_fit(const mt_vector_t *points, int32_t ncoef, double *coef, double *rms)
{
    if (ncoef < 2 || ncoef > 4)
        return ERR_INVALID_PARAM;
    const auto *p = points != nullptr ? static_cast<const mt_pair_t *>(points->data) : nullptr;
    const uint32_t n = p != nullptr ? points->count : 0;
    // Fewer points than coefficients leave the system singular; rounding must not hide it.
    if (n < static_cast<uint32_t>(ncoef))
        return ERR_NO_UNIQUE_SOLUTION;
    double sx[7] = {};   // sums of x^j
    double sxy[4] = {};  // sums of x^j y
    for (uint32_t i = 0; i < n; ++i) {
        double x = p[i].x, y = p[i].y, xj = 1.0;
        for (int j = 0; j <= 6; ++j, xj *= x) {
            sx[j] += xj;
            if (j <= 3)
                sxy[j] += xj * y;
        }
    }
    double a[4 * 4];
    for (int r = 0; r < ncoef; ++r)
        for (int c = 0; c < ncoef; ++c)
            a[r * ncoef + c] = sx[r + c];
    double solved[4];
    int status = solve_linear(ncoef, ncoef, a, solved, sxy);
    if (status != 0)
        return status;
    double sum = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        double x = p[i].x, fitted = 0.0;
        for (int j = ncoef - 1; j >= 0; --j)
            fitted = fitted * x + solved[j];
        sum += (fitted - p[i].y) * (fitted - p[i].y);
    }
    for (int j = 0; j < ncoef; ++j)
        coef[j] = solved[j];
    *rms = std::sqrt(sum / n);
    return 0;
}
