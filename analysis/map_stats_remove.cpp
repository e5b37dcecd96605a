// Map measurements: subtracting a fitted surface with integer parts and 30-bit fixed-point fractions.
#include <cmath>

#include "analysis/map_stats.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

namespace {

// Subtracts a fitted piston, plane, sphere or general quadric from a window of a 32-bit map, in
// place. mt_remove_fit checks the request, turns the window into coordinates counted from the
// fit's centre, builds one pointer per row and hands both to the routine for the fit's type. The
// surface is worked out as Fixed pairs, so the pixel loops run on integer additions. The two
// quadratic routines split it into a per-column table and a per-row term, which sub_rounded joins.
// Pixels at or above MT_MAP32_NODATA are left as they are.
constexpr int64_t ONE = int64_t{1} << 30;   // 1.0 in fraction units
constexpr int64_t HALF = int64_t{1} << 29;  // 0.5
// A value as integer part and fraction in units of 2^-30, both truncated toward zero.
struct Fixed {
    int64_t i;
    int64_t f;
};

Fixed to_fixed(double v)
{
    // Fitted terms are far inside this range; the clamp only keeps a
    // nonsensical record from overflowing the conversion.
    constexpr double LIMIT = 4.0e18;
    v = v > LIMIT ? LIMIT : (v < -LIMIT ? -LIMIT : (std::isnan(v) ? 0.0 : v));
    const double t = std::trunc(v);
    return {static_cast<int64_t>(t), static_cast<int64_t>((v - t) * static_cast<double>(ONE))};
}

// p - d, kept in 32 bits the way the map holds it.
inline int32_t sub32(int32_t p, int64_t d)
{
    // The subtraction is done unsigned because signed overflow would be undefined; only the low 32
    // bits of d take part.
    return static_cast<int32_t>(static_cast<uint32_t>(p) - static_cast<uint32_t>(static_cast<uint64_t>(d)));
}

// The sphere and quadric pixel step: p - ki - ri with the fraction f carried and rounded.
inline int32_t sub_rounded(int32_t p, int64_t ki, int64_t ri, int64_t f)
{
    // f is the sum of two fractions each below ONE in size, so it stays below 2 * ONE and a single
    // carry is enough. With ki = 2, ri = 3 and f = 1.6 * ONE the carry gives d = 6 and f = 0.6 *
    // ONE, and rounding gives 7, the nearest integer to 6.6.
    int64_t d = ki + ri;
    if ((f < 0 ? -f : f) >= ONE) {
        if (f < 0) {
            d -= 1;
            f += ONE;
        } else {
            d += 1;
            f -= ONE;
        }
    }
    // The fraction's sign may differ from that of d: d = 5 with f = -0.6 * ONE means 4.4 and
    // becomes 4. An exact half moves in the direction of the fraction's sign.
    if ((f < 0 ? -f : f) >= HALF)
        d += f < 0 ? -1 : 1;
    return sub32(p, d);
}

struct Tables {
    Fixed *k = nullptr;
    Fixed *d = nullptr;
};

// Fills t->k and, with with_step, t->d, each with n entries that the caller must release through
// u_free_hook. On failure whatever was obtained is released here, so the caller returns without
// freeing or using the tables.
bool alloc_tables(int32_t n, bool with_step, Tables *t)
{
    t->k = static_cast<Fixed *>(u_malloc_hook(sizeof(Fixed) * static_cast<size_t>(n)));
    if (with_step)
        t->d = static_cast<Fixed *>(u_malloc_hook(sizeof(Fixed) * static_cast<size_t>(n)));
    if (t->k == nullptr || (with_step && t->d == nullptr)) {
        u_free_hook(t->k);
        u_free_hook(t->d);
        return false;
    }
    return true;
}

}  // namespace

