// Fixed-point (Q15) radix-2 FFT on int32 lines with block floating-point scaling,
// its window, twiddle and bit-reversal tables, and the phase-to-phasor conversion.
#pragma once

#include <cstdint>

constexpr int FFT_MAX_POINTS = 2048;  // longest transform the tables hold
constexpr int32_t FFT_SCALE_LIMIT = 23100;  // block scaling keeps values inside +-this

// Window kinds of fft_make_window / fft_apply_window.
enum : uint32_t {
    FFT_WIN_HANN = 3,
    FFT_WIN_HAMMING = 4,
    FFT_WIN_BLACKMAN_HARRIS3 = 6,
    FFT_WIN_BLACKMAN_HARRIS4 = 7,
};

// Builds the Q15 window of the kind for n points (2 .. 2048) into the window
// table. Returns 0, or 1 for a kind or length it does not accept. Kinds 0, 2
// and 5 are the rectangular window: accepted, no table built.
int fft_make_window(uint32_t kind, int32_t n);

// Multiplies the line by the window of the kind, rounded: (W*x + 16384) >> 15.
// The rectangular kinds and refused kinds leave the line unchanged.
void fft_apply_window(int32_t *line, int32_t n, uint32_t kind);

// Builds the cos, sin-term and the two three-product tables for N points
// (a power of two from 2 to 2048). direction 1 multiplies by e^(-i theta)
// in the butterflies, any other value by e^(+i theta).
void fft_make_twiddles(uint8_t direction, int16_t n);

// Builds the table of the log2(N) low bits of each index reversed.
void fft_make_bitrev(int16_t n);

// In-place decimation-in-frequency transform of N points (power of two,
// 2 .. 2048), natural order out. Before every stage from guard_stages on,
// when any value lies outside +-23100 all values are halved and exponent
// [exp_index] (when given) is incremented. The output is the unnormalised DFT
// divided by 2^(added exponent). Uses the tables built for N; the bit-reversal
// and twiddle tables are rebuilt here when they were built for another N
// (the twiddles keep their last direction).
void fft_radix2(int32_t *re, int32_t *im, int16_t n, int16_t guard_stages, uint16_t *exponent,
                int16_t exp_index);

// k when n == 2^k for k = 0 .. 18, else -1.
int ilog2_pow2(int32_t n);

// Scales both lines so that their largest magnitude becomes 23100
// (truncating toward zero); all-zero lines stay unchanged.
void fft_normalise_pair(int32_t *re, int32_t *im, int32_t n);

// Turns an n x n block of phases (rows changed in place) into Q15 cosines, and
// writes the sines into second_rows, after scaling each phase by factor
// (applied as a 16-bit fraction). Invalid phases (0x7FFFFFF8 and above) give
// 0 in both. phase_res selects the phase period (1: 32768, 2: 131072, else
// 4096). Returns 0, or ERR_BAD_PARAM for missing rows or n < 1.
int fft_phase_to_cos_sin(int32_t **phase_rows, int32_t **second_rows, double factor, int32_t n,
                         int32_t phase_res);

// ---- read access to the tables (for the transforms' callers and tests) ----
const int32_t *fft_window_table();  // FFT_MAX_POINTS entries
const uint16_t *fft_bitrev_table();  // FFT_MAX_POINTS entries
