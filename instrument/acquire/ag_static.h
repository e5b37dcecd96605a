// Static gain control: the light level of a single static frame, found by bisecting the level in
// percent until the brightest pixels (a tolerated number aside) lie between a target and 98 % of
// full scale. The entry point, ag_static_agc, is declared with the other gain controls in
// instrument/ag_gain.h.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"

struct sysInfo;

// Verdicts of one check.
enum : int32_t {
    AG_STATIC_TOO_BRIGHT = -1,
    AG_STATIC_GOOD = 0,
    AG_STATIC_TOO_DIM = 1,
};

// What setup prepared and cleanup releases.
struct ag_static_state_t {
    uint8_t switched;              // the live grab was switched to the grab camera mode
    uint32_t saved_mode;           // the view camera mode and under-sampling before the switch
    uint32_t saved_under;
    const mt_matrix_t *bad_mask;   // the bad-pixel mask of the camera mode, null when not used
};

// Switches the live grab to the grab camera mode (live video on and allow_grab set), sizes fb to one
// frame of the full area or of the bounding box of the mask's set pixels (the mask's window must be
// the full area: "ag_static_agc: camera and mask windows mismatched\n", ERR_INVALID_PARAM), and
// builds the bad-pixel mask when the system uses one. fb is left unallocated when the camera mode
// gives no bits per pixel (the caller refuses that). Whatever succeeded before a failure is recorded
// in state, so that ag_static_cleanup undoes it.
int32_t ag_static_setup(sysInfo *si, uint8_t allow_grab, mt_frame_buf_t *fb, const mt_matrix_t *mask,
                        ag_static_state_t *state);
// Frees fb and switches the grab mode back when setup switched it.
int32_t ag_static_cleanup(sysInfo *si, mt_frame_buf_t *fb, const ag_static_state_t *state);

// Waits 100 ms, grabs one frame into fb (live video off: a grab and a frame copy; on: a copy of the
// live frame) and judges it with ag_static_measure. spare is always 0.
int32_t ag_static_check(sysInfo *si, mt_frame_buf_t *fb, const mt_matrix_t *mask, const mt_matrix_t *bad_mask,
                        int32_t n_sat_skip, uint32_t full_scale, uint32_t high, uint32_t target, int32_t *mean,
                        int32_t *top, int32_t *spare, int32_t *verdict);

// The judgement of one frame: every pixel of fb's window that both masks (when given) select enters a
// histogram of full_scale + 1 bins (a value above full_scale: ERR_INVALID_INTENSITY_DATA_VALUE); the
// n_sat_skip brightest are dropped; mean of the rest (rounded), top, and the verdict: top below target
// too dim, above high too bright, else good.
int32_t ag_static_measure(const mt_frame_buf_t *fb, const mt_matrix_t *mask, const mt_matrix_t *bad_mask,
                          int32_t n_sat_skip, uint32_t full_scale, uint32_t high, uint32_t target, int32_t *mean,
                          int32_t *top, int32_t *verdict);
// Drops the n_sat_skip brightest counts from the top of the histogram (bins full_scale down to 1): a
// bin holding more than the tolerance left loses it and is the top; otherwise it is emptied and the
// tolerance shrinks. 0 when the tolerance is never used up.
uint32_t ag_static_top(uint32_t *hist, uint32_t full_scale, int32_t n_sat_skip);
// The intensities a target in percent of full scale asks for: target = target_pct (above 96: 96) of
// full scale and high = 98 %, both rounded; ERR_PARAM_OUT_OF_RANGE outside 0 to 100 %.
int32_t ag_static_levels(double target_pct, uint32_t full_scale, uint32_t *target, uint32_t *high);
// The rounded mean bin of a histogram (0 when it is empty).
int32_t ag_static_mean(const uint32_t *hist, uint32_t full_scale);

// One look at the light: when set is true, sets the level to pcnt percent and waits for it; then
// grabs and judges a frame into *verdict. A failure ends the search with its status.
using ag_static_probe_fn = int32_t (*)(void *arg, bool set, double pcnt, int32_t *verdict);
// The bisection from p percent (the current level), halving the step each time, until it is finer
// than min_step: ERR_AC_CANT_AGC when still too bright then or below 0 %; success when good, when
// too dim at 100 % or at the finest step, and after 99 adjustments.
int32_t ag_static_bisect(double p, double min_step, ag_static_probe_fn probe, void *arg);
