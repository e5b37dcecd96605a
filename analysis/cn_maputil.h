// Small 32-bit map utilities of the connect fit masks: copies by label, counts, means, clipping, gradients.
#pragma once

#include <cstdint>

struct mt_matrix_t;
struct Window;

// Label maps here are 32-bit maps of region labels (negative: no region).
// Where a window is accepted it must equal the map's window or lie inside it
// (ERR_IMPROPER_WINDOW otherwise); null means the map's own window.

// Label-match modes of mt_copy_by_label.
enum : int32_t {
    MT_LABEL_EQUAL = 1,     // label == value
    MT_LABEL_ALL_BITS = 2,  // (label & value) == value
    MT_LABEL_ANY_BIT = 3,   // (label & value) != 0
};

// Copies the src pixels whose label matches `value` into dst, over the intersection of
// the windows of src, the given window, the label map and dst. Pixels of no region
// never match. ERR_INVALID_PARAM for another mode.
int mt_copy_by_label(const mt_matrix_t *src, const Window *w, const mt_matrix_t *labels, int32_t value,
                     int32_t mode, mt_matrix_t *dst);
// Writes `value` into the label map wherever map is valid, over the intersection of the
// label map's window, the map's window and the given window. ERR_INVALID_PARAM when the
// label map has no storage.
int mt_label_valid(const mt_matrix_t *map, const Window *w, mt_matrix_t *labels, int32_t value);
int mt_count_valid(const mt_matrix_t *map, const Window *w, int32_t *count);
// Mean (absolute value) of the valid pixels; 0.0 and ERR_ALL_BAD_DATA when there is none.
int mt_mean_valid(const mt_matrix_t *map, const Window *w, double *mean);
int mt_mean_abs_valid(const mt_matrix_t *map, const Window *w, double *mean);
// Invalidates every valid pixel above (below) value. ERR_INVALID_PARAM for a missing map
// or the value 0x7FFFFFF8.
int mt_clip_above(mt_matrix_t *map, const Window *w, int32_t value);
int mt_clip_below(mt_matrix_t *map, const Window *w, int32_t value);
// out := the larger of 2|left - right| and 2|up - down| where defined (windows equal).
int mt_diff_gradient(const mt_matrix_t *in, mt_matrix_t *out);
// Gives `m` the model's window and allocates it (mt_alloc_map32).
int mt_alloc_like32(const mt_matrix_t *model, mt_matrix_t *m);
