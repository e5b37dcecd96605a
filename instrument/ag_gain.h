// The automatic gain controls and the ramp-gain calibration that acquisition runs (stand-ins in
// instrument/stubs.cpp until gain control lands).
#pragma once

#include <cstdint>

struct sysInfo;
struct mt_matrix_t;
struct ac_params_t;
struct ac_grab_ctx_t;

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
// Adjusts the ramp gain until the measured phase step matches the bucket algorithm's.
int32_t ac_ramp_calibrate(ac_grab_ctx_t *ctx, ac_params_t *ac);
