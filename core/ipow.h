// Integer power of a double by binary exponentiation.
#pragma once

#include <cstdint>

// x to the power n; a negative n gives 1 / x^|n|, n = 0 gives 1.0.
double ipow(double x, int32_t n);
