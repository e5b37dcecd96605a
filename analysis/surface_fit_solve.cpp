// Dense linear solver: Gaussian elimination with partial pivoting on a fixed 37 x 38 work matrix.
#include <cmath>

#include "analysis/surface_fit.h"
#include "core/err.h"

namespace {

constexpr int32_t COLS = SOLVE_MAX_N + 1;  // the right-hand side lives in the last column
constexpr int32_t RHS = SOLVE_MAX_N;
constexpr double MIN_PIVOT = 1e-10;

}  // namespace

int solve_linear(int32_t n, int32_t stride, const double *A, double *x, const double *b)
{
    if (n < 1 || n > SOLVE_MAX_N)
        return ERR_INVALID_PARAM;
    double w[SOLVE_MAX_N][COLS] = {};
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j)
            w[i][j] = A[static_cast<int64_t>(i) * stride + j];
        w[i][RHS] = b[i];
    }
    for (int32_t k = 0; k < n; ++k) {
        // The first row of the largest magnitude wins.
        int32_t p = k;
        for (int32_t r = k + 1; r < n; ++r)
            if (std::fabs(w[r][k]) > std::fabs(w[p][k]))
                p = r;
        if (p != k) {
            for (int32_t j = 0; j < COLS; ++j) {
                const double t = w[k][j];
                w[k][j] = w[p][j];
                w[p][j] = t;
            }
        }
        if (std::fabs(w[k][k]) < MIN_PIVOT)
            return ERR_NO_UNIQUE_SOLUTION;
        for (int32_t i = k + 1; i < n; ++i) {
            const double f = w[i][k] / w[k][k];
            w[i][k] = 0.0;
            for (int32_t j = k + 1; j < n; ++j)
                w[i][j] -= f * w[k][j];
            w[i][RHS] -= f * w[k][RHS];
        }
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        for (int32_t j = n - 1; j > i; --j)
            w[i][RHS] -= w[i][j] * x[j];
        x[i] = w[i][RHS] / w[i][i];
    }
    return 0;
}
