// Phase maps of 11 frames in one pass with AVX2 or AVX-512: both estimates, their angles and the step between them.
#include "analysis/phase_eleven.h"

#include "analysis/phase_calc.h"
#include "analysis/phase_isa.h"
#include "analysis/phase_lanes.h"
#include "analysis/phase_sums.h"

namespace {

// One pixel through the scalar lane (the few at the ends of a span). Returns whether it is undecided.
bool pixel_11(const uint16_t *const *f, int32_t i, int32_t T, int32_t R, const ph_angle_f32_t &c, int32_t *out)
{
    int32_t y1, x1, y2, x2;
    bool sat;
    ph_sums_11(f, i, &y1, &x1, &y2, &x2, &sat);
    const auto iabs = [](int32_t v) { return v < 0 ? -v : v; };
    const bool ok = !sat && iabs(y1) + iabs(x1) >= T && iabs(y2) + iabs(x2) >= T;
    bool open1, open2;
    const int32_t p1 = ph_angle_f32_small(y1, x1, c, &open1);
    const int32_t p2 = ph_angle_f32_small(y2, x2, c, &open2);
    out[i] = ok ? ph_forward_half(p1, p2, R) : PH_INVALID;
    return ok && (open1 || open2);
}

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

// Eight pixels from i on (AVX2), the frames' values v and sat all ones where a frame is saturated: writes
// the phase or PH_INVALID, returns the valid pixels left undecided (bit j: pixel i + j).
PH_AVX2 __attribute__((always_inline)) inline uint32_t finish8_11(const __m256i *v, __m256i sat, int64_t i,
                                                                  __m256i below, __m256i R, __m256 F,
                                                                  __m256 lo_add, __m256 two_margin, int32_t *out)
{
    // The sums as in the AVX-512 step below.
    const __m256i y1 = _mm256_sub_epi32(
        _mm256_slli_epi32(_mm256_add_epi32(v[4], v[5]), 1),
        _mm256_add_epi32(_mm256_add_epi32(v[8], v[9]), _mm256_add_epi32(v[0], v[1])));
    const __m256i x1 = _mm256_slli_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(v[2], v[3]), _mm256_add_epi32(v[6], v[7])), 1);
    const __m256i y2 = _mm256_sub_epi32(
        _mm256_slli_epi32(_mm256_add_epi32(v[5], v[6]), 1),
        _mm256_add_epi32(_mm256_add_epi32(v[1], v[2]), _mm256_add_epi32(v[9], v[10])));
    const __m256i x2 = _mm256_slli_epi32(
        _mm256_sub_epi32(_mm256_add_epi32(v[3], v[4]), _mm256_add_epi32(v[7], v[8])), 1);
    const __m256i ay1 = _mm256_abs_epi32(y1), ax1 = _mm256_abs_epi32(x1);
    const __m256i ay2 = _mm256_abs_epi32(y2), ax2 = _mm256_abs_epi32(x2);
    const __m256i strong = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(ay1, ax1), below),
                                            _mm256_cmpgt_epi32(_mm256_add_epi32(ay2, ax2), below));
    const __m256i ok = _mm256_andnot_si256(sat, strong);
    __m256i same1, same2;
    const __m256i p1 = ph_lane8_angle(y1, x1, ay1, ax1, F, lo_add, two_margin, &same1);
    const __m256i p2 = ph_lane8_angle(y2, x2, ay2, ax2, F, lo_add, two_margin, &same2);
    // d brought into [0, R): R added where it is negative, taken off where it is R or more.
    __m256i d = _mm256_sub_epi32(p2, p1);
    d = _mm256_add_epi32(d, _mm256_and_si256(_mm256_srai_epi32(d, 31), R));
    d = _mm256_sub_epi32(d, _mm256_andnot_si256(_mm256_cmpgt_epi32(R, d), R));
    const __m256i phase = _mm256_add_epi32(p1, _mm256_srai_epi32(d, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                        _mm256_blendv_epi8(_mm256_set1_epi32(PH_INVALID), phase, ok));
    const __m256i undecided = _mm256_andnot_si256(_mm256_and_si256(same1, same2), ok);
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(undecided)));
}

