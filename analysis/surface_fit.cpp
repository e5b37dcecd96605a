// Polynomial surface fit: the normal equations from row runs and column sums, the fit record, plane tilt angles.
#include "analysis/surface_fit.h"

#include <cmath>
#include <cstring>

#include "analysis/sumsq_table.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

namespace {

// Fits a polynomial surface to the valid pixels of a window by least squares, with x and y
// measured from the window's centre pixel. mt_fit_poly_surf checks the window, gets its row
// pointers, lets mt_fit_poly_surf_sums form the normal equations, solves them with solve_linear
// and copies the solution into the fit record. A piston needs only plain totals, a plane or sphere
// takes its sums from row runs, and the quadric adds up products pixel by pixel. The square-sum
// table is initialised before the sums are formed, because the run method reads it.
constexpr int32_t S = SOLVE_MAX_N;  // row stride of the normal matrix

// The size of the system for a surface type. 0 marks an unknown type, which mt_fit_poly_surf turns
// into ERR_INVALID_PARAM.
int32_t unknowns_of(int32_t type)
{
    switch (type) {
    case PISTON_POLY_SURF:
        return 1;
    case PLANE_POLY_SURF:
        return 3;
    case SPHERE_POLY_SURF:
        return 4;
    case CYLINDER_POLY_SURF:
        return 6;
    default:
        return 0;
    }
}

// Sum of x^2 over the run of coordinates a .. b, from the square-sum table.
double run_sumsq(const double *t, int32_t a, int32_t b)
{
    // t[k] holds 0^2 + 1^2 + ... + k^2, so a run right of the centre is a difference of two
    // entries: 2 .. 4 gives t[4] - t[1] = 30 - 1 = 29.
    if (a > 0)
        return t[b] - t[a - 1];
    // Squares ignore the sign, so a run left of the centre is read mirrored: -4 .. -2 also gives
    // t[4] - t[1] = 29.
    if (b < 0)
        return t[-a] - t[-b - 1];
    // The run contains 0, and each side is a full table entry: -2 .. 3 gives t[2] + t[3] = 5 + 14
    // = 19. Zero is counted twice but adds nothing.
    return t[-a] + t[b];
}

// The moments of the plane and sphere fits.
struct Moments {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    // Sums weighted by the data value z. szz does not enter the equations; it is needed only for
    // the residual.
    double sz = 0, sxz = 0, syz = 0, szz = 0;
    // Sphere only.
    double sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0, sxxxx = 0, syyyy = 0, sxxyy = 0, sxxz = 0, syyz = 0;
};

// Rows are scanned for runs of valid pixels, whose x sums come from the run
// ends and the square-sum table; per-column totals give the x-weighted data sums.
int row_run_moments(bool sphere, int32_t rows, int32_t cols, int32_t *const *row_ptrs, Moments *m)
{
    const double *t = sumsq_table();
    // At least one element is requested, so an empty window does not hang on what an allocator
    // returns for zero elements, where a null would be taken for ERR_NO_MEM.
    const size_t ncols = cols > 0 ? static_cast<size_t>(cols) : 1;
    auto *col_sum = static_cast<int64_t *>(u_calloc_hook(ncols, sizeof(int64_t)));
    auto *col_cnt = static_cast<int64_t *>(u_calloc_hook(ncols, sizeof(int64_t)));
    if (col_sum == nullptr || col_cnt == nullptr) {
        u_free_hook(col_sum);
        u_free_hook(col_cnt);
        return ERR_NO_MEM;
    }
    // With an even count the centre is the lower of the two middle pixels: 4 columns give xc = 1
    // and x from -1 to 2.
    const int32_t xc = (cols - 1) >> 1;
    const int32_t yc = (rows - 1) >> 1;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t *p = row_ptrs[r];
        const double y = r - yc;
        // Count, x sum and z sum stay in integers within a row, so they are exact until their
        // single conversion to double.
        int64_t cnt = 0, sx = 0, sz = 0;
        double sxx = 0, szz = 0;
        int32_t c = 0;
        while (c < cols) {
            if (p[c] >= MT_MAP32_NODATA) {
                ++c;
                continue;
            }
            const int32_t start = c;
            while (c < cols && p[c] < MT_MAP32_NODATA) {
                const int32_t z = p[c];
                sz += z;
                szz += static_cast<double>(z) * z;
                col_sum[c] += z;
                col_cnt[c] += 1;
                ++c;
            }
            // c already stands one past the run, hence the c - 1 for its last pixel. With 7
            // columns (xc = 3) and valid columns 1 to 4, a = -2, b = 1 and len = 4.
            const int32_t a = start - xc;
            const int32_t b = c - 1 - xc;
            const int64_t len = b - a + 1;
            cnt += len;
            // The halving is exact: when len is odd, a + b is even. For -2 .. 1 it gives -1 * 4 /
            // 2 = -2.
            sx += (static_cast<int64_t>(a) + b) * len / 2;
            sxx += run_sumsq(t, a, b);
        }
        if (cnt == 0)
            continue;
        const double dcnt = static_cast<double>(cnt);
        const double dsx = static_cast<double>(sx);
        const double dsz = static_cast<double>(sz);
        // y is constant along a row, so each moment with a power of y is that power times a row
        // total.
        const double y2 = y * y;
        m->n += dcnt;
        m->sx += dsx;
        m->sy += y * dcnt;
        m->sxx += sxx;
        m->syy += y2 * dcnt;
        m->sxy += y * dsx;
        m->sz += dsz;
        m->syz += y * dsz;
        m->szz += szz;
        if (sphere) {
            m->syyy += y2 * y * dcnt;
            m->syyyy += y2 * y2 * dcnt;
            m->sxxy += y * sxx;
            m->sxyy += y2 * dsx;
            m->sxxyy += y2 * sxx;
            m->syyz += y2 * dsz;
        }
    }
    // x is constant down a column, so the x-weighted data sums come from the column totals. The
    // third and fourth powers of x need only the column counts, since the table covers squares
    // alone.
    for (int32_t c = 0; c < cols; ++c) {
        if (col_cnt[c] == 0)
            continue;
        const double x = c - xc;
        const double zs = static_cast<double>(col_sum[c]);
        const double n = static_cast<double>(col_cnt[c]);
        m->sxz += x * zs;
        if (sphere) {
            m->sxxz += x * x * zs;
            m->sxxx += x * x * x * n;
            m->sxxxx += x * x * x * x * n;
        }
    }
    u_free_hook(col_sum);
    u_free_hook(col_cnt);
    return 0;
}

