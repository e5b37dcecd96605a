// Strided vector kernels: scaled addition and dot product.
#include <cstdint>

#include "basic/mat.h"

namespace {

// The index of element i of a strided vector; a negative stride starts at the far end.
int64_t at(int64_t i, int32_t n, int32_t inc)
{
    return inc >= 0 ? i * inc : (static_cast<int64_t>(n) - 1 - i) * -static_cast<int64_t>(inc);
}

}  // namespace

void MatAxpy(int32_t n, double alpha, const double *x, int32_t incx, double *y, int32_t incy)
{
    if (n < 1 || alpha == 0.0)
        return;
    for (int64_t i = 0; i < n; ++i)
        y[at(i, n, incy)] += alpha * x[at(i, n, incx)];
}

double MatDotStrided(int32_t n, const double *x, int32_t incx, const double *y, int32_t incy)
{
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i)
        sum += x[at(i, n, incx)] * y[at(i, n, incy)];
    return sum;
}
