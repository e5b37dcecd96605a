// A sweep against the tuning limits: the sweep record of the selected ramp, the limits of the system
// and the check. Apart from the ramp list's file, so that what sets a ramp gain links these alone.
#include "instrument/wave_monitor/wm_ramps.h"

#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/wave_monitor/wm_grab.h"

namespace {

// A sweep is judged by its range and by its tuning rate, which follows from the range, the bucket
// count and the camera's frame rate. The record can be filled from the selected ramp and a gain,
// but the check takes whatever record it is given. The limits depend on the system record alone,
// so on TFXSI systems the calibration must have been read before a sweep can pass.
constexpr double kUnlimited = HUGE_VAL;
constexpr double kMaxRangeWithoutMonitor = 1.5e11;
constexpr int32_t kMaxBuckets = 3800;
constexpr double kSlack = 0.001;

}  // namespace

int32_t wm_fill_ramp_record(sysInfo *si, wm_ramp_t *record, uint32_t gain)
{
    // With no ramp selected this still returns NO_ERROR and leaves the record untouched, so the
    // caller must initialise it; a zeroed record is later refused for having no buckets.
    if (si == nullptr || record == nullptr || si->rampIndex < 0 || si->rampInfo == nullptr ||
        si->rampIndex >= si->nRamps)
        return NO_ERROR;
    const rampInfo &e = si->rampInfo[si->rampIndex];
    record->type = 1;
    record->n_buckets = e.rh.nBuckets;
    record->range = double(float(gain) * si->wmSysGain) * 1e6;
    record->ext_timed = 1;
    record->loop_status = uint32_t(e.rh.wmLoopStatus);
    return NO_ERROR;
}

void wm_get_ramp_limits(const sysInfo *si, double limits[4])
{
    if (!wm_system_has_wave_monitor(si)) {
        limits[0] = 0;
        limits[1] = kUnlimited;
        limits[2] = 0;
        limits[3] = kMaxRangeWithoutMonitor;
        return;
    }
    limits[0] = si->wmTuneRateLow;
    limits[1] = si->wmTuneRateHigh;
    limits[2] = si->wmTuneRangeLow;
    limits[3] = si->wmTuneRangeHigh;
    if (wm_is_tfxsi_system(si)) {
        // All four limits at 0 refuse every sweep: a range above the slack is too large, and a
        // zero range is too slow.
        if (!si->wmCalibrated) {
            limits[0] = limits[1] = limits[2] = limits[3] = 0;
            return;
        }
        // The tighter of the configured and the calibrated bound wins, so calibration can narrow
        // these limits but not widen them.
        limits[0] = std::fmax(limits[0], si->wmMinTuneRate);
        limits[1] = std::fmin(limits[1], si->wmMaxTuneRate);
        limits[2] = 0;
        limits[3] = std::fmin(limits[3], si->wmMaxTuneRange);
    }
}

int32_t wm_verify_ramp_in_limits(sysInfo *si, const wm_ramp_t *record)
{
    if (si == nullptr || record == nullptr)
        return ERR_INVALID_PARAM;
    const char *me = "wm_verify_ramp_in_limits";
    double camera_rate = si->grabCameraSel < SI_CAMERA_MODES ? si->cameraRates[si->grabCameraSel] : 0.0;
    // With no buckets or no camera rate the rate would be infinite or NaN and pass every check.
    if (record->n_buckets <= 0 || !(camera_rate > 0)) {
        u_print_hook("%s: req_buckets = %d, camera rate = %g: no sweep\n", me, record->n_buckets, camera_rate);
        return ERR_INVALID_PARAM;
    }
    double limits[4];
    wm_get_ramp_limits(si, limits);
    // For example, 240 buckets at 30 frames per second last 8 s, so a range of 1.6e10 gives a rate
    // of 2e9 per second.
    double duration = record->n_buckets / camera_rate;
    double rate = record->range / duration;
    if (record->range > limits[3] + kSlack) {
        u_print_hook("%s: req_range = %g too large\n", me, record->range);
        return ERR_WM_TUNE_RANGE_TOO_LARGE;
    }
    if (rate > limits[1] + kSlack) {
        u_print_hook("%s: req_rate = %g too fast\n", me, rate);
        return ERR_WM_TUNE_RANGE_TOO_LARGE;
    }
    if (record->n_buckets > kMaxBuckets) {
        u_print_hook("%s: req_buckets = %d is too big\n", me, record->n_buckets);
        return ERR_WM_NUM_BUCKETS_TOO_LARGE;
    }
    // The slack is added here, so with a minimum of 0 a zero range fails. The negated test also
    // refuses a NaN rate.
    if (!(rate >= limits[0] + kSlack)) {
        u_print_hook("%s: req_rate = %g is too slow\n", me, rate);
        return ERR_WM_TUNE_RATE_TOO_SLOW;
    }
    return NO_ERROR;
}
