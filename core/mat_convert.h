// Matrix conversions: frame buffers, intensity, data and double matrices into each other; under-sampling.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"

// All return 0 or an error and allocate nothing: the caller sizes the destination
// first. Every check runs before any value is written. A matrix matches a frame
// buffer when its window equals the buffer's `window` or, failing that, its `stored`.

// Copies width * height * dst frames values and the max value; windows equal and
// src frames >= dst frames, else ERR_WINDOWS_MISMATCHED.
int mt_copy_intens(const mt_matrix_t *src, mt_matrix_t *dst);
// Copies dst's window out of src (equal or containing, else ERR_IMPROPER_WINDOW),
// for the smaller frame count.
int mt_copy_intens_window(const mt_matrix_t *src, mt_matrix_t *dst);
// First plane; 65535 becomes MT_F64_NODATA. ERR_WINDOWS_MISMATCHED.
int mt_intens_to_double(const mt_matrix_t *src, mt_matrix_t *dst);
// Rows first .. end - 1 (from the window's top) of the first plane.
int mt_intens_to_double_rows(const mt_matrix_t *src, mt_matrix_t *dst, int32_t first, int32_t end);
// First plane; 0 <= v < 65535 becomes v truncated, anything else 65535.
int mt_double_to_intens(const mt_matrix_t *src, mt_matrix_t *dst);
int mt_double_to_intens_rows(const mt_matrix_t *src, mt_matrix_t *dst, int32_t first, int32_t end);
// Frames 0 .. dst frames - 1 into dst's planes; a pixel at or above 2^elem_res - 1
// becomes 65535 unless keep_sat. Sets dst max value. ERR_WINDOWS_MISMATCHED,
// ERR_PARAM_OUT_OF_RANGE (too few frames), ERR_BAD_PARAM (elem_res 0).
int mt_frame_to_intens(const mt_frame_buf_t *fb, mt_matrix_t *dst, uint8_t keep_sat);
// One frame into dst's first plane.
int mt_frame_to_intens_1(const mt_frame_buf_t *fb, mt_matrix_t *dst, int32_t frame, uint8_t keep_sat);
// src's planes into frames 0 .. src frames - 1, each value clamped to full scale.
int mt_intens_to_frame(const mt_matrix_t *src, mt_frame_buf_t *fb);
// Values 65535 or more as unsigned become 65535. dst frames must be 1 (ERR_INVALID_PARAM).
int mt_map32_to_intens(const mt_matrix_t *src, mt_matrix_t *dst);
// 65535 becomes MT_MAP32_NODATA. src frames must be 1 (ERR_INVALID_PARAM).
int mt_intens_to_map32(const mt_matrix_t *src, mt_matrix_t *dst);
// Sets all n_frames * width * height values.
void mt_fill_intens(mt_matrix_t *m, uint16_t value);
// Halves the first plane in place (even rows, even columns); odd sizes: ERR_INVALID_PARAM.
int mt_under_sample_crunch_ac(mt_matrix_t *m);
// Copies dst's n_buckets frames whole. ERR_WINDOWS_MISMATCHED, ERR_INVALID_PARAM (elem_size).
int mt_copy_frame_buf(const mt_frame_buf_t *src, mt_frame_buf_t *dst);
// Copies dst's window, for the smaller n_buckets. ERR_IMPROPER_WINDOW, ERR_INVALID_PARAM.
int mt_copy_frame_buf_window(const mt_frame_buf_t *src, mt_frame_buf_t *dst);
