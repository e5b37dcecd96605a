// Determinant and inverse of square real matrices (Gaussian elimination with partial pivoting).
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "basic/bic.h"
#include "basic/mat.h"
#include "basic/mat_internal.h"
#include "basic/run_error.h"

Symbol *MatSquare(const char *name)
{
    Symbol *s = MatExisting(name);
    if (s->value.type != T_REAL_MAT2)
        RunError(BE_FATAL, "'%s' is not a real 2-d matrix.", name);
    if (MatRows(s) != MatCols(s))
        RunError(BE_FATAL, "Matrix '%s' dimensioned %d x %d isn't square.", name, s->value.x.dims.dim1,
                 s->value.x.dims.dim2);
    return s;
}

namespace {

// The row at or below k with the largest magnitude in column k.
int64_t pivot_row(const double *m, int64_t n, int64_t k)
{
    int64_t best = k;
    for (int64_t i = k + 1; i < n; ++i)
        if (std::fabs(m[i * n + k]) > std::fabs(m[best * n + k]))
            best = i;
    return best;
}

void swap_rows(double *m, int64_t n, int64_t i, int64_t j)
{
    for (int64_t c = 0; c < n; ++c)
        std::swap(m[i * n + c], m[j * n + c]);
}

}  // namespace

double MatDet(const char *name)
{
    Symbol *s = MatSquare(name);
    const int64_t n = MatRows(s);
    double *m = DoubleTemp(n * n);
    // Copied a row at a time, a break looked for before each: the first touch of a work space of tens
    // of megabytes is itself a noticeable wait.
    const double *from = MatData(s);
    for (int64_t i = 0; i < n; ++i) {
        StopIfBreakDue(m);
        std::memcpy(m + i * n, from + i * n, static_cast<size_t>(n) * sizeof(double));
    }
    double det = 1.0;
    for (int64_t k = 0; k < n && det != 0.0; ++k) {
        StopIfBreakDue(m);
        const int64_t p = pivot_row(m, n, k);
        if (m[p * n + k] == 0.0) {
            det = 0.0;  // a column with no pivot: singular
            break;
        }
        if (p != k) {
            swap_rows(m, n, p, k);
            det = -det;
        }
        const double pivot = m[k * n + k];
        det *= pivot;
        for (int64_t i = k + 1; i < n; ++i) {
            const double f = m[i * n + k] / pivot;
            if (f == 0.0)
                continue;
            for (int64_t c = k; c < n; ++c)
                m[i * n + c] -= f * m[k * n + c];
        }
    }
    FreeDoubleTemp(m);
    return det;
}

// Gauss-Jordan elimination on a copy of b beside an identity; a is written only when b has an
// inverse. A pivot that is zero, or negligible against the largest element of b (at most n
// rounding steps of it), marks b as singular.
void MatInv(const char *a, const char *b)
{
    Symbol *sb = MatSquare(b);
    Symbol *sa = MatExisting(a);
    MatConform(sa, a, sb, b);
    const int64_t n = MatRows(sb);
    double *work = DoubleTemp(2 * n * n);
    double *m = work, *inv = work + n * n;
    // The copy and the identity beside it are made a row at a time, a break looked for before each, as
    // in the elimination below: the first touch of a work space of tens of megabytes is itself a wait.
    const double *from = MatData(sb);
    double largest = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        StopIfBreakDue(work);
        std::memcpy(m + i * n, from + i * n, static_cast<size_t>(n) * sizeof(double));
        for (int64_t j = 0; j < n; ++j) {
            largest = std::fmax(largest, std::fabs(m[i * n + j]));
            inv[i * n + j] = 0.0;
        }
        inv[i * n + i] = 1.0;
    }
    const double tiny = static_cast<double>(n) * DBL_EPSILON * largest;
    for (int64_t k = 0; k < n; ++k) {
        StopIfBreakDue(work);   // a is written only after the last step: a stop leaves it as it was
        const int64_t p = pivot_row(m, n, k);
        if (!(std::fabs(m[p * n + k]) > tiny)) {
            FreeDoubleTemp(work);
            RunError(BE_FATAL, "Matrix '%s' is singular.", b);
        }
        if (p != k) {
            swap_rows(m, n, p, k);
            swap_rows(inv, n, p, k);
        }
        const double pivot = m[k * n + k];
        for (int64_t c = 0; c < n; ++c) {
            m[k * n + c] /= pivot;
            inv[k * n + c] /= pivot;
        }
        for (int64_t i = 0; i < n; ++i) {
            const double f = m[i * n + k];
            if (i == k || f == 0.0)
                continue;
            for (int64_t c = 0; c < n; ++c) {
                m[i * n + c] -= f * m[k * n + c];
                inv[i * n + c] -= f * inv[k * n + c];
            }
        }
    }
    std::memcpy(MatData(sa), inv, static_cast<size_t>(n * n) * sizeof(double));
    FreeDoubleTemp(work);
}
