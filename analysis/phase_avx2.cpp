// Phase maps with AVX2 (and AVX-512 where present): the fused sums-and-angle pass of 5, 7 and 13 frames.
#include "analysis/phase_avx2.h"

#include "analysis/phase_calc.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// Every function here is inlined into an AVX2 one: no vector crosses a call of another target.
#pragma GCC diagnostic ignored "-Wpsabi"
// (GCC 12 reports the undefined starting value inside its own AVX-512 headers.)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define PH_AVX2 __attribute__((target("avx2,fma")))

namespace {

constexpr int32_t LANES = 8;

PH_AVX2 __attribute__((always_inline)) inline __m256i add(__m256i a, __m256i b)
{
    return _mm256_add_epi32(a, b);
}

PH_AVX2 __attribute__((always_inline)) inline __m256i sub(__m256i a, __m256i b)
{
    return _mm256_sub_epi32(a, b);
}

PH_AVX2 __attribute__((always_inline)) inline __m256i shl(__m256i a, int s)
{
    return _mm256_slli_epi32(a, s);
}

PH_AVX2 __attribute__((always_inline)) inline __m256i mul(__m256i a, int s)
{
    return _mm256_mullo_epi32(a, _mm256_set1_epi32(s));
}

// The sums of eight pixels from i on (the formulas of the scalar routines) and whether a frame is
// saturated there (all ones in a lane where one is).
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline void sums(const uint16_t *const *f, int64_t i, __m256i *y, __m256i *x,
                                                        __m256i *sat)
{
    __m128i r[FRAMES];
    __m256i v[FRAMES];
    for (int32_t k = 0; k < FRAMES; ++k) {
        r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f[k] + i));
        v[k] = _mm256_cvtepu16_epi32(r[k]);
    }
    __m128i m = r[0];
    for (int32_t k = 1; k < FRAMES; ++k)
        m = _mm_max_epu16(m, r[k]);
    *sat = _mm256_cvtepi16_epi32(_mm_cmpeq_epi16(m, _mm_set1_epi16(-1)));
    if constexpr (FRAMES == 5) {
        *y = sub(sub(shl(v[2], 1), v[0]), v[4]);  // 2 i2 - i0 - i4
        *x = shl(sub(v[1], v[3]), 1);              // 2 (i1 - i3)
    } else if constexpr (FRAMES == 7) {
        *y = sub(sub(shl(v[3], 3), shl(v[5], 2)), shl(v[1], 2));  // 8 i3 - 4 i5 - 4 i1
        *x = add(sub(mul(sub(v[2], v[4]), 7), v[0]), v[6]);       // 7 (i2 - i4) - i0 + i6
    } else {
        // 4 (3 (2 i6 - i2 - i3 - i9 - i10) + 4 (i5 + i7) - i1 - i11)
        const __m256i a = sub(sub(sub(sub(shl(v[6], 1), v[2]), v[3]), v[9]), v[10]);
        *y = shl(sub(sub(add(mul(a, 3), shl(add(v[5], v[7]), 2)), v[1]), v[11]), 2);
        // 3 (7 (i4 - i8) - i0 + i12) + 4 (3 (i3 - i9) + 4 (i5 - i7) - i1 + i11)
        const __m256i b = add(sub(mul(sub(v[4], v[8]), 7), v[0]), v[12]);
        const __m256i d = add(sub(add(mul(sub(v[3], v[9]), 3), shl(sub(v[5], v[7]), 2)), v[1]), v[11]);
        *x = add(mul(b, 3), shl(d, 2));
    }
}