// Eight pixels from i on.
PH_AVX2 __attribute__((always_inline)) inline uint32_t step8_11(const uint16_t *const *f, int64_t i, __m256i below,
                                                                __m256i R, __m256 F, __m256 lo_add, __m256 two_margin,
                                                                int32_t *out)
{
    __m256i v[11];
    const __m256i sat = ph_saturated8<11>(f, i, v);
    return finish8_11(v, sat, i, below, R, F, lo_add, two_margin, out);
}

// Sixteen pixels from i on, the saturation test once for both halves (bit j of the result: pixel i + j).
PH_AVX2 __attribute__((always_inline)) inline uint32_t step16_11(const uint16_t *const *f, int64_t i, __m256i below,
                                                                 __m256i R, __m256 F, __m256 lo_add, __m256 two_margin,
                                                                 int32_t *out)
{
    __m256i sat[2], v[11];
    ph_saturated16<11>(f, i, sat);
    ph_widen8<11>(f, i, v);
    const uint32_t a = finish8_11(v, sat[0], i, below, R, F, lo_add, two_margin, out);
    ph_widen8<11>(f, i + 8, v);
    const uint32_t b = finish8_11(v, sat[1], i + 8, below, R, F, lo_add, two_margin, out);
    return a | (b << 8);
}

// The pixels from `from` to `to`, sixteen and then eight at a time and the last few one by one; the undecided ones are
// noted in where from m on. Returns the new count.
PH_AVX2 int32_t span8_11(const uint16_t *const *frames, int32_t from, int32_t to, int32_t T, int32_t R,
                         ph_angle_f32_t c, int32_t *out, int32_t *where, int32_t m)
{
    // Local copies: the stores to out must not make the compiler read the pointers again.
    const uint16_t *f[11];
    for (int32_t k = 0; k < 11; ++k)
        f[k] = frames[k];
    const __m256 F = _mm256_set1_ps(c.F);
    const __m256 lo_add = _mm256_set1_ps(0.5f - c.margin);
    const __m256 two_margin = _mm256_set1_ps(2.0f * c.margin);
    const __m256i below = _mm256_set1_epi32(T - 1);  // T >= 1
    const __m256i period = _mm256_set1_epi32(R);
    int32_t i = from;
    for (; i + 16 <= to; i += 16) {
        const uint32_t undecided = step16_11(f, i, below, period, F, lo_add, two_margin, out);
        if (__builtin_expect(undecided != 0, 0))
            m = ph_note_undecided(undecided, i, where, m);
    }
    for (; i + 8 <= to; i += 8) {
        const uint32_t undecided = step8_11(f, i, below, period, F, lo_add, two_margin, out);
        if (__builtin_expect(undecided != 0, 0))
            m = ph_note_undecided(undecided, i, where, m);
    }
    for (; i < to; ++i) {
        if (pixel_11(f, i, T, R, c, out))
            where[m++] = i;
    }
    return m;
}