// The bounds x0..x1 and y0..y1 are inclusive, and rows[0][0] is the pixel at (x0, y0). A constant
// does not depend on position, so here they only give the size of the area.
int mt_remove_piston(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const fit_terms_t *fit)
{
    const double c = fit->offset;
    // Rounds half away from zero: 2.5 becomes 3 and -2.5 becomes -3. The result has no fraction,
    // so the integer part of to_fixed is all that is needed.
    const double rounded = c > 0 ? std::trunc(c + 0.5) : std::trunc(c - 0.5);
    const int64_t d = to_fixed(rounded).i;
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t *p = rows[y - y0];
        for (int32_t x = 0; x <= x1 - x0; ++x)
            if (p[x] < MT_MAP32_NODATA)
                p[x] = sub32(p[x], d);
    }
    return 0;
}

// Evaluates the plane once at (x0, y0) and then only adds: a per column, b per row. The step
// fractions are cut to 2^-30, so the drift over 4096 columns stays below 4e-6 counts.
int mt_remove_plane(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const fit_terms_t *fit)
{
    const double c = fit->offset;
    const double a = fit->x_coef;
    const double b = fit->y_coef;
    const Fixed v0 = to_fixed(y0 * b + c + x0 * a);
    const Fixed fa = to_fixed(a);
    const Fixed fb = to_fixed(b);
    int64_t row_i = v0.i;
    int64_t row_f = v0.f;
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t *p = rows[y - y0];
        int64_t I = row_i;
        int64_t F = row_f;
        for (int32_t x = 0; x <= x1 - x0; ++x) {
            if (p[x] < MT_MAP32_NODATA) {
                int64_t d = I;
                if ((F < 0 ? -F : F) >= HALF)
                    d += F >= 0 ? 1 : -1;
                p[x] = sub32(p[x], d);
            }
            F += fa.f;
            I += fa.i;
            // F may rest at exactly ONE, since the test is strict. The rounding above then adds 1
            // to I, which is just the carry still due, so the pixel comes out right.
            if ((F < 0 ? -F : F) > ONE) {
                if (F > 0) {
                    F -= ONE;
                    I += 1;
                } else {
                    F += ONE;
                    I -= 1;
                }
            }
        }
        // Division and remainder both truncate toward zero, so they split t without loss: -1.25 *
        // ONE moves row_i by -1 and leaves row_f at -0.25 * ONE.
        const int64_t t = row_f + fb.f;
        row_f = t % ONE;
        row_i += fb.i + t / ONE;
    }
    return 0;
}

int mt_remove_quadratic(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const fit_terms_t *fit)
{
    const double c = fit->offset;
    const double a = fit->x_coef;
    const double b = fit->y_coef;
    const double s = fit->x2y2_coef;
    const int32_t n = x1 - x0 + 1;
    Tables t;
    if (!alloc_tables(n, false, &t))
        return ERR_NO_MEM;
    // With x = x0 + i, the x part of the surface exceeds its value at x0 by (i*s + a + 2*s*x0) *
    // i, which no longer depends on y. For s = 0.5, a = 1, x0 = -2 and i = 3 that is 1.5, the
    // difference between 1.5 at x = 1 and 0 at x = -2.
    for (int32_t i = 0; i < n; ++i)
        t.k[i] = to_fixed((i * s + a + 2 * s * x0) * i);
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t *p = rows[y - y0];
        const double yd = y;
        // R is the surface at the row's first column, (x0, y); adding k[i] gives it at column i.
        const Fixed R = to_fixed(yd * yd * s + (yd * b + (x0 * s * x0 + (x0 * a + c))));
        for (int32_t i = 0; i < n; ++i)
            if (p[i] < MT_MAP32_NODATA)
                p[i] = sub_rounded(p[i], t.k[i].i, R.i, R.f + t.k[i].f);
    }
    u_free_hook(t.k);
    return 0;
}