// The single-precision lane (ph_angle_f32_core, the same steps and constants) on eight pixels; the
// octant tests are made on the whole numbers, before the conversion.
PH_AVX2 __attribute__((always_inline)) inline __m256i angle(__m256i yi, __m256i xi, __m256i ayi, __m256i axi,
                                                            __m256 F, __m256 margin, __m256i *open)
{
    const __m256i mni = _mm256_min_epi32(ayi, axi);
    const __m256i mxi = _mm256_max_epi32(ayi, axi);
    const __m256 y_above = _mm256_castsi256_ps(_mm256_cmpgt_epi32(ayi, axi));
    const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_add_epi32(mni, mni), mxi));
    const __m256 mn = _mm256_cvtepi32_ps(mni);
    const __m256 mx = _mm256_cvtepi32_ps(mxi);
    const __m256 num = _mm256_sub_ps(mn, _mm256_and_ps(upper, mx));
    __m256 den = _mm256_add_ps(mx, _mm256_and_ps(upper, mn));
    den = _mm256_max_ps(den, _mm256_set1_ps(1.0f));  // y = x = 0: 0 / 1
    const __m256 t = _mm256_div_ps(num, den);
    const __m256 u = _mm256_mul_ps(t, t);
    __m256 p = _mm256_set1_ps(PH_ATAN_F32[4]);
    p = _mm256_fmadd_ps(p, u, _mm256_set1_ps(PH_ATAN_F32[3]));
    p = _mm256_fmadd_ps(p, u, _mm256_set1_ps(PH_ATAN_F32[2]));
    p = _mm256_fmadd_ps(p, u, _mm256_set1_ps(PH_ATAN_F32[1]));
    p = _mm256_fmadd_ps(p, u, _mm256_set1_ps(PH_ATAN_F32[0]));
    __m256 a = _mm256_fmadd_ps(t, p, _mm256_and_ps(upper, _mm256_set1_ps(0.78539816f)));
    a = _mm256_blendv_ps(a, _mm256_sub_ps(_mm256_set1_ps(1.57079633f), a), y_above);
    const __m256 x_neg = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), xi));
    a = _mm256_blendv_ps(a, _mm256_sub_ps(_mm256_set1_ps(3.14159265f), a), x_neg);
    const __m256 y_neg = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), yi));
    a = _mm256_xor_ps(a, _mm256_and_ps(y_neg, _mm256_set1_ps(-0.0f)));
    const __m256 v = _mm256_fmadd_ps(a, F, _mm256_set1_ps(0.5f));
    const __m256i lo = _mm256_cvttps_epi32(_mm256_sub_ps(v, margin));
    const __m256i hi = _mm256_cvttps_epi32(_mm256_add_ps(v, margin));
    *open = _mm256_xor_si256(_mm256_cmpeq_epi32(lo, hi), _mm256_set1_epi32(-1));
    return lo;
}

// Appends the positions of the set bits of bits (pixels from i on) to where.
__attribute__((always_inline)) inline int32_t note_undecided(uint32_t bits, int32_t i, int32_t *where, int32_t m)
{
    while (bits != 0) {
        where[m++] = i + __builtin_ctz(bits);
        bits &= bits - 1;
    }
    return m;
}

