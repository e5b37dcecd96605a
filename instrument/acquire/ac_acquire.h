// Acquisition of phase-shifted frames: the context one acquisition hands to its grabs, gain controls
// and calibration, the acquisition itself, and the grab with averaging.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"
#include "instrument/acquire/ac_params.h"
#include "instrument/ramps/ramp_records.h"

struct sysInfo;

// The context of one acquisition, built by ac_acquire on its stack.
struct ac_grab_ctx_t {
    sysInfo *sip;
    mt_frame_buf_t *fb;     // the frames are grabbed into it
    mt_matrix_t *intens;    // averaged output (16-bit), null without averaging
    rampInfo *ramp;         // the ramp entry used, null for a single frame
    uint32_t light_level;
    int32_t cal_step;       // pixel step of the phase-step measurement
    int32_t n_grabs;        // completed grabs
    uint8_t awm_enable;     // read the wavelength meter (final grab only)
    double *awm_out;        // where the wavelength-meter readings go
};

// Grabs ac->n_buckets frames of the window (null: the full grab area) with the selected or a matching
// ramp: raw into fb (avg_count 0) or averaged over avg_count grabs into intens (65535 saturated), then
// saturates what lies outside the window or the mask. Live video is restored when it was on. A ramp
// gain below 1 with a ramp is refused (ERR_PARAM_OUT_OF_RANGE) before the ramp is loaded or anything
// grabbed. On failure both given outputs are empty.
int32_t ac_acquire(sysInfo *si, ac_params_t *ac, const Window *window, mt_frame_buf_t *fb, mt_matrix_t *intens);
// The one-bucket acquisition without a ramp: the static gain control when asked, then always the
// final grab. On failure only intens is emptied.
int32_t ac_acquire_single_bucket(sysInfo *si, ac_params_t *ac, const Window *window, mt_frame_buf_t *fb,
                                 mt_matrix_t *intens);
// The grab of an acquisition: the wave-monitor grab on wave-monitor systems (below 2 averages), else
// ac_grab_average.
int32_t ac_grab_frames(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat);
// avg_count 0: the frames of one pass raw in ctx->fb; n >= 1: n passes averaged into ctx->intens.
// A pass that loses a frame or times out is repeated once; the second failure is returned.
int32_t ac_grab_average(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat);

// The external Z closed loop of the motion controller, switched off around each grab. Motion fills
// the hook at start-up; until it does, switching reports ERR_NOT_IMPLEMENTED.
using ac_z_loop_fn = int32_t (*)(void *motion, uint8_t enabled);
extern ac_z_loop_fn ac_z_loop_hook;

// ---- private to the acquisition files ----
// The full acquisition area: the view area while live video runs, else the grab area.
// ERR_IMPROPER_WINDOW for an under-sampling factor below 1.
int32_t ac_full_area(const sysInfo *si, Window *area);
// The pixel format of the grab camera mode into fb, then fb re-sized to the window (memory kept).
int32_t ac_size_buffer(const sysInfo *si, mt_frame_buf_t *fb, const Window *window, int32_t frames);
// The light level of the parameters when software control applies.
int32_t ac_apply_light(sysInfo *si, const ac_params_t *ac);
// Saturation outside the mask (when given) or the window, in intens when averaging, else in fb.
int32_t ac_saturate_outside(const ac_params_t *ac, const Window *window, mt_frame_buf_t *fb, mt_matrix_t *intens);
