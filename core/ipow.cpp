// Integer power of a double by binary exponentiation.
#include "core/ipow.h"

double ipow(double x, int32_t n)
{
    // |n| in 64 bits, so INT32_MIN has a magnitude.
    int64_t e = n < 0 ? -static_cast<int64_t>(n) : n;
    double result = 1.0;
    while (e > 0) {
        if (e & 1)
            result *= x;
        x *= x;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}