// Writes only the top left 3 x 3 block and three entries of b, in the order 1, y, x; that is why
// sy stands before sx.
void plane_sums(const Moments &m, double *A, double *b)
{
    const double rows[3][3] = {{m.n, m.sy, m.sx}, {m.sy, m.syy, m.sxy}, {m.sx, m.sxy, m.sxx}};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            A[i * S + j] = rows[i][j];
    b[0] = m.sz;
    b[1] = m.syz;
    b[2] = m.sxz;
}

// Extends the plane system by the unknown x^2 + y^2 as row and column 3.
void sphere_sums(const Moments &m, double *A, double *b)
{
    plane_sums(m, A, b);
    const double sr2 = m.sxx + m.syy;
    const double syr2 = m.sxxy + m.syyy;
    const double sxr2 = m.sxxx + m.sxyy;
    // (x^2 + y^2)^2 expands to x^4 + y^4 + 2 x^2 y^2. For x = 1, y = 2 that is 1 + 16 + 8 = 25.
    const double sr4 = m.sxxxx + m.syyyy + 2.0 * m.sxxyy;
    A[0 * S + 3] = A[3 * S + 0] = sr2;
    A[1 * S + 3] = A[3 * S + 1] = syr2;
    A[2 * S + 3] = A[3 * S + 2] = sxr2;
    A[3 * S + 3] = sr4;
    b[3] = m.sxxz + m.syyz;
}

// The general quadric: every product of the unknowns 1, y, x, xy, y^2, x^2, per pixel.
void quadric_sums(int32_t rows, int32_t cols, int32_t *const *row_ptrs, double *A, double *b, double *szz)
{
    double a[6][6] = {};
    double v[6] = {};
    double zz = 0;
    const int32_t xc = (cols - 1) >> 1;
    const int32_t yc = (rows - 1) >> 1;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t *p = row_ptrs[r];
        const double y = r - yc;
        for (int32_t c = 0; c < cols; ++c) {
            if (p[c] >= MT_MAP32_NODATA)
                continue;
            const double x = c - xc;
            const double z = p[c];
            const double u[6] = {1.0, y, x, x * y, y * y, x * x};
            for (int32_t i = 0; i < 6; ++i) {
                // The matrix is symmetric, so only the upper triangle is added up, and the copy
                // into A mirrors it.
                for (int32_t j = i; j < 6; ++j)
                    a[i][j] += u[i] * u[j];
                v[i] += u[i] * z;
            }
            zz += z * z;
        }
    }
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t j = 0; j < 6; ++j)
            A[i * S + j] = j >= i ? a[i][j] : a[j][i];
        b[i] = v[i];
    }
    *szz = zz;
}

}  // namespace

void data_stats_i32(int32_t rows, int32_t cols, int32_t *const *row_ptrs, double *count, double *sum,
                    double *sumsq)
{
    double n = 0, s = 0, ss = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t *p = row_ptrs[r];
        for (int32_t c = 0; c < cols; ++c) {
            if (p[c] >= MT_MAP32_NODATA)
                continue;
            const double z = p[c];
            n += 1.0;
            s += z;
            ss += z * z;
        }
    }
    *count = n;
    *sum = s;
    *sumsq = ss;
}

