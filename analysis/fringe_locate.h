// Static fringe location: a wrapped phase map from a single interferogram.
#pragma once

#include <cstdint>

#include "core/matrix.h"

constexpr int32_t FR_FFT_POINTS = 1024;     // length of the row spectrum (widest row accepted)
constexpr int16_t FR_LIST_END = -32768;     // ends each row's crossing list
constexpr int32_t FR_HIST_SIZE = 65536;     // spacing histogram bins (1/32 pixel each)

// Finds the fringe period from the spectrum of the most structured row, the
// dark-fringe centres of every row (1/32 pixel, rising zero crossings of the
// smoothed slope) and fills each plausible interval between two centres with
// a ramp from 0 towards one period P (4096, 32768, 131072 for phase_res 0, 1,
// 2). Other pixels of out become 0x7FFFFFF8; the centres are drawn into the
// intensity frame at the fringe tag value, their number written to count.
// With rotate set, the columns are analysed instead of the rows.
// Status: ERR_BAD_PARAM, ERR_IMPROPER_WINDOW, ERR_DATASET_DIM_TOO_LARGE,
// ERR_MATRIX_TOO_LARGE_FOR_FFT, ERR_CV_TOO_FEW_FRINGES,
// ERR_CV_FRINGES_TOO_CLOSE, ERR_CV_BAD_CONTRAST, ERR_ALL_BAD_DATA, ERR_NO_MEM.
int fr_find_fringes(mt_matrix_t *intens, mt_matrix_t *out, double cross_frac, double spacing_factor,
                    double filter_factor, int32_t rotate, int32_t phase_res, uint32_t *count);

// The row with the largest sum of |I(x) - I(x+1)| over unsaturated neighbour
// pairs (the first on ties).
int32_t fr_pick_row(uint16_t *const *rows, int32_t height, int32_t width);

// Unnormalised slope of the row over a window of filter_len (odd) pixels:
// out[i] = sum over k = -half .. half of k * v(i + k), saturated pixels read
// as fill; the first and last half outputs are 0.
void fr_filter_row(const uint16_t *row, int32_t *out, uint16_t fill, int32_t width, int32_t filter_len);

// On the analysed row: its unsaturated minimum (out), the contrast
// (max - min) / max (out) and the fringe tag value min + 60% of the range;
// returns trunc(cross_frac * the largest rising zero-crossing jump).
int32_t fr_row_threshold(uint16_t *const *rows, int32_t width, int32_t filter_len, int32_t row, int32_t *min_out,
                         double cross_frac, double *contrast);

// The crossing lists of every row and their phase ramps. ERR_CV_BAD_CONTRAST
// when the analysed row's contrast is below 0.5; ERR_NO_MEM.
int fr_row_crossings(uint16_t *const *rows, int32_t *const *out_rows, int16_t *const *cross_rows, int32_t period,
                     int32_t height, int32_t width, int32_t row, int32_t filter_len, double cross_frac,
                     uint32_t *hist, bool *found);

// Phase ramps of one row between consecutive crossings, counted in the
// spacing histogram (65536 bins).
void fr_row_orders(int32_t *out_row, int32_t period, int32_t row, const int16_t *crossings, uint32_t *hist,
                   bool *found);

// Invalidates intervals further than spacing_factor from the median spacing
// or touching saturated pixels. ERR_ALL_BAD_DATA with an empty histogram.
int fr_order_range(uint16_t *const *rows, int32_t *const *out_rows, int16_t *const *cross_rows,
                   double spacing_factor, int32_t height, int32_t width, const uint32_t *hist);

// Draws every crossing into the unsaturated intensity pixels at the fringe
// tag value; count (may be null) receives how many were drawn.
void fr_tag_fringes(uint16_t *const *rows, int16_t *const *cross_rows, int32_t height, uint32_t *count);

// The fringe tag value set by the last fr_row_threshold.
uint16_t fr_tag_value();
