// Numeric routines: the reflection phase at a surface.
#include "analysis/numeric.h"

#include <cmath>

// Derives reflection phases from a complex index n + ik, at an angle in degrees or at normal
// incidence in radians. The two functions share no state, and their results differ in unit.
double u_reflection_phase(double n, double k, double angle, double *s_phase, double *p_phase)
{
    const double deg = 57.2957795131;
    const double na = 1.0002714;  // refractive index of the ambient air
    const double t = angle / deg;
    const double s = std::sin(t);
    const double c = std::cos(t);
    const double n2 = n * n;
    const double n4 = n2 * n2;
    const double a = n2 * (1.0 - k * k) - na * na * s * s;
    const double b = std::sqrt(a * a + 4.0 * n4 * k * k);
    // b is at least |a|, so both roots are real. They satisfy u*u - v*v = a, and w equals b.
    const double u = std::sqrt((a + b) / 2.0);
    const double v = std::sqrt((b - a) / 2.0);
    const double w = u * u + v * v;
    const double ds = std::atan(2.0 * v * na * c / (w - na * na * c * c));
    const double one_k2 = 1.0 + k * k;
    const double dp = std::atan(2.0 * na * n2 * c * (2.0 * k * u - (1.0 - k * k) * v) /
                                (n4 * one_k2 * one_k2 * c * c - na * na * w));
    if (s_phase != nullptr)
        *s_phase = ds * deg;
    if (p_phase != nullptr)
        *p_phase = dp * deg;
    return (ds + dp) / 2.0 * deg;
}

double u_reflection_phase_normal(double n, double k)
{
    if (std::fabs(n) <= 1e-6)
        n = 0.0;
    if (std::fabs(k) <= 1e-6)
        k = 0.0;
    if (n == 0.0 && k == 0.0)
        return 0.0;
    const double x = n * n + k * k - 1.0;
    const double y = 2.0 * k;
    if (x == 0.0 && y == 0.0)
        return 0.0;
    // atan2 keeps the quadrant: n = 0.5, k = 0 gives x = -0.75 and the phase pi, where a plain
    // atan would give 0.
    return std::atan2(y, x);
}
