// Phase maps of 11 frames: how the two estimates of a pixel combine, and the one-pass AVX2 and AVX-512 form.
#pragma once

#include <cstdint>

#include "analysis/phase_angle.h"

// The phase from the two estimates' counts: forward from the first by half the difference brought into [0, R).
inline int32_t ph_forward_half(int32_t p1, int32_t p2, int32_t R)
{
    int32_t d = p2 - p1;
    d = d < 0 ? d + R : (d >= R ? d - R : d);
    return p1 + (d >> 1);
}

// The phase of n pixels as the single-precision lane gives it: the phase or PH_INVALID (a frame saturated,
// or |y| + |x| of either estimate below T); the positions of the valid pixels it leaves undecided go to
// where (room for n), and their count is returned. Only where ph_avx2_usable(); the middle of the span goes
// sixteen pixels a step where ph_avx512_usable().
int32_t ph_avx2_phase_11(const uint16_t *const *frames, int32_t n, int32_t T, int32_t R, ph_angle_f32_t c,
                           int32_t *out, int32_t *where);
