// Record dumps: one field per line under its own name, matrix data summarised by a CRC. The
// analysis and acquisition records have their dumps beside them (analysis/dump_analysis.h,
// instrument/acquire/dump_acq.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"

// The four standard fits (piston, plane, sphere, cylinder coefficients).
struct dump_fit_all_t {
    double pst_offset;
    double pln_offset, pln_x_coef, pln_y_coef, pln_spare;
    double sph_offset, sph_x_coef, sph_y_coef, sph_x2y2_coef, sph_spare;
    double cyl_offset, cyl_x_coef, cyl_y_coef, cyl_xy_coef, cyl_x2_coef, cyl_y2_coef;
};

// A profile fit along a line.
struct dump_line_fit_t {
    uint32_t type;  // 0 piston, 1 line, 2 parabola
    double offset, x_coef, x2_coef, x3_coef, x4_coef, spare;
    int32_t x0, y0, x1, y1, x2, y2, xn, yn, length, npoints;
};

// Polynomial coefficients.
struct dump_poly_coefs_t {
    int16_t count;
    double coef[37];
    int16_t center_x;
    int16_t center_y;
    int32_t radius2;
};

// Four columns of 30 values and their unity.
struct dump_table30_t {
    double col[4][30];
    double unity;
};

// A fiducial fit.
struct dump_fid_fit_t {
    double Asin, Acos, r1, r2, r3, r4, xoff, yoff, pverr, rmserr;
    uint64_t spare;
    int32_t nfids;
};

// Every dump writes to an open stream; a null record prints "NULL\n" (except the
// window, region, table, fiducial and byte dumps, which expect a record).
// Pointers are printed with %p.
void dump_window(FILE *f, const Window *w);
void dump_map32(FILE *f, const mt_matrix_t *m);
void dump_intens(FILE *f, const mt_matrix_t *m);
void dump_map16(FILE *f, const mt_matrix_t *m);
void dump_mask8(FILE *f, const mt_matrix_t *m);
void dump_frame_buf(FILE *f, const mt_frame_buf_t *fb);
void dump_fit_all(FILE *f, const dump_fit_all_t *t);
void dump_line_fit(FILE *f, const dump_line_fit_t *t);
void dump_poly_coefs(FILE *f, const dump_poly_coefs_t *c);
void dump_pairs(FILE *f, const mt_vector_t *pairs);
void dump_table30(FILE *f, const dump_table30_t *t);
void dump_fid_fit(FILE *f, const dump_fid_fit_t *t);
// format 0 decimal, 1 hexadecimal, 2 octal, 3 bits; ten bytes a line.
void dump_bytes(FILE *f, const uint8_t *bytes, int32_t count, int32_t format);