// The pixels from `from` to `to`, eight at a time and the last few one by one; the undecided ones are
// noted in where from m on. Returns the new count.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline int32_t phase_span(const uint16_t *const *frames, int32_t from,
                                                                 int32_t to, int32_t T, ph_angle_f32_t c,
                                                                 int32_t *out, int32_t *where, int32_t m)
{
    const uint16_t *f[FRAMES];
    for (int32_t k = 0; k < FRAMES; ++k)
        f[k] = frames[k];
    const __m256 F = _mm256_set1_ps(c.F);
    const __m256 margin = _mm256_set1_ps(c.margin);
    const __m256i below = _mm256_set1_epi32(T - 1);  // T >= 1
    const __m256i invalid = _mm256_set1_epi32(PH_INVALID);
    int32_t i = from;
    for (; i + LANES <= to; i += LANES) {
        __m256i y, x, sat, open;
        sums<FRAMES>(f, i, &y, &x, &sat);
        const __m256i ay = _mm256_abs_epi32(y);
        const __m256i ax = _mm256_abs_epi32(x);
        const __m256i ok = _mm256_andnot_si256(sat, _mm256_cmpgt_epi32(_mm256_add_epi32(ay, ax), below));
        const __m256i lo = angle(y, x, ay, ax, F, margin, &open);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), _mm256_blendv_epi8(invalid, lo, ok));
        const auto undecided = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(open, ok))));
        if (__builtin_expect(undecided != 0, 0))
            m = note_undecided(undecided, i, where, m);
    }
    for (; i < to; ++i) {
        // The last few pixels, one at a time.
        int32_t yy = 0, xx = 0, brightest = 0;
        int32_t v[FRAMES];
        for (int32_t k = 0; k < FRAMES; ++k) {
            v[k] = f[k][i];
            brightest = v[k] > brightest ? v[k] : brightest;
        }
        if constexpr (FRAMES == 5) {
            yy = 2 * v[2] - v[0] - v[4];
            xx = 2 * (v[1] - v[3]);
        } else if constexpr (FRAMES == 7) {
            yy = 8 * v[3] - 4 * v[5] - 4 * v[1];
            xx = 7 * (v[2] - v[4]) - v[0] + v[6];
        } else {
            yy = 4 * (3 * (2 * v[6] - v[2] - v[3] - v[9] - v[10]) + 4 * (v[5] + v[7]) - v[1] - v[11]);
            xx = 3 * (7 * (v[4] - v[8]) - v[0] + v[12]) + 4 * (3 * (v[3] - v[9]) + 4 * (v[5] - v[7]) - v[1] + v[11]);
        }
        const int32_t ayy = yy < 0 ? -yy : yy;
        const int32_t axx = xx < 0 ? -xx : xx;
        const bool ok = brightest != 65535 && ayy + axx >= T;
        bool open;
        const int32_t lo = ph_angle_f32_small(yy, xx, c, &open);
        out[i] = ok ? lo : PH_INVALID;
        if (ok && open)
            where[m++] = i;
    }
    return m;
}

#define PH_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,fma")))

// The same pass where AVX-512 is present, 32 pixels a step in two halves of sixteen: half the instructions
// for the same pixels, and the saturation test on all 32 at once.
template <int32_t FRAMES>
PH_AVX512 __attribute__((always_inline)) inline void sums16(const uint16_t *const *f, int64_t i, __m512i *y,
                                                            __m512i *x)
{
    __m512i v[FRAMES];
    for (int32_t k = 0; k < FRAMES; ++k)
        v[k] = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(f[k] + i)));
    if constexpr (FRAMES == 5) {
        *y = _mm512_sub_epi32(_mm512_slli_epi32(v[2], 1), _mm512_add_epi32(v[0], v[4]));
        *x = _mm512_slli_epi32(_mm512_sub_epi32(v[1], v[3]), 1);
    } else if constexpr (FRAMES == 7) {
        *y = _mm512_slli_epi32(_mm512_sub_epi32(_mm512_slli_epi32(v[3], 1), _mm512_add_epi32(v[5], v[1])), 2);
        *x = _mm512_add_epi32(_mm512_sub_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(v[2], v[4]), _mm512_set1_epi32(7)), v[0]), v[6]);
    } else {
        const __m512i a = _mm512_sub_epi32(
            _mm512_sub_epi32(_mm512_sub_epi32(_mm512_sub_epi32(_mm512_slli_epi32(v[6], 1), v[2]), v[3]), v[9]), v[10]);
        *y = _mm512_slli_epi32(
            _mm512_sub_epi32(_mm512_sub_epi32(_mm512_add_epi32(_mm512_mullo_epi32(a, _mm512_set1_epi32(3)),
                                                               _mm512_slli_epi32(_mm512_add_epi32(v[5], v[7]), 2)),
                                              v[1]),
                             v[11]),
            2);
        const __m512i b = _mm512_add_epi32(_mm512_sub_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(v[4], v[8]), _mm512_set1_epi32(7)), v[0]), v[12]);
        const __m512i d = _mm512_add_epi32(
            _mm512_sub_epi32(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(v[3], v[9]), _mm512_set1_epi32(3)),
                                              _mm512_slli_epi32(_mm512_sub_epi32(v[5], v[7]), 2)),
                             v[1]),
            v[11]);
        *x = _mm512_add_epi32(_mm512_mullo_epi32(b, _mm512_set1_epi32(3)), _mm512_slli_epi32(d, 2));
    }
}

