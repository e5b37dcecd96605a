// The single-precision angle lane on eight (AVX2) and sixteen (AVX-512) pixels, shared by the fused
// phase passes. Private to the phase routines; every function is inlined into one of their own target.
#pragma once

#include <cstdint>

#include "analysis/phase_angle.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// Vectors are passed only between functions inlined into one of the same target.
#pragma GCC diagnostic ignored "-Wpsabi"
// (GCC 12 reports the undefined starting value inside its own AVX-512 headers.)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define PH_AVX2 __attribute__((target("avx2,fma")))
#define PH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,fma")))

// The single-precision lane on eight pixels. Unlike the sixteen-pixel lane below it takes the angle of the
// first octant, atan(min / max), from one polynomial over the whole octant (PH_ATAN_OCTANT_F32, evaluated
// in Estrin's order) and folds the octant steps into the last multiply-adds: with AVX2 the vector units
// themselves are the limit, and a longer polynomial costs fewer of their steps than the split at
// min = max / 2 and the blends of the octant steps. The angle is s (b + g a) with a that first-octant
// angle, b 0, pi / 2 or pi, g = +-1 and s the sign of y, so v - margin = (s g F t) P(t^2) + (b s F +
// 0.5 - margin), both factors and the addend ready before the polynomial is. y = x = 0 divides 0 by 0;
// such a pixel is below every threshold, and its two truncations agree (both the integer indefinite
// value). Returns the lower truncation; *same has all ones where the two truncations agree (the pixel is
// decided).
PH_AVX2 __attribute__((always_inline)) inline __m256i ph_lane8_angle(__m256i yi, __m256i xi, __m256i ayi, __m256i axi,
                                                            __m256 F, __m256 lo_add, __m256 two_margin,
                                                            __m256i *same)
{
    const __m256i y_above = _mm256_cmpgt_epi32(ayi, axi);
    const __m256 t = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_min_epi32(ayi, axi)),
                                   _mm256_cvtepi32_ps(_mm256_max_epi32(ayi, axi)));
    const __m256 u = _mm256_mul_ps(t, t);
    const __m256 u2 = _mm256_mul_ps(u, u);
    const __m256 u4 = _mm256_mul_ps(u2, u2);
    __m256 pair[4];  // c[2k] + c[2k + 1] u
    for (int32_t k = 0; k < 4; ++k)
        pair[k] = _mm256_fmadd_ps(_mm256_set1_ps(PH_ATAN_OCTANT_F32[2 * k + 1]), u,
                                  _mm256_set1_ps(PH_ATAN_OCTANT_F32[2 * k]));
    const __m256 P = _mm256_fmadd_ps(_mm256_fmadd_ps(pair[3], u2, pair[2]), u4, _mm256_fmadd_ps(pair[1], u2, pair[0]));
    // The signs: s from y's sign bit, g negative where exactly one of "x < 0" and "|y| > |x|" holds.
    const __m256 sign = _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN));
    const __m256 sF = _mm256_xor_ps(F, _mm256_and_ps(_mm256_castsi256_ps(yi), sign));
    const __m256 g = _mm256_and_ps(_mm256_castsi256_ps(_mm256_xor_si256(xi, y_above)), sign);
    const __m256 t_sgF = _mm256_mul_ps(t, _mm256_xor_ps(sF, g));
    // b: pi / 2 above the diagonal, else pi where x < 0 (the blend looks at x's sign bit alone), else 0.
    const __m256 b = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_setzero_ps(), _mm256_set1_ps(3.14159265f),
                                                       _mm256_castsi256_ps(xi)),
                                      _mm256_set1_ps(1.57079633f), _mm256_castsi256_ps(y_above));
    const __m256 lo_addend = _mm256_fmadd_ps(b, sF, lo_add);
    const __m256i lo = _mm256_cvttps_epi32(_mm256_fmadd_ps(t_sgF, P, lo_addend));
    // v + margin from the same factors (a second multiply-add off the chain, where an addition after the
    // first would lengthen it; it measured the faster of the two here).
    const __m256i hi = _mm256_cvttps_epi32(_mm256_fmadd_ps(t_sgF, P, _mm256_add_ps(lo_addend, two_margin)));
    *same = _mm256_cmpeq_epi32(lo, hi);
    return lo;
}

// Whether a frame is at full scale, for the eight pixels from i on (all ones in a pixel's lane where one
// is); the frames' values widened to 32 bits into v.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline __m256i ph_saturated8(const uint16_t *const *f, int64_t i, __m256i *v)
{
    __m128i brightest = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f[0] + i));
    v[0] = _mm256_cvtepu16_epi32(brightest);
    for (int32_t k = 1; k < FRAMES; ++k) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f[k] + i));
        v[k] = _mm256_cvtepu16_epi32(r);
        brightest = _mm_max_epu16(brightest, r);
    }
    return _mm256_cvtepi16_epi32(_mm_cmpeq_epi16(brightest, _mm_set1_epi16(-1)));
}

