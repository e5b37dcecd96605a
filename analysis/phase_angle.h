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

// The double-precision form alone, for values the single-precision lane below left undecided.
void ph_angle_counts_precise(const int32_t *y, const int32_t *x, int32_t n, double F, int32_t *out);

// ---- private: the single-precision lane, shared with the fused phase loops ----

// Marks a value the single-precision lane could not decide (never a count: |counts| <= |F| * pi + 1).
constexpr int32_t PH_UNDECIDED = INT32_MIN;

// Per-call constants of the single-precision lane.
struct ph_angle_f32_t {
    float F;       // counts per radian
    float margin;  // the lane's error bound in counts, with the roundings of the steps
};

ph_angle_f32_t ph_angle_f32_setup(double F);

// atan(t) = t * P(t^2) for 0 <= t <= 1/2, the polynomial of the scalar and the sixteen-pixel lanes, lowest
// term first: minimax, its largest error 3.4e-8 rad with the coefficients rounded to single precision.
constexpr float PH_ATAN_F32[5] = {0.999999463558197f, -0.33329036831855774f, 0.1989929974079132f,
                                  -0.13301146030426025f, 0.06646087765693665f};

// atan(t) = t * P(t^2) for 0 <= t <= 1, the eight-pixel lane's polynomial over the whole first octant,
// lowest term first: minimax, its largest error 1.6e-7 rad evaluated in single precision in Estrin's order.
constexpr float PH_ATAN_OCTANT_F32[8] = {0.9999986290931702f,   -0.3332826793193817f,  0.19933636486530304f,
                                         -0.13857661187648773f, 0.09533171355724335f,  -0.05461767315864563f,
                                         0.021059947088360786f, -0.0038515699561685324f};

// trunc(atan2(y, x) * F + 0.5) in single precision: atan(t) = t * P(t^2) on 0 <= t <= 1/2, octant steps
// after. Sets *open when the truncation is not decided (the value then lies too close to a step, or y or
// x is too large to be exact in single precision).
template <bool SMALL>
__attribute__((always_inline)) inline int32_t ph_angle_f32_core(int32_t yi, int32_t xi, const ph_angle_f32_t &c,
                                                                  bool *open)
{
    constexpr int32_t EXACT_LIMIT = 1 << 24;  // sums beyond this are not exact in single precision
    const float yf = static_cast<float>(yi);
    const float xf = static_cast<float>(xi);
    const float ay = yf < 0 ? -yf : yf;
    const float ax = xf < 0 ? -xf : xf;
    const float mn = ay < ax ? ay : ax;
    const float mx = ay < ax ? ax : ay;
    // Beyond mn = mx / 2 the angle is pi/4 + atan((mn - mx) / (mn + mx)), with |t| < 1/3 there (a split
    // that needs no multiply).
    const bool upper = mn + mn > mx;
    const float num = mn - (upper ? mx : 0.0f);
    float den = mx + (upper ? mn : 0.0f);
    // y = x = 0: atan2 gives 0. Otherwise den is a whole number of at least 1. (A maximum, not a
    // choice, so that vectorised code divides once.)
    den = den > 1.0f ? den : 1.0f;
    const float t = num / den;
    const float u = t * t;
    float p = PH_ATAN_F32[4];
    p = p * u + PH_ATAN_F32[3];
    p = p * u + PH_ATAN_F32[2];
    p = p * u + PH_ATAN_F32[1];
    p = p * u + PH_ATAN_F32[0];
    float a = t * p + (upper ? 0.78539816f : 0.0f);
    a = ay > ax ? 1.57079633f - a : a;
    a = xf < 0.0f ? 3.14159265f - a : a;
    a = yf < 0.0f ? -a : a;
    const float v = a * c.F + 0.5f;
    const int32_t lo = static_cast<int32_t>(v - c.margin);
    const int32_t hi = static_cast<int32_t>(v + c.margin);
    // |y| or |x| at or beyond 2^24, worked out without overflow: v + 2^24 - 1 leaves 0 .. 2^25 - 2.
    constexpr uint32_t SHIFT = static_cast<uint32_t>(EXACT_LIMIT) - 1u;
    constexpr uint32_t SPAN = 2u * static_cast<uint32_t>(EXACT_LIMIT) - 2u;
    if constexpr (SMALL) {
        *open = lo != hi;
    } else {
        const bool big = (static_cast<uint32_t>(yi) + SHIFT > SPAN) | (static_cast<uint32_t>(xi) + SHIFT > SPAN);
        *open = (lo != hi) | big;
    }
    return lo;
}

__attribute__((always_inline)) inline int32_t ph_angle_f32(int32_t yi, int32_t xi, const ph_angle_f32_t &c,
                                                             bool *open)
{
    return ph_angle_f32_core<false>(yi, xi, c, open);
}

// The same for sums known to be below 2^24 in magnitude (exact in single precision).
__attribute__((always_inline)) inline int32_t ph_angle_f32_small(int32_t yi, int32_t xi, const ph_angle_f32_t &c,
                                                                   bool *open)
{
    return ph_angle_f32_core<true>(yi, xi, c, open);
}

