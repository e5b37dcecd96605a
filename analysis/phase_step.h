// Phase-step measurement: the s-factor (256 * cos of the frame-to-frame step) of a frame buffer, and the step map.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"

// The s-factor of "no measurement".
constexpr int32_t AC_SFACTOR_NONE = 32768;

// Mean s-factor over a lattice of pixels, one in step x step, of frame_buf's
// window; mask (null: none) selects the pixels used. Frame counts 5 and 11
// use the five-frame ratio, 7, 8 and 13 the seven-frame ratio. Returns
// AC_SFACTOR_NONE when no pixel qualifies, for any other frame count, for a
// step below 1 and for a buffer without the frames it needs.
int32_t ac_ramp_cal_phase_step(const mt_frame_buf_t *frame_buf, const mt_matrix_t *mask, int32_t step);

// The per-family, per-pixel-width routines behind it (same arguments and results).
int32_t ac_ramp_cal_phase_step_5_11_u8(const mt_frame_buf_t *frame_buf, const mt_matrix_t *mask, int32_t step);
int32_t ac_ramp_cal_phase_step_5_11_u16(const mt_frame_buf_t *frame_buf, const mt_matrix_t *mask, int32_t step);
int32_t ac_ramp_cal_phase_step_7_13_u8(const mt_frame_buf_t *frame_buf, const mt_matrix_t *mask, int32_t step);
int32_t ac_ramp_cal_phase_step_7_13_u16(const mt_frame_buf_t *frame_buf, const mt_matrix_t *mask, int32_t step);

// The s-factor of every pixel of an intensity matrix into map (its window must
// equal the intensity window): 0x7FFFFFF8 where saturated, too weakly
// modulated (|a - c| + |b - d| <= min_mod) or out of range. With 5 to 9
// frames a saturated pixel (some of frames 0-4 at 65535) is set to 65535 in
// frames 0-4 of the intensity matrix. Fewer than 5 frames: a message, map
// unchanged, result 0. Status: ERR_WINDOWS_MISMATCHED, ERR_BAD_PARAM for
// blocks too small for their windows, else 0.
int ph_calvert_map(mt_matrix_t *intens, int32_t min_mod, mt_matrix_t *map);
