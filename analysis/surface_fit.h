// Polynomial surface fit (piston, plane, sphere, quadric) of a 32-bit data map, and the small dense linear solver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/matrix.h"

// Surface types.
enum : int32_t {
    PISTON_POLY_SURF = 0,
    PLANE_POLY_SURF = 1,
    SPHERE_POLY_SURF = 2,
    CYLINDER_POLY_SURF = 3,  // the general quadric: x*y, x^2 and y^2 terms
};

// A fitted surface: z = offset + x_coef*x + y_coef*y + x2y2_coef*(x^2 + y^2)
// + xy_coef*x*y + x2_coef*x^2 + y2_coef*y^2, with x and y pixel offsets from
// (center_x, center_y). The console binds it as re.fit.
struct fit_terms_t {
    int32_t type;
    double offset;
    double x_coef;
    double y_coef;
    double x2y2_coef;
    double xy_coef;
    double x2_coef;
    double y2_coef;
    double rms;        // root-mean-square residual (counts)
    int16_t center_x;  // -1 (65535): the centre of the window it is applied to
    int16_t center_y;
    int32_t npoints;   // valid pixels used
};
static_assert(sizeof(fit_terms_t) == 80 && std::is_standard_layout_v<fit_terms_t>);
static_assert(offsetof(fit_terms_t, offset) == 8 && offsetof(fit_terms_t, rms) == 64 &&
              offsetof(fit_terms_t, center_x) == 72 && offsetof(fit_terms_t, npoints) == 76);

// Largest system solve_linear handles, and the row length of its work matrix.
constexpr int32_t SOLVE_MAX_N = 37;

// Least-squares fit of a surface of `type` (0 to 3) to the valid pixels
// (below 0x7FFFFFF8) of window w of map (null: the map's window), about the
// window's centre pixel. Status: ERR_IMPROPER_WINDOW (w not inside the map's
// window), ERR_NO_UNIQUE_SOLUTION (singular: no, too few or collinear pixels;
// the record then holds its type, centre and zeros), ERR_INVALID_PARAM (type
// outside 0 to 3), ERR_NO_MEM.
int mt_fit_poly_surf(const mt_matrix_t *map, const Window *w, int32_t type, fit_terms_t *fit, double *rms);

// The normal equations of a fit over rows x cols pixels given by row pointers
// (x and y about the centre pixel (cols-1)>>1, (rows-1)>>1): A with a row
// stride of SOLVE_MAX_N doubles, b, and sumzz = sum of z^2. Unknowns in the
// order 1, y, x, [x^2+y^2 | x*y, y^2, x^2]. map_width is the row length of the
// map, kept for callers that step rows themselves. Returns 0, ERR_NO_MEM, or
// ERR_INVALID_PARAM for another type (nothing formed).
int mt_fit_poly_surf_sums(int32_t type, int32_t rows, int32_t cols, int32_t map_width,
                          int32_t *const *row_ptrs, double *A, double *b, double *sumzz);

// Count, sum and sum of squares of the valid values of rows x cols pixels.
void data_stats_i32(int32_t rows, int32_t cols, int32_t *const *row_ptrs, double *count, double *sum,
                    double *sumsq);

// Solves A x = b (n unknowns, A's rows stride doubles apart) by Gaussian
// elimination with partial pivoting; A and b are not changed. 0, or
// ERR_NO_UNIQUE_SOLUTION for a pivot below 1e-10, or ERR_INVALID_PARAM for n
// outside 1 .. SOLVE_MAX_N.
int solve_linear(int32_t n, int32_t stride, const double *A, double *x, const double *b);

// Tilt of a fitted plane for a lateral resolution r: out[0] = atan2(x_coef, r),
// out[1] = atan2(y_coef, r), out[2] = atan2(|slope|, r), out[3] = direction
// atan2(out[1], out[0]) (0 when both are 0). Radians.
void u_plane_tilt_angles(const fit_terms_t *fit, double r, double out[4]);
