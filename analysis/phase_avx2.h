// Phase maps with AVX2 (and AVX-512 where present): the fused sums-and-angle pass of 5, 7 and 13 frames.
#pragma once

#include <cstdint>

#include "analysis/phase_angle.h"
#include "analysis/phase_isa.h"

// The phase of n pixels (frames[k] points at frame k's first), as the single-precision lane gives it:
// the phase or PH_INVALID (a frame saturated, or |y| + |x| below T); the positions of the valid pixels
// it leaves undecided (their out value is to be replaced) go to where (room for n), and their count is
// returned. The sums of 16-bit frames stay below 2^24 in magnitude. Only where ph_avx2_usable(); the middle
// of the span goes sixteen pixels a step where ph_avx512_usable().
int32_t ph_avx2_phase_5(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out,
                        int32_t *where);
int32_t ph_avx2_phase_7(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out,
                        int32_t *where);
int32_t ph_avx2_phase_13(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c, int32_t *out,
                         int32_t *where);