int mt_remove_quadratic_xy(int32_t *const *rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const fit_terms_t *fit)
{
    const double c = fit->offset;
    const double a = fit->x_coef;
    const double b = fit->y_coef;
    const double e = fit->xy_coef;
    const double f = fit->x2_coef;
    const double g = fit->y2_coef;
    const int32_t n = x1 - x0 + 1;
    Tables t;
    if (!alloc_tables(n, true, &t))
        return ERR_NO_MEM;
    // k starts as the column's difference from x0 on row y0, including the y0 share of the xy
    // term. Going down one row changes e*x*y by e*x, and d holds that step for the full x = i +
    // x0, so R below keeps the cross term fixed at y0.
    for (int32_t i = 0; i < n; ++i) {
        t.k[i] = to_fixed((i * f + (2 * f * x0 + a) + y0 * e) * i);
        t.d[i] = to_fixed((i + x0) * e);
    }
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t *p = rows[y - y0];
        const double yd = y;
        const Fixed R = to_fixed((yd * g + b) * yd + ((y0 * e + a + x0 * f) * x0 + c));
        for (int32_t i = 0; i < n; ++i) {
            // The step to the next row is also taken for invalid pixels; otherwise the column
            // would lag behind at its next valid pixel.
            Fixed &k = t.k[i];
            if (p[i] < MT_MAP32_NODATA)
                p[i] = sub_rounded(p[i], k.i, R.i, R.f + k.f);
            // The column term moves on by x*e for the next row.
            k.i += t.d[i].i;
            k.f += t.d[i].f;
            // Brings |k.f| back below ONE, which sub_rounded relies on for its single carry.
            if ((k.f < 0 ? -k.f : k.f) >= ONE) {
                if (k.f < 0) {
                    k.f += ONE;
                    k.i -= 1;
                } else {
                    k.f -= ONE;
                    k.i += 1;
                }
            }
        }
    }
    u_free_hook(t.k);
    u_free_hook(t.d);
    return 0;
}

// A null w means the whole map. low and high are not used. An empty window returns 0 before the
// map's data is looked at, so a map without data is an error only when there are pixels to change.
int mt_remove_fit(mt_matrix_t *map, const Window *w, const fit_terms_t *fit, int32_t /*low*/, int32_t /*high*/)
{
    const Window win = w != nullptr ? *w : map->window;
    const int rel = wn_relation(&win, &map->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_IMPROPER_WINDOW;
    // The range test depends on the order of the surface enumerators. Types inside the range
    // without a case of their own go to mt_remove_quadratic_xy, so a new type placed between the
    // two ends would land there too.
    if (fit->type < PISTON_POLY_SURF || fit->type > CYLINDER_POLY_SURF)
        return ERR_INVALID_PARAM;
    if (win.width <= 0 || win.height <= 0)
        return 0;
    if (map->matrix == nullptr)
        return ERR_BAD_PARAM;
    int16_t x0, y0, x1, y1;
    wn_extent_from_center(&win, fit->center_x, fit->center_y, &x0, &y0, &x1, &y1);
    // The array of row pointers belongs to this function and is freed after the switch, whatever
    // the status; the pixels stay with the map.
    auto **rows = static_cast<int32_t **>(u_malloc_hook(sizeof(int32_t *) * static_cast<size_t>(win.height)));
    if (rows == nullptr)
        return ERR_NO_MEM;
    wn_row_ptrs_map32(map, &win, rows);
    int st;
    switch (fit->type) {
    case PISTON_POLY_SURF:
        st = mt_remove_piston(rows, x0, y0, x1, y1, fit);
        break;
    case PLANE_POLY_SURF:
        st = mt_remove_plane(rows, x0, y0, x1, y1, fit);
        break;
    case SPHERE_POLY_SURF:
        st = mt_remove_quadratic(rows, x0, y0, x1, y1, fit);
        break;
    default:
        st = mt_remove_quadratic_xy(rows, x0, y0, x1, y1, fit);
        break;
    }
    u_free_hook(rows);
    return st;
}
