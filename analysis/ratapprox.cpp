// Continued-fraction approximation of a double by a 16-bit fraction.
#include "analysis/ratapprox.h"

#include <cmath>

namespace {

constexpr int kMaxTerms = 49;     // terms after the integer part
constexpr double kLimit = 32767.0;

// Evaluates [a0; a1, ..., a(count-1)] from the back into p / q. Values are
// kept in double: once one passes 2^53 it is far beyond the 16-bit limit and
// the caller drops it anyway.
void convergent(const double *a, int count, double *p, double *q)
{
    double prev = 1.0;          // p(j-2)
    double cur = a[count - 1];  // p(j-1)
    for (int j = count - 2; j >= 0; --j) {
        const double next = a[j] * cur + prev;
        prev = cur;
        cur = next;
    }
    *p = cur;
    *q = prev;
}

}  // namespace

void rational_approx(double x, int16_t *num, uint16_t *den)
{
    int16_t n_out = 0;
    uint16_t d_out = 1;
    const double ax = std::fabs(x);
    const int sign = x < 0 ? -1 : 1;
    if (std::isnan(x)) {
        // no fraction approximates NaN
    } else if (ax >= kLimit) {
        n_out = static_cast<int16_t>(sign * 32767);
    } else {
        double a[kMaxTerms + 1];
        a[0] = std::trunc(ax);
        double f = ax - a[0];
        const double eps = 1.0 / (2.0 * kLimit);
        double product = 1.0;
        int count = 1;  // terms produced, a0 included
        for (int k = 1; k <= kMaxTerms; ++k) {
            if (f < eps)
                f = eps;
            const double r = 1.0 / f;
            a[k] = std::trunc(r);
            f = r - a[k];
            product *= a[k];
            count = k + 1;
            if (product == 0.0 || product > kLimit)
                break;
        }
        // Drop the last term, then more until both parts fit in 16 bits.
        int used = count - 1;
        if (used < 1)
            used = 1;
        double p = 0.0;
        double q = 1.0;
        for (; used >= 1; --used) {
            convergent(a, used, &p, &q);
            if (p <= kLimit && q <= kLimit)
                break;
        }
        n_out = static_cast<int16_t>(sign * static_cast<int>(p));
        d_out = static_cast<uint16_t>(q);
    }
    if (num != nullptr)
        *num = n_out;
    if (den != nullptr)
        *den = d_out;
}
