// Connect fit masks: gradient-magnitude histograms and their peak limits, the per-region fit mask.
#pragma once

#include <cstdint>

#include "analysis/connect.h"

struct mt_matrix_t;
struct mt_vector_t;

// Kinds of cn_histogram_limits.
enum : int32_t {
    CN_HIST_COPY = 0,
    CN_HIST_ROWS = 1,
    CN_HIST_COLUMNS = 2,
    CN_HIST_GRADIENT = 3,
};

constexpr int32_t CN_HIST_BINS = 300;
constexpr int32_t CN_HIST_SLOPE_WINDOW = 19;

// The fit mask of one region: its pixels whose Savitzky-Golay gradient magnitude lies in
// the main peak of the region's gradient histogram get the label in `mask` (a 32-bit map
// with the label map's window); `count` is their number. `box` (window coordinates of
// the label map, may be null) bounds the search for the region; only that box of the
// mask is rewritten. ERR_ALL_BAD_DATA when the region or its gradient is empty.
int cn_region_fit_mask(const mt_matrix_t *conn, const mt_matrix_t *labels, int32_t label, mt_matrix_t *mask,
                       int32_t *count, const cn_region_t *box);

// The whole-map gradient threshold (mean absolute / 2 + mean of the difference gradient).
// Fills the mask with no region; nothing computed leaves the routine.
int cn_map_gradient_threshold(const mt_matrix_t *conn, const mt_matrix_t *labels, mt_matrix_t *mask);

// out := in filtered by kind (copy, rows, columns, gradient magnitude); lo and hi := the
// value range of the main peak of out's histogram (factor x its spread).
int cn_histogram_limits(const mt_matrix_t *in, mt_matrix_t *out, int32_t order, int32_t kind, int32_t w,
                        double factor, int32_t *lo, int32_t *hi);

// out := sqrt(rows^2 + columns^2) of the Savitzky-Golay filters of in.
int cn_gradient_map(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order);

// A histogram line of `bins` bins from `lowest`, each `width` wide, with linear sharing
// of every valid pixel between its two nearest bins. The line is allocated here.
int cn_map_histogram(const mt_matrix_t *map, int32_t bins, int32_t lowest, double width, mt_vector_t *hist);

// out[i] = sum k * in[i + k], k = -(w-1)/2 .. (w-1)/2 (zero at the ends); out allocated here.
int cn_slope_filter(const mt_vector_t *in, mt_vector_t *out, int32_t w);

// The peak bin of a histogram (from its slope line for three bins or more).
void cn_find_peak(const mt_vector_t *hist, const mt_vector_t *slope, int32_t w, double lowest, double highest,
                  int32_t *peak);
void cn_slope_peak_index(const mt_vector_t *slope, int32_t *index);

// The bins around the peak within factor x the weighted spread. ERR_ALL_BAD_DATA for an
// empty peak.
int cn_peak_range(const mt_vector_t *hist, int32_t peak, double factor, int32_t *first, int32_t *last);
