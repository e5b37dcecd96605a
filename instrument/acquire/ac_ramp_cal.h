// Ramp-gain calibration: the two methods that adjust the ramp gain until the measured phase step of
// the bucket frames matches the bucket algorithm's quarter fringe, their gain bounds, and the gain
// setting whose range refusals mean the calibration cannot go on.
#pragma once

#include <cstdint>

struct sysInfo;
struct ac_params_t;
struct ac_grab_ctx_t;
struct mt_frame_buf_t;
struct mt_matrix_t;

// Secant search on the step factor (5 and 11 buckets), and proportional correction (7, 8, 13).
// 0 with ac->ramp_gain the calibrated gain, ERR_AC_CANT_CALIBRATE, or a grab or gain failure.
int32_t ac_ramp_calibrate_5_11(ac_grab_ctx_t *ctx, ac_params_t *ac);
int32_t ac_ramp_calibrate_7_13(ac_grab_ctx_t *ctx, ac_params_t *ac);
// rr_setRampGain; its range refusals become ERR_AC_CANT_CALIBRATE.
int32_t ac_ramp_cal_set_gain(sysInfo *si, int32_t gain);
// The gains a calibration may try: within 90 % of the default gain dflt (when above 0), never
// above 4095 (65535 on wave-monitor systems) nor below 0.
void ac_ramp_cal_bounds(const sysInfo *si, int32_t dflt, int32_t *min_gain, int32_t *max_gain);

// ---- what the calibration asks of the instrument (tests give their own) ----
struct ac_ramp_cal_ops_t {
    int32_t (*set_gain)(sysInfo *si, int32_t gain);
    int32_t (*grab)(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat);
    int32_t (*measure)(const mt_frame_buf_t *fb, const mt_matrix_t *mask, int32_t step);
};
// ac_ramp_calibrate with the gain set, the frames grabbed and the step measured through ops.
int32_t ac_ramp_calibrate_ops(ac_grab_ctx_t *ctx, ac_params_t *ac, const ac_ramp_cal_ops_t *ops);
