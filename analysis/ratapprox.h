// Continued-fraction approximation of a double by a 16-bit fraction.
#pragma once

#include <cstdint>

// num / den approximates x with |num| and den at most 32767, from the longest
// continued-fraction convergent that fits. x of magnitude 32767 or more (and
// NaN) gives the nearest representable value: +-32767 / 1 (0 / 1 for NaN).
void rational_approx(double x, int16_t *num, uint16_t *den);
