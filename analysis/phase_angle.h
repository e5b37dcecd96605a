// Phase counts from (y, x) sums: trunc(atan2(y, x) * F + 0.5), exactly as the C library's atan2 gives it, fast.
#pragma once

#include <cstdint>

// Hot pixel loops are compiled for the baseline and for AVX2 and AVX-512
// machines; the loader picks the best clone once.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define PH_CLONES __attribute__((target_clones("default", "avx2", "arch=x86-64-v4")))
#else
#define PH_CLONES
#endif

// out[i] = trunc(atan2(y[i], x[i]) * F + 0.5) for i < n, bit for bit the value
// the C library's atan2 in double precision produces. A fast polynomial does
// the work; a block where it cannot decide the truncation is redone with atan2.
// |F| must be at most 1e5 (periods up to 2^19 counts per fringe).
void ph_angle_counts(const int32_t *y, const int32_t *x, int32_t n, double F, int32_t *out);

// The plain form of one value, used for the blocks the fast form cannot decide.
int32_t ph_angle_count_exact(int32_t y, int32_t x, double F);