// The same for the sixteen pixels from i on, on whole 32-byte loads: sat[0] for the first eight, sat[1]
// for the next.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline void ph_saturated16(const uint16_t *const *f, int64_t i, __m256i *sat)
{
    __m256i brightest = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f[0] + i));
    for (int32_t k = 1; k < FRAMES; ++k)
        brightest = _mm256_max_epu16(brightest, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f[k] + i)));
    const __m256i full = _mm256_cmpeq_epi16(brightest, _mm256_set1_epi16(-1));
    sat[0] = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(full));
    sat[1] = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(full, 1));
}

// The frames' values of the eight pixels from i on, widened to 32 bits.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline void ph_widen8(const uint16_t *const *f, int64_t i, __m256i *v)
{
    for (int32_t k = 0; k < FRAMES; ++k)
        v[k] = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(f[k] + i)));
}

// Appends the positions of the set bits of bits (pixels from i on) to where.
__attribute__((always_inline)) inline int32_t ph_note_undecided(uint32_t bits, int32_t i, int32_t *where, int32_t m)
{
    while (bits != 0) {
        where[m++] = i + __builtin_ctz(bits);
        bits &= bits - 1;
    }
    return m;
}

// The single-precision lane on sixteen pixels, the steps of ph_angle_f32_core with the octant tests on the
// whole numbers and fewer roundings: the sign of y goes into the factor (a negated product is exact), and
// the - margin into the last multiply-add. y = x = 0 divides 0 by 0; such a pixel is below every
// threshold, and its two truncations agree (both the integer indefinite value).
PH_AVX512 __attribute__((always_inline)) inline __m512i ph_lane16_angle(__m512i yi, __m512i xi, __m512i ayi, __m512i axi,
                                                                __m512 F, __m512 lo_add, __m512 two_margin,
                                                                __mmask16 *open)
{
    const __m512i mni = _mm512_min_epi32(ayi, axi);
    const __m512i mxi = _mm512_max_epi32(ayi, axi);
    const __mmask16 y_above = _mm512_cmpgt_epi32_mask(ayi, axi);
    const __mmask16 upper = _mm512_cmpgt_epi32_mask(_mm512_add_epi32(mni, mni), mxi);
    const __m512 mn = _mm512_cvtepi32_ps(mni);
    const __m512 mx = _mm512_cvtepi32_ps(mxi);
    const __m512 num = _mm512_mask_sub_ps(mn, upper, mn, mx);
    const __m512 den = _mm512_mask_add_ps(mx, upper, mx, mn);
    const __m512 t = _mm512_div_ps(num, den);
    const __m512 u = _mm512_mul_ps(t, t);
    __m512 p = _mm512_set1_ps(PH_ATAN_F32[4]);
    for (int32_t k = 3; k >= 0; --k)
        p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(PH_ATAN_F32[k]));
    __m512 a = _mm512_fmadd_ps(t, p, _mm512_maskz_mov_ps(upper, _mm512_set1_ps(0.78539816f)));
    a = _mm512_mask_sub_ps(a, y_above, _mm512_set1_ps(1.57079633f), a);
    a = _mm512_mask_sub_ps(a, _mm512_movepi32_mask(xi), _mm512_set1_ps(3.14159265f), a);
    // F with its sign flipped where y < 0: (y & sign bit) ^ F.
    const __m512 Fs = _mm512_castsi512_ps(
        _mm512_ternarylogic_epi32(yi, _mm512_set1_epi32(INT32_MIN), _mm512_castps_si512(F), 0x6A));
    // v - margin, and v + margin from it with one addition (an adder in place of a second multiply-add;
    // the margin covers its rounding as it does the scalar lane's).
    const __m512 below_v = _mm512_fmadd_ps(a, Fs, lo_add);
    const __m512i lo = _mm512_cvttps_epi32(below_v);
    const __m512i hi = _mm512_cvttps_epi32(_mm512_add_ps(below_v, two_margin));
    *open = _mm512_cmpneq_epi32_mask(lo, hi);
    return lo;
}

// Whether no frame is at full scale, for the 32 pixels from i on (bit j: pixel i + j).
template <int32_t FRAMES>
PH_AVX512 __attribute__((always_inline)) inline uint32_t ph_unsaturated32(const uint16_t *const *f, int64_t i)
{
    __m512i m = _mm512_loadu_si512(f[0] + i);
    for (int32_t k = 1; k < FRAMES; ++k)
        m = _mm512_max_epu16(m, _mm512_loadu_si512(f[k] + i));
    return _mm512_cmpneq_epi16_mask(m, _mm512_set1_epi16(-1));
}

#endif