// Whether no frame is at full scale, for the 32 pixels from i on (bit j: pixel i + j).
template <int32_t FRAMES>
PH_AVX512 __attribute__((always_inline)) inline uint32_t unsaturated32(const uint16_t *const *f, int64_t i)
{
    __m512i m = _mm512_loadu_si512(f[0] + i);
    for (int32_t k = 1; k < FRAMES; ++k)
        m = _mm512_max_epu16(m, _mm512_loadu_si512(f[k] + i));
    return _mm512_cmpneq_epi16_mask(m, _mm512_set1_epi16(-1));
}

// The single-precision lane on sixteen pixels, the steps of ph_angle_f32_core with the octant tests on the
// whole numbers and fewer roundings: the sign of y goes into the factor (a negated product is exact), and
// the - margin into the last multiply-add. y = x = 0 divides 0 by 0; such a pixel is below every
// threshold, and its two truncations agree (both the integer indefinite value).
PH_AVX512 __attribute__((always_inline)) inline __m512i angle16(__m512i yi, __m512i xi, __m512i ayi, __m512i axi,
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
    p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(PH_ATAN_F32[3]));
    p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(PH_ATAN_F32[2]));
    p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(PH_ATAN_F32[1]));
    p = _mm512_fmadd_ps(p, u, _mm512_set1_ps(PH_ATAN_F32[0]));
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

// One half of a step: sixteen pixels from i on, unsat their bits of unsaturated pixels. Writes the phase or
// PH_INVALID and returns the mask of the valid pixels it could not decide.
template <int32_t FRAMES>
PH_AVX512 __attribute__((always_inline)) inline __mmask16 half16(const uint16_t *const *f, int64_t i,
                                                                 __mmask16 unsat, __m512i below, __m512 F,
                                                                 __m512 lo_add, __m512 two_margin, int32_t *out)
{
    __m512i y, x;
    __mmask16 open;
    sums16<FRAMES>(f, i, &y, &x);
    const __m512i ay = _mm512_abs_epi32(y);
    const __m512i ax = _mm512_abs_epi32(x);
    const __mmask16 ok = _mm512_mask_cmpgt_epi32_mask(unsat, _mm512_add_epi32(ay, ax), below);
    const __m512i lo = angle16(y, x, ay, ax, F, lo_add, two_margin, &open);
    _mm512_storeu_si512(out + i, _mm512_mask_mov_epi32(_mm512_set1_epi32(PH_INVALID), ok, lo));
    return static_cast<__mmask16>(open & ok);
}

// The pixels from `from` to `to` (to - from a multiple of 32); returns
// the count of undecided ones noted in where from m on.
template <int32_t FRAMES>
PH_AVX512 __attribute__((always_inline)) inline int32_t phase_span16(const uint16_t *const *frames, int32_t from,
                                                                     int32_t to, int32_t T, ph_angle_f32_t c,
                                                                     int32_t *out, int32_t *where, int32_t m)
{
    // Local copies: the stores to out must not make the compiler read the pointers again.
    const uint16_t *f[FRAMES];
    for (int32_t k = 0; k < FRAMES; ++k)
        f[k] = frames[k];
    const __m512 F = _mm512_set1_ps(c.F);
    // v - margin as one multiply-add: a * F + (0.5 - margin).
    const __m512 lo_add = _mm512_set1_ps(0.5f - c.margin);
    const __m512 two_margin = _mm512_set1_ps(2.0f * c.margin);
    const __m512i below = _mm512_set1_epi32(T - 1);  // T >= 1
    for (int32_t i = from; i < to; i += 32) {
        const uint32_t unsat = unsaturated32<FRAMES>(f, i);
        const uint32_t a = half16<FRAMES>(f, i, static_cast<__mmask16>(unsat), below, F, lo_add, two_margin, out);
        const uint32_t b = half16<FRAMES>(f, i + 16, static_cast<__mmask16>(unsat >> 16), below, F, lo_add, two_margin, out);
        const uint32_t undecided = a | (b << 16);
        if (__builtin_expect(undecided != 0, 0))
            m = note_undecided(undecided, i, where, m);
    }
    return m;
}

