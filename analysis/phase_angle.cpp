// Phase counts from (y, x) sums: a vectorisable atan2 whose truncated result is checked against its error bound.
#include "analysis/phase_angle.h"

#include <cmath>
#include <cstring>

namespace {

// atan(t) = t * P(t^2) on |t| <= tan(pi/8), least-squares fit; the largest
// error over that range is below 3e-13 rad.
constexpr double ATAN_C0 = 0.9999999999992703;
constexpr double ATAN_C1 = -0.33333333278317867;
constexpr double ATAN_C2 = 0.19999993181696357;
constexpr double ATAN_C3 = -0.14285390977404538;
constexpr double ATAN_C4 = 0.11103529726596945;
constexpr double ATAN_C5 = -0.08993168755539582;
constexpr double ATAN_C6 = 0.06976782017535106;
constexpr double ATAN_C7 = -0.03769772999271487;

constexpr double TAN_PI_8 = 0.41421356237309503;
constexpr double PI_4 = 0.7853981633974483;
constexpr double PI_2 = 1.5707963267948966;
constexpr double PI = 3.141592653589793;

// Bound on |fast value - library value| of atan2 * F + 0.5. The polynomial and
// the rounding of the steps give below 1e-12 rad; times F <= 1e5 that is 1e-7.
// A margin of ten keeps the check safe from a library atan2 a few ulps off.
constexpr double DECIDE_MARGIN = 1e-6;

// One block: a value too close to a truncation step is left as PH_UNDECIDED; returns non-zero when
// there is one.
PH_CLONES int32_t angle_block(const int32_t *y, const int32_t *x, int32_t n, double F, int32_t *out)
{
    int32_t undecided = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double yd = y[i];
        const double xd = x[i];
        const double ay = yd < 0 ? -yd : yd;
        const double ax = xd < 0 ? -xd : xd;
        const double mn = ay < ax ? ay : ax;
        const double mx = ay < ax ? ax : ay;
        // Beyond tan(pi/8) the angle is pi/4 + atan((mn - mx) / (mn + mx)).
        const bool upper = mn > mx * TAN_PI_8;
        const double num = upper ? mn - mx : mn;
        double den = upper ? mn + mx : mx;
        den = den > 0.0 ? den : 1.0;  // y = x = 0: atan2 gives 0
        const double t = num / den;
        const double u = t * t;
        double p = ATAN_C7;
        p = p * u + ATAN_C6;
        p = p * u + ATAN_C5;
        p = p * u + ATAN_C4;
        p = p * u + ATAN_C3;
        p = p * u + ATAN_C2;
        p = p * u + ATAN_C1;
        p = p * u + ATAN_C0;
        double a = t * p + (upper ? PI_4 : 0.0);
        a = ay > ax ? PI_2 - a : a;
        a = xd < 0.0 ? PI - a : a;
        a = yd < 0.0 ? -a : a;
        const double v = a * F + 0.5;
        const int32_t lo = static_cast<int32_t>(v - DECIDE_MARGIN);
        const int32_t hi = static_cast<int32_t>(v + DECIDE_MARGIN);
        out[i] = lo == hi ? lo : PH_UNDECIDED;
        undecided |= lo ^ hi;
    }
    return undecided;
}

// Bound on the single-precision angle's error in radians: the polynomial,
// the rounding of (mn - mx) / (mn + mx) and of the octant steps near pi.
// Below 5e-7 rad by analysis (2.8e-7 measured); 8e-7 leaves a margin. The
// eight-pixel lane's one polynomial over the octant (1.6e-7), its division,
// the rounding of its factor and of pi in its addend stay below 4e-7.
constexpr double FLOAT_ANGLE_ERROR = 8e-7;

// One block in single precision; an undecided value is left as PH_UNDECIDED. Returns non-zero when
// there is one.
PH_CLONES int32_t angle_block_f32(const int32_t *y, const int32_t *x, int32_t n, ph_angle_f32_t c, int32_t *out)
{
    int32_t undecided = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool open;
        const int32_t lo = ph_angle_f32(y[i], x[i], c, &open);
        out[i] = open ? PH_UNDECIDED : lo;
        undecided |= open;
    }
    return undecided;
}

// Double precision on a block, with the C library for the values it cannot decide.
void double_counts(const int32_t *y, const int32_t *x, int32_t n, double F, int32_t *out)
{
    if (angle_block(y, x, n, F, out) != 0) {
        for (int32_t i = 0; i < n; ++i) {
            if (out[i] == PH_UNDECIDED)
                out[i] = ph_angle_count_exact(y[i], x[i], F);
        }
    }
}

}  // namespace

int32_t ph_angle_count_exact(int32_t y, int32_t x, double F)
{
    return static_cast<int32_t>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * F + 0.5);
}

ph_angle_f32_t ph_angle_f32_setup(double F)
{
    // The margin covers the angle's error times F, and the single-precision
    // rounding of F, of the product, of + 0.5 and of the +- margin steps
    // (eight units in the last place of the largest |v|, F * pi + 1).
    const double Fa = F < 0 ? -F : F;
    ph_angle_f32_t c;
    c.F = static_cast<float>(F);
    c.margin = static_cast<float>(Fa * FLOAT_ANGLE_ERROR + (Fa * 3.2 + 1.0) * 8.0 / 16777216.0);
    return c;
}

void ph_angle_counts_precise(const int32_t *y, const int32_t *x, int32_t n, double F, int32_t *out)
{
    constexpr int32_t BLOCK = 256;
    for (int32_t base = 0; base < n; base += BLOCK) {
        const int32_t m = n - base < BLOCK ? n - base : BLOCK;
        double_counts(y + base, x + base, m, F, out + base);
    }
}

void ph_angle_counts(const int32_t *y, const int32_t *x, int32_t n, double F, int32_t *out)
{
    // Single precision decides almost every value; the few it cannot are
    // gathered and done in double precision, blocks of 256 at a time.
    constexpr int32_t BLOCK = 256;
    const ph_angle_f32_t c = ph_angle_f32_setup(F);
    alignas(64) int32_t gy[BLOCK], gx[BLOCK], gout[BLOCK];
    int32_t where[BLOCK];
    for (int32_t base = 0; base < n; base += BLOCK) {
        const int32_t m = n - base < BLOCK ? n - base : BLOCK;
        int32_t *o = out + base;
        if (angle_block_f32(y + base, x + base, m, c, o) == 0)
            continue;
        int32_t k = 0;
        for (int32_t j = 0; j < m; ++j) {
            if (o[j] == PH_UNDECIDED) {
                where[k] = j;
                gy[k] = y[base + j];
                gx[k] = x[base + j];
                ++k;
            }
        }
        double_counts(gy, gx, k, F, gout);
        for (int32_t j = 0; j < k; ++j)
            o[where[j]] = gout[j];
    }
}
