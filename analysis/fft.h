// Floating-point discrete Fourier transform of a line or a square block through FFTW.
#pragma once

#include <cstdint>

// Transforms in place the n values (dims 1) or n x n values (dims 2, row
// order) held as separate real and imaginary single-precision arrays. scale 0
// gives the unscaled transform with exponent sign +1 (e^{+2 pi i jk/n});
// non-zero gives the transform with exponent sign -1 divided by the point
// count. Returns 0, ERR_BAD_PARAM (missing array, n < 1, dims not 1 or 2, n not
// below 32768 for dims 1 or 16384 for dims 2) or ERR_NO_MEM.
int fft_2d_block(float *re, float *im, int32_t n, int32_t dims, uint8_t scale);
