// Phase maps with AVX2 (and AVX-512 where present): the fused sums-and-angle pass of 5, 7 and 13 frames.
#include "analysis/phase_avx2.h"

#include "analysis/phase_calc.h"
#include "analysis/phase_lanes.h"
#include "analysis/phase_sums.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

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

// a * 3 and a * 7 with a shift and an addition (a multiply is slower).
PH_AVX2 __attribute__((always_inline)) inline __m256i mul(__m256i a, int s)
{
    return s == 3 ? add(shl(a, 1), a) : sub(shl(a, 3), a);
}

// y and x of eight pixels from the frames' values v (the formulas of the scalar routines).
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline void sums_of(const __m256i *v, __m256i *y, __m256i *x)
{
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

// The sums of sixteen pixels from i on, in two vectors of eight, and whether a frame is saturated there
// (all ones in a lane where one is): the saturation test on all sixteen at once.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline void sums16(const uint16_t *const *f, int64_t i, __m256i *y, __m256i *x,
                                                          __m256i *sat)
{
    // The halves widened straight from memory (a widening load, no separate extraction of the upper half).
    ph_saturated16<FRAMES>(f, i, sat);
    __m256i v0[FRAMES], v1[FRAMES];
    ph_widen8<FRAMES>(f, i, v0);
    ph_widen8<FRAMES>(f, i + 8, v1);
    sums_of<FRAMES>(v0, &y[0], &x[0]);
    sums_of<FRAMES>(v1, &y[1], &x[1]);
}

// The same for eight pixels from i on.
template <int32_t FRAMES>
PH_AVX2 __attribute__((always_inline)) inline void sums(const uint16_t *const *f, int64_t i, __m256i *y, __m256i *x,
                                                        __m256i *sat)
{
    __m256i v[FRAMES];
    *sat = ph_saturated8<FRAMES>(f, i, v);
    sums_of<FRAMES>(v, y, x);
}

// Eight pixels' phase or PH_INVALID into out, from their sums; returns the mask (bit j: pixel j) of the
// valid ones left undecided.
PH_AVX2 __attribute__((always_inline)) inline uint32_t finish8(__m256i y, __m256i x, __m256i sat, __m256i below,
                                                               __m256 F, __m256 lo_add,
                                                               __m256 two_margin,
                                                               int32_t *out)
{
    __m256i same;
    const __m256i ay = _mm256_abs_epi32(y);
    const __m256i ax = _mm256_abs_epi32(x);
    const __m256i ok = _mm256_andnot_si256(sat, _mm256_cmpgt_epi32(_mm256_add_epi32(ay, ax), below));
    const __m256i lo = ph_lane8_angle(y, x, ay, ax, F, lo_add, two_margin, &same);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_blendv_epi8(_mm256_set1_epi32(PH_INVALID), lo, ok));
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(same, ok))));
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
    // The lane's addend: v - margin comes out of its last multiply-add.
    const __m256 lo_add = _mm256_set1_ps(0.5f - c.margin);
    const __m256 two_margin = _mm256_set1_ps(2.0f * c.margin);
    const __m256i below = _mm256_set1_epi32(T - 1);  // T >= 1
    int32_t i = from;
    // Sixteen pixels a step, two independent vectors of eight (the one's division and polynomial run
    // while the other's wait), then eight.
    for (; i + 2 * LANES <= to; i += 2 * LANES) {
        __m256i y[2], x[2], sat[2];
        sums16<FRAMES>(f, i, y, x, sat);
        const uint32_t a = finish8(y[0], x[0], sat[0], below, F, lo_add, two_margin, out + i);
        const uint32_t b = finish8(y[1], x[1], sat[1], below, F, lo_add, two_margin, out + i + LANES);
        const uint32_t undecided = a | (b << LANES);
        if (__builtin_expect(undecided != 0, 0))
            m = ph_note_undecided(undecided, i, where, m);
    }
    for (; i + LANES <= to; i += LANES) {
        __m256i y, x, sat;
        sums<FRAMES>(f, i, &y, &x, &sat);
        const uint32_t undecided = finish8(y, x, sat, below, F, lo_add, two_margin, out + i);
        if (__builtin_expect(undecided != 0, 0))
            m = ph_note_undecided(undecided, i, where, m);
    }
    for (; i < to; ++i) {
        // The last few pixels, one at a time.
        int32_t yy, xx;
        bool sat;
        ph_pixel_sums<FRAMES>(f, i, &yy, &xx, &sat);
        const int32_t ayy = yy < 0 ? -yy : yy;
        const int32_t axx = xx < 0 ? -xx : xx;
        const bool ok = !sat && ayy + axx >= T;
        bool open;
        const int32_t lo = ph_angle_f32_small(yy, xx, c, &open);
        out[i] = ok ? lo : PH_INVALID;
        if (ok && open)
            where[m++] = i;
    }
    return m;
}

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
    const __m512i lo = ph_lane16_angle(y, x, ay, ax, F, lo_add, two_margin, &open);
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
        const uint32_t unsat = ph_unsaturated32<FRAMES>(f, i);
        const uint32_t a = half16<FRAMES>(f, i, static_cast<__mmask16>(unsat), below, F, lo_add, two_margin, out);
        const uint32_t b = half16<FRAMES>(f, i + 16, static_cast<__mmask16>(unsat >> 16), below, F, lo_add, two_margin, out);
        const uint32_t undecided = a | (b << 16);
        if (__builtin_expect(undecided != 0, 0))
            m = ph_note_undecided(undecided, i, where, m);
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

}  // namespace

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
    if (ph_avx512_usable()) {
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
