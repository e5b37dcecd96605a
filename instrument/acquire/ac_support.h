// Acquisition support: saturating what lies outside the window or a mask after a grab, setting mask
// bits, finding regions that did not change between frames, and a few acquisition calculations.
#pragma once

#include <cstdint>

#include "analysis/connect.h"
#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"

struct sysInfo;

// Frame counts below: 0 means every frame; a negative count or one above the frames held gives
// ERR_PARAM_OUT_OF_RANGE.

// ---- outside the window ----
// Saturates the stored area outside the window (2^elem_res - 1; elem_res below 1 ERR_BAD_PARAM). A
// window equal to the stored area changes nothing; one not inside it gives ERR_IMPROPER_WINDOW.
int32_t ac_fill_outside_window(mt_frame_buf_t *fb, const Window *w, int32_t frames);
int32_t ac_fill_outside_window8(mt_frame_buf_t *fb, const Window *w, int32_t frames);
int32_t ac_fill_outside_window16(mt_frame_buf_t *fb, const Window *w, int32_t frames);
// 65535 outside the window in an intensity matrix.
int32_t ac_fill_intens_outside_window(mt_matrix_t *intens, const Window *w, int32_t frames);
// 0x7FFFFFF8 outside the window in a phase map.
int32_t ac_mask_outside_window(mt_matrix_t *map, const Window *w);

// ---- masks ----
// Saturates the pixels the mask does not select (its byte has none of the mask's bits), over the
// intersection of the mask and the data (ERR_WINDOWS_DISJOINT when they do not meet).
int32_t ac_apply_mask_fb(const mt_matrix_t *mask, mt_frame_buf_t *fb, int32_t frames);
int32_t ac_apply_mask_intens(const mt_matrix_t *mask, mt_matrix_t *intens, int32_t frames);
// Every byte of the padded mask := value.
void mt_fill_mask8(mt_matrix_t *mask, uint8_t value);
// In the window (null: the whole mask; else equal to or inside the mask's window, or
// ERR_IMPROPER_WINDOW) each byte := (byte AND NOT bits) OR (bits AND value).
int32_t mt_set_mask_bits(mt_matrix_t *mask, const Window *w, uint8_t value);

// ---- unchanged regions ----
// For each frame from 1, the 4-connected regions of at least 50 pixels equal to the frame before:
// "Duplicate region in frame %3d containing %6d pixels" with the largest, and at the end
// "%d frames contain duplicate regions". ERR_INVALID_PARAM without frames, ERR_IMPROPER_WINDOW
// when the stored area is not the window; 0 otherwise (unless memory runs out).
int32_t ac_find_duplicate_regions(const mt_frame_buf_t *fb);
// The 4-connected regions of zero pixels of a 32-bit map, at least min_pixels each (ordered by
// size when asked); result (may be null) receives the list, labels (may be null) the labels.
int32_t ac_find_zero_regions(const mt_matrix_t *map, uint8_t order_by_size, int32_t min_pixels, cn_result_t *result,
                             mt_matrix_t *labels);

// ---- calculations ----
// Adds counts per fringe x fraction / (2 (n + 1)) (halves away from zero) to the valid pixels of
// the rows with odd frame y; returns the number of rows changed.
int32_t ac_phase_offset_odd_rows(mt_matrix_t *map, int32_t phase_res, int32_t n, double fraction);
// Counts per fringe x n x a / b x c x d x e, in single precision.
float ac_phase_scale(int32_t phase_res, uint32_t n, float a, float b, float c, float d, float e);
// Timing of a Z scan at the camera's frame rate: the scan length grows by 5 and the backlash;
// outputs (each may be null): start position, frame count, speed, settle count, duration and the
// start offset (negative for direction 2). ERR_PARAM_OUT_OF_RANGE when the speed is not positive.
int32_t ac_scan_timing(const sysInfo *si, double *scan_length, double factor1, double factor2, int32_t direction,
                       uint8_t centred, double *position, int32_t *frames, double *speed, int32_t *settle,
                       double *duration, double *start);
