// Data-quality statistics of bucket frames: brightness, saturation and modulation of a grab, from
// four frames a quarter fringe apart (a histogram of the intensities that reach the top, sums of the
// modulation depth) or from the per-pixel maximum and minimum over all frames.
#pragma once

#include <cstdint>

#include "instrument/acquire/ag_gain.h"

struct mt_frame_buf_t;
struct ac_params_t;

// Pixels count where ac->mask and ac->quality_mask (when set) both select them. step k >= 1
// visits rows 0, k, 2k ... and in each row the columns c, c + k ... where c advances by one
// (modulo k) from row to row; counts are scaled by k * k. The four frames start at start_bucket,
// one frame apart (or two at 45 degrees per frame: fpf within 0.001 of 0.125).
// 0, ERR_BAD_PARAM (elem_res below 1, no frames, too few frames from start_bucket, step below 1),
// ERR_NO_MEM.
int32_t ag_data_quality_at(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, int32_t start_bucket,
                           float fpf, ag_quality_t *out);
int32_t ag_data_quality(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, int32_t start_bucket,
                        float fpf, ag_quality_t *out);
int32_t ag_data_quality16(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, int32_t start_bucket,
                          float fpf, ag_quality_t *out);

// From the maximum and minimum of every pixel over all frames (every pixel is visited: the step
// is 1 whatever is passed).
int32_t ag_data_quality_all(const mt_frame_buf_t *fb, const ac_params_t *ac, int32_t step, ag_quality_t *out);
int32_t ag_data_quality_all8(const mt_frame_buf_t *fb, const ac_params_t *ac, ag_quality_t *out);
int32_t ag_data_quality_all16(const mt_frame_buf_t *fb, const ac_params_t *ac, ag_quality_t *out);

// The record from a maximum and a minimum map over fb->window (row by row, width x height i32);
// a pixel not visited holds -1 in the maximum map or 0x7FFFFFF8 in the minimum map. Returns 0.
int32_t ag_quality_from_maps(const ac_params_t *ac, const mt_frame_buf_t *fb, int32_t step, const int32_t *max_map,
                             const int32_t *min_map, ag_quality_t *out);
// A cruder record from the maximum map alone (the second map is not read): the n_sat_skip largest
// values dropped, the next one is the modulated maximum. 0 or ERR_NO_MEM / ERR_BAD_PARAM.
int32_t ag_quality_from_max_map(const ac_params_t *ac, const mt_frame_buf_t *fb, int32_t step,
                                const int32_t *max_map, const int32_t *unused, ag_quality_t *out);