int mt_fit_poly_surf_sums(int32_t type, int32_t rows, int32_t cols, int32_t /*map_width*/,
                          int32_t *const *row_ptrs, double *A, double *b, double *sumzz)
{
    switch (type) {
    case PISTON_POLY_SURF:
        // The piston system is the single equation count * offset = sum, so the totals go straight
        // into A and b.
        data_stats_i32(rows, cols, row_ptrs, &A[0], &b[0], sumzz);
        return 0;
    case PLANE_POLY_SURF:
    case SPHERE_POLY_SURF: {
        Moments m;
        const bool sphere = type == SPHERE_POLY_SURF;
        if (row_run_moments(sphere, rows, cols, row_ptrs, &m) != 0)
            return ERR_NO_MEM;
        if (sphere)
            sphere_sums(m, A, b);
        else
            plane_sums(m, A, b);
        *sumzz = m.szz;
        return 0;
    }
    case CYLINDER_POLY_SURF:
        quadric_sums(rows, cols, row_ptrs, A, b, sumzz);
        return 0;
    default:
        return ERR_INVALID_PARAM;
    }
}

int mt_fit_poly_surf(const mt_matrix_t *map, const Window *w, int32_t type, fit_terms_t *fit, double *rms)
{
    const int32_t n = unknowns_of(type);
    // Cleared before any check, so a failed fit leaves zeros beside the type and, once the window
    // is accepted, its centre.
    std::memset(fit, 0, sizeof *fit);
    fit->type = type;
    if (rms != nullptr)
        *rms = 0.0;
    if (n == 0)
        return ERR_INVALID_PARAM;
    const Window win = w != nullptr ? *w : map->window;
    const int rel = wn_relation(&win, &map->window);
    if (rel != WN_EQUAL && rel != WN_INSIDE)
        return ERR_IMPROPER_WINDOW;
    wn_center(&win, &fit->center_x, &fit->center_y);
    // A window with no width or no height counts as zero rows. Its sums are all 0, and the solver
    // then reports ERR_NO_UNIQUE_SOLUTION.
    const int32_t rows = win.height > 0 && win.width > 0 ? win.height : 0;
    if (rows > 0 && map->matrix == nullptr)
        return ERR_BAD_PARAM;
    init_sumsq_table();

    double A[SOLVE_MAX_N * SOLVE_MAX_N] = {};
    double b[SOLVE_MAX_N] = {};
    double szz = 0;
    auto **row_ptrs = static_cast<int32_t **>(u_malloc_hook(sizeof(int32_t *) * (rows > 0 ? rows : 1)));
    if (row_ptrs == nullptr)
        return ERR_NO_MEM;
    if (rows > 0)
        wn_row_ptrs_map32(map, &win, row_ptrs);
    const int st = mt_fit_poly_surf_sums(type, rows, rows > 0 ? win.width : 0, map->window.width, row_ptrs, A,
                                         b, &szz);
    u_free_hook(row_ptrs);
    if (st != 0)
        return st;

    double u[SOLVE_MAX_N] = {};
    if (solve_linear(n, SOLVE_MAX_N, A, u, b) != 0)
        return ERR_NO_UNIQUE_SOLUTION;
    // A[0] is the sum of 1 * 1 over the valid pixels for every surface type. solve_linear leaves A
    // and b unchanged, so both can still be read here.
    fit->npoints = static_cast<int32_t>(A[0]);
    fit->offset = u[0];
    if (n >= 3) {
        fit->y_coef = u[1];
        fit->x_coef = u[2];
    }
    if (type == SPHERE_POLY_SURF)
        fit->x2y2_coef = u[3];
    if (type == CYLINDER_POLY_SURF) {
        fit->xy_coef = u[3];
        fit->y2_coef = u[4];
        fit->x2_coef = u[5];
    }
    // Residual sum of squares: sum z^2 - sum u_i b_i, in the order of the unknowns.
    double explained = 0.0;
    for (int32_t i = 0; i < n; ++i)
        explained += u[i] * b[i];
    // The shortcut holds because u solves the normal equations. A piston through 3 and 5 has u =
    // 4, b = 8 and szz = 34, so q = (34 - 32) / 2 = 1. Rounding can push a near-perfect fit
    // slightly below 0, which would make the square root NaN. npoints is not 0 here, as an empty
    // system fails in the solver.
    const double q = (szz - explained) / fit->npoints;
    fit->rms = q > 0.0 ? std::sqrt(q) : 0.0;
    if (rms != nullptr)
        *rms = fit->rms;
    return 0;
}

void u_plane_tilt_angles(const fit_terms_t *fit, double r, double out[4])
{
    out[0] = std::atan2(fit->x_coef, r);
    out[1] = std::atan2(fit->y_coef, r);
    out[2] = std::atan2(std::sqrt(fit->x_coef * fit->x_coef + fit->y_coef * fit->y_coef), r);
    // The direction is taken from the two tilt angles, not from the coefficients. The zero test
    // also catches negative zero, for which atan2(0.0, -0.0) would return pi.
    out[3] = out[0] == 0.0 && out[1] == 0.0 ? 0.0 : std::atan2(out[1], out[0]);
}
