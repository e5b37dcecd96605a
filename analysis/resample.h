// Resampling of integer lines and blocks, and the 2 x 2 cell sampler of rotations.
#pragma once

#include <cstdint>

#include "core/window.h"

// Linear resampling of m input values to n output values: output i lies at
// input position i*(m-1)/(n-1), interpolated in integers with truncating
// division. n = 1 takes the first value; m or n below 1 writes nothing.
void mt_resample_line(const int32_t *in, int32_t *out, int32_t m, int32_t n);

// Resamples an h-row, w-column block so that its longer side becomes n (the
// other side in proportion) into the top-left of out_rows. Returns the number
// of valid output pixels.
int32_t mt_resample_square(int32_t h, int32_t w, int32_t n, int32_t **in_rows, int32_t **out_rows);

// Resamples an in_h x in_w block into an out_h x out_w block: borders by
// one-dimensional interpolation, then the interior. Returns the number of valid
// output pixels (corners included). Output sides of 1 take the first input
// sample in that direction.
int32_t mt_resample_block(int32_t in_h, int32_t in_w, int32_t out_h, int32_t out_w, int32_t **in_rows,
                          int32_t **out_rows);

// Fills rows 1 .. out_h-2, columns 1 .. out_w-2 by bilinear interpolation
// rounded half away from zero (invalid when a neighbour is); returns the
// number of valid interior pixels.
int32_t mt_resample_interior(int32_t in_h, int32_t in_w, int32_t out_h, int32_t out_w, int32_t **in_rows,
                             int32_t **out_rows);

// Number of valid values (below 0x7FFFFFF8) in a block.
int32_t mt_count_valid_block(int32_t **rows, int32_t n_rows, int32_t n_cols);

// Samples the map rows (window gives width and height) at the position
// (x, y) inside the window: the plane through the 2 x 2 cell's corner mean and
// edge slopes, rounded half away from zero. The result is 0x7FFFFFF8 outside
// the map or when a corner is invalid.
void mt_sample_cell(int32_t **rows, double x, double y, const Window *win, int32_t *result);
