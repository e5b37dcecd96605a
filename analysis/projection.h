// Power spectra of the column and row projections of a phase map, with the
// line helpers around the fixed-point FFT.
#pragma once

#include <cstdint>

#include "core/matrix.h"

constexpr int32_t MT_PROJ_POINTS = 2048;  // length of projection lines and spectra

// What mt_map_projection_spectra reports, in this order.
struct mt_proj_spectra_t {
    uint16_t n;           // side of the resampled square
    double scale_b;       // the caller's scale b
    double freq_scale;    // n/2 (b == 0), n*a/(2b) (b > 1e-10), else 0
    double reserved;      // written 0
    float col_max;        // largest power of the column projection
    float row_max;        // largest power of the row projection
    uint16_t half;        // n/2
};

// Resamples the window (null: the map's own; it must lie inside the map) of
// the phase map into an n x n square (n = 32, 64 or 128), turns it into unit
// phasors (phase times factor, period from phase_res), and writes the
// half-swapped power spectra of the column sums and the centred row sums (2048
// values each). Returns 0, ERR_BAD_PARAM, ERR_NO_MEM, ERR_NOT_ENOUGH_DATA (no
// valid pixel) or ERR_WEXHAVEN_ABORTED.
int mt_map_projection_spectra(const mt_matrix_t *map, const Window *win, mt_proj_spectra_t *rec, double a,
                              double factor, double b, uint32_t *col_spectrum, uint32_t *row_spectrum,
                              int16_t n, int32_t phase_res);

// Clears both 2048-value lines, then re[c] and im[c] = the sums of column c of
// the blocks a and b (n x n), c = 0 .. n-1.
void mt_column_sums(int32_t **a_rows, int32_t **b_rows, int32_t *re, int32_t *im, int32_t n);

// Clears both lines, then re[r + (2048 - n)/2] and im[...] = the sums of row r.
void mt_row_sums_centred(int32_t **a_rows, int32_t **b_rows, int32_t *re, int32_t *im, int32_t n);

// Replaces each re[i] by the power re^2 + im^2 as an unsigned 32-bit value
// (read the line as uint32_t afterwards); returns the largest power.
uint32_t fft_power(int32_t *re, const int32_t *im, int32_t n);

// out = in with its two halves exchanged (n even).
void fft_swap_halves(const uint32_t *in, uint32_t *out, int32_t n);