// Sixteen pixels from i on: writes the phase or PH_INVALID, returns the valid pixels left undecided.
PH_AVX512 __attribute__((always_inline)) inline __mmask16 half16_11(const uint16_t *const *f, int64_t i,
                                                                    __mmask16 unsat, __m512i below, __m512i R,
                                                                    __m512 F, __m512 lo_add, __m512 two_margin,
                                                                    int32_t *out)
{
    __m512i v[11];
    for (int32_t k = 0; k < 11; ++k)
        v[k] = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(f[k] + i)));
    // y1 = 2 (i4 + i5) - (i8 + i9) - i0 - i1, x1 = 2 (i2 + i3 - i6 - i7),
    // y2 = 2 (i5 + i6) - i1 - i2 - i9 - i10, x2 = 2 (i3 + i4 - i7 - i8).
    const __m512i y1 = _mm512_sub_epi32(
        _mm512_slli_epi32(_mm512_add_epi32(v[4], v[5]), 1),
        _mm512_add_epi32(_mm512_add_epi32(v[8], v[9]), _mm512_add_epi32(v[0], v[1])));
    const __m512i x1 = _mm512_slli_epi32(
        _mm512_sub_epi32(_mm512_add_epi32(v[2], v[3]), _mm512_add_epi32(v[6], v[7])), 1);
    const __m512i y2 = _mm512_sub_epi32(
        _mm512_slli_epi32(_mm512_add_epi32(v[5], v[6]), 1),
        _mm512_add_epi32(_mm512_add_epi32(v[1], v[2]), _mm512_add_epi32(v[9], v[10])));
    const __m512i x2 = _mm512_slli_epi32(
        _mm512_sub_epi32(_mm512_add_epi32(v[3], v[4]), _mm512_add_epi32(v[7], v[8])), 1);
    const __m512i ay1 = _mm512_abs_epi32(y1), ax1 = _mm512_abs_epi32(x1);
    const __m512i ay2 = _mm512_abs_epi32(y2), ax2 = _mm512_abs_epi32(x2);
    __mmask16 ok = _mm512_mask_cmpgt_epi32_mask(unsat, _mm512_add_epi32(ay1, ax1), below);
    ok = _mm512_mask_cmpgt_epi32_mask(ok, _mm512_add_epi32(ay2, ax2), below);
    __mmask16 open1, open2;
    const __m512i p1 = ph_lane16_angle(y1, x1, ay1, ax1, F, lo_add, two_margin, &open1);
    const __m512i p2 = ph_lane16_angle(y2, x2, ay2, ax2, F, lo_add, two_margin, &open2);
    // (Lanes with an undecided or meaningless estimate are overwritten: wrapping there does no harm.)
    __m512i d = _mm512_sub_epi32(p2, p1);
    d = _mm512_mask_add_epi32(d, _mm512_movepi32_mask(d), d, R);
    d = _mm512_mask_sub_epi32(d, _mm512_cmpge_epi32_mask(d, R), d, R);
    const __m512i phase = _mm512_add_epi32(p1, _mm512_srai_epi32(d, 1));
    _mm512_storeu_si512(out + i, _mm512_mask_mov_epi32(_mm512_set1_epi32(PH_INVALID), ok, phase));
    return static_cast<__mmask16>((open1 | open2) & ok);
}

PH_AVX512 int32_t span16_11(const uint16_t *const *frames, int32_t from, int32_t to, int32_t T, int32_t R,
                            ph_angle_f32_t c, int32_t *out, int32_t *where, int32_t m)
{
    // Local copies: the stores to out must not make the compiler read the pointers again.
    const uint16_t *f[11];
    for (int32_t k = 0; k < 11; ++k)
        f[k] = frames[k];
    const __m512 F = _mm512_set1_ps(c.F);
    const __m512 lo_add = _mm512_set1_ps(0.5f - c.margin);
    const __m512 two_margin = _mm512_set1_ps(2.0f * c.margin);
    const __m512i below = _mm512_set1_epi32(T - 1);  // T >= 1
    const __m512i period = _mm512_set1_epi32(R);
    for (int32_t i = from; i < to; i += 32) {
        const uint32_t unsat = ph_unsaturated32<11>(f, i);
        const uint32_t a = half16_11(f, i, static_cast<__mmask16>(unsat), below, period, F, lo_add, two_margin, out);
        const uint32_t b =
            half16_11(f, i + 16, static_cast<__mmask16>(unsat >> 16), below, period, F, lo_add, two_margin, out);
        const uint32_t undecided = a | (b << 16);
        if (__builtin_expect(undecided != 0, 0))
            m = ph_note_undecided(undecided, i, where, m);
    }
    return m;
}

}  // namespace

PH_AVX2 int32_t ph_avx2_phase_11(const uint16_t *const *frames, int32_t n, int32_t T, int32_t R, ph_angle_f32_t c,
                                 int32_t *out, int32_t *where)
{
    // As the other passes: with AVX-512, sixteen-pixel steps from where the first frame reaches a 64-byte
    // boundary over whole steps of 32; eight-pixel steps before and after (all of the span without it).
    int32_t from = 0, to = 0;
    if (ph_avx512_usable()) {
        from = static_cast<int32_t>((-reinterpret_cast<uintptr_t>(frames[0]) & 63u) / 2u);
        from = from < n ? from : n;
        to = from + (n - from) / 32 * 32;
    }
    int32_t m = span8_11(frames, 0, from, T, R, c, out, where, 0);
    if (to > from)
        m = span16_11(frames, from, to, T, R, c, out, where, m);
    return span8_11(frames, to, n, T, R, c, out, where, m);
}

#else

int32_t ph_avx2_phase_11(const uint16_t *const *frames, int32_t n, int32_t T, int32_t R, ph_angle_f32_t c,
                         int32_t *out, int32_t *where)
{
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (pixel_11(frames, i, T, R, c, out))
            where[m++] = i;
    }
    return m;
}

#endif
