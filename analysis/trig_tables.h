// Fixed sine and cosine tables of one full turn in 2,048 steps (Q15, 32768 = 1.0).
#pragma once

#include <cstdint>

constexpr int FFT_TABLE_STEPS = 2048;  // steps of one full turn

// Fills the sine and cosine tables once: entry k (0 .. 2048) holds
// 32768 * sin (cos) of 2*pi*k/2048, truncated toward zero. Safe to call again.
void fft_init_tables();

// The 2,049-entry tables, built on first use.
const int32_t *fft_sine_table();
const int32_t *fft_cosine_table();
