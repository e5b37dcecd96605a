// The automatic gain controls and the ramp-gain calibration that acquisition runs: the static
// control of one frame, the phase control of bucket frames with its start-bucket plan and verdicts,
// and the ramp-gain calibration.
#pragma once

#include <cstdint>

struct sysInfo;
struct mt_matrix_t;
struct ac_params_t;
struct ac_grab_ctx_t;
struct mt_vector_t;

// The quality of one grab: brightness, saturation and modulation of the bucket frames.
struct ag_quality_t {
    int32_t avg;            // mean intensity of the counted pixels
    int32_t n_sat;          // saturated pixels beyond the tolerance
    int32_t avg_mod;        // mean intensity of the modulated pixels
    int32_t max_mod;        // highest intensity of the modulated pixels
    int32_t avg_mod_depth;  // mean modulation depth of the modulated pixels
    int32_t n_mod_depth;    // modulated pixels
};

// Bisects the light level of a single static frame until its brightest pixels (n_sat_skip
// tolerated) lie between target_pct of full scale and 98 %. allow_grab: live video may be off.
int32_t ag_static_agc(sysInfo *si, uint8_t allow_grab, const mt_matrix_t *mask, double target_pct,
                      int32_t n_sat_skip);
// Searches the light level from the modulation statistics of the bucket frames; stats receives
// the last quality record.
int32_t ag_phase_agc(ac_grab_ctx_t *ctx, ac_params_t *ac, ag_quality_t *stats);
// Where in the ramp the quality samples start: list (a list of 16-bit values, re-sized here) gets
// the start buckets for n_buckets frames at fpf fringes per frame, *count their number. At 90
// degrees per frame (fpf 0.25) one start per period of four frames, at 45 (0.125) two per period of
// eight, then a last set near the end; [0] for any other fpf or fewer frames than a period.
// trace prints the plan. 0 or ERR_NO_MEM.
int32_t ag_plan_start_buckets(const sysInfo *si, int32_t n_buckets, float fpf, int32_t *count, mt_vector_t *list,
                              uint8_t trace);
// Verdict flags of one quality record.
enum : int32_t { AG_GOOD = 1, AG_TOO_DIM = 2, AG_TOO_BRIGHT = 4 };
// The verdict of one quality record against the target intensity and the saturation value (traced
// with ac->trace_sw_llc).
int32_t ag_eval_modulation(const ac_params_t *ac, int32_t target, int32_t saturation, const ag_quality_t *q);
// Adjusts the ramp gain until the measured phase step matches the bucket algorithm's: 5 or 11 buckets
// by the secant search, 7, 8 or 13 proportionally; any other count ERR_INVALID_PARAM after
// "ac_ramp_calibrate: no calibration for %d buckets (it knows 5, 7, 8, 11 and 13)".
int32_t ac_ramp_calibrate(ac_grab_ctx_t *ctx, ac_params_t *ac);

// ---- what the phase control asks of the instrument (tests give their own) ----
struct ag_agc_ops_t {
    int32_t (*set_pcnt)(sysInfo *si, float percent, uint8_t absolute);
    int32_t (*wait)(sysInfo *si);
    int32_t (*grab)(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat);
};
// ag_phase_agc with the light level set, awaited and the frames grabbed through ops.
int32_t ag_phase_agc_ops(ac_grab_ctx_t *ctx, ac_params_t *ac, ag_quality_t *stats, const ag_agc_ops_t *ops);