PH_AVX512 int32_t span16_5(const uint16_t *const *f, int32_t from, int32_t to, int32_t T, ph_angle_f32_t c,
                           int32_t *out, int32_t *where, int32_t m)
{
    return phase_span16<5>(f, from, to, T, c, out, where, m);
}

PH_AVX512 int32_t span16_7(const uint16_t *const *f, int32_t from, int32_t to, int32_t T, ph_angle_f32_t c,
                           int32_t *out, int32_t *where, int32_t m)
{
    return phase_span16<7>(f, from, to, T, c, out, where, m);
}

PH_AVX512 int32_t span16_13(const uint16_t *const *f, int32_t from, int32_t to, int32_t T, ph_angle_f32_t c,
                            int32_t *out, int32_t *where, int32_t m)
{
    return phase_span16<13>(f, from, to, T, c, out, where, m);
}

bool avx512_usable()
{
    static const bool usable = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return usable;
}

}  // namespace

bool ph_avx2_usable()
{
    static const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return usable;
}

namespace {

using Span16Fn = int32_t (*)(const uint16_t *const *f, int32_t from, int32_t to, int32_t T, ph_angle_f32_t c,
                             int32_t *out, int32_t *where, int32_t m);

// The AVX-512 steps over the middle of the span where the machine has them: they start where the first
// frame reaches a 64-byte boundary (whole cache lines loaded, none split; the frames of a 64-byte
// aligned image all do) and cover whole steps of 32.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline int32_t phase_all(const uint16_t *const *frames, int32_t n,
                                                                int32_t T, ph_angle_f32_t c, int32_t *out,
                                                                int32_t *where, Span16Fn span16)
{
    int32_t from = 0, to = 0;
    if (avx512_usable()) {
        from = static_cast<int32_t>((-reinterpret_cast<uintptr_t>(frames[0]) & 63u) / 2u);
        from = from < n ? from : n;
        to = from + (n - from) / 32 * 32;
    }
    int32_t m = phase_span<FRAMES>(frames, 0, from, T, c, out, where, 0);
    if (to > from)
        m = span16(frames, from, to, T, c, out, where, m);
    return phase_span<FRAMES>(frames, to, n, T, c, out, where, m);
}

}  // namespace

PH_AVX2 int32_t ph_avx2_phase_5(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c,
                                int32_t *out, int32_t *where)
{
    return phase_all<5>(frames, n, T, c, out, where, span16_5);
}

PH_AVX2 int32_t ph_avx2_phase_7(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c,
                                int32_t *out, int32_t *where)
{
    return phase_all<7>(frames, n, T, c, out, where, span16_7);
}

PH_AVX2 int32_t ph_avx2_phase_13(const uint16_t *const *frames, int32_t n, int32_t T, ph_angle_f32_t c,
                                 int32_t *out, int32_t *where)
{
    return phase_all<13>(frames, n, T, c, out, where, span16_13);
}

#else

bool ph_avx2_usable()
{
    return false;
}

int32_t ph_avx2_phase_5(const uint16_t *const *, int32_t, int32_t, ph_angle_f32_t, int32_t *, int32_t *)
{
    return 0;
}

int32_t ph_avx2_phase_7(const uint16_t *const *, int32_t, int32_t, ph_angle_f32_t, int32_t *, int32_t *)
{
    return 0;
}

int32_t ph_avx2_phase_13(const uint16_t *const *, int32_t, int32_t, ph_angle_f32_t, int32_t *, int32_t *)
{
    return 0;
}

#endif
