// Phase maps with AVX2 (and AVX-512 where present): the fused sums-and-angle pass of 5, 7 and 13 frames.
#pragma once

#include <cstdint>

#include "analysis/phase_angle.h"

// Whether this machine runs the AVX2 pass (AVX2 and FMA, x86-64 builds with GCC or Clang).
bool ph_avx2_usable();

// Pixels go in groups of this many; a group holding an undecided pixel is marked.
constexpr int32_t PH_AVX2_GROUP = 64;

// The phase of n pixels (frames[k] points at frame k's first), as the single-precision lane gives
// it: the phase, PH_INVALID (a frame saturated, or |y| + |x| below T), or PH_UNDECIDED; marked[g] is
// non-zero when group g (pixels 64 g to 64 g + 63) holds an undecided pixel. The sums of 16-bit frames
// stay below 2^24 in magnitude. Only where ph_avx2_usable().
void ph_avx2_phase_5(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out,
                     uint8_t *marked);
void ph_avx2_phase_7(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out,
                     uint8_t *marked);
void ph_avx2_phase_13(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out,
                      uint8_t *marked);
