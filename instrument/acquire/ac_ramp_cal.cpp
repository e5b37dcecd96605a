// Ramp-gain calibration: the secant search of 5 and 11 buckets, the proportional correction of 7, 8
// and 13, their gain bounds and the gain setting they share.
#include "instrument/acquire/ac_ramp_cal.h"

#include <cmath>
#include <cstdlib>

#include "analysis/phase_step.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/ag_gain.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/wave_monitor/wm_grab.h"

namespace {

constexpr int32_t MAX_GAIN = 4095;
constexpr int32_t MAX_GAIN_WAVE_MONITOR = 65535;
// The limit is tested after a measurement, so the search makes at most 25 corrections and 26
// measurements.
constexpr int32_t SECANT_TRIES = 25;
constexpr int32_t MAX_GRABS = 99;
constexpr int32_t PROPORTIONAL_TRIES = 5;

// The real ramp, camera and phase analysis. ac_ramp_calibrate_ops accepts another table, so the
// search methods reach these three steps only through ops.
const ac_ramp_cal_ops_t kInstrument = {ac_ramp_cal_set_gain, ac_grab_frames, ac_ramp_cal_phase_step};

// The bounds, traced at the start of either method.
void begin(const char *name, const ac_grab_ctx_t *ctx, const ac_params_t *ac, int32_t *lo, int32_t *hi)
{
    ac_ramp_cal_bounds(ctx->sip, ac->ramp_gain_dflt, lo, hi);
    if (ac->trace_ramp_cal) {
        u_print_hook("Begin %s\n", name);
        u_print_hook("cur_gain=%d  dflt_gain=%d  min_gain=%d  max_gain=%d\n", ac->ramp_gain, ac->ramp_gain_dflt, *lo,
                     *hi);
    }
}

// Returns the status unchanged, so each exit of the two methods can trace its end in the return
// statement itself.
int32_t end(const char *name, const ac_params_t *ac, int32_t status)
{
    if (ac->trace_ramp_cal)
        u_print_hook("End %s\n", name);
    return status;
}

// The secant step s (g - g') / (s' - s), rounded half away from zero in integers.
int32_t secant_step(int32_t s, int32_t s_prev, int32_t g, int32_t g_prev)
{
    const int64_t num = static_cast<int64_t>(s) * (g - g_prev);
    // The difference is narrowed to 16 bits and can wrap to 0; secant tests the same narrowed
    // value before calling, which keeps the division valid.
    const int64_t den = static_cast<int16_t>(s_prev - s);
    const int64_t half = std::llabs(den) / 2;
    // With s = 10, s_prev = 30, g = 1100 and g_prev = 1000, num is 1000 and den is 20, so the step
    // is 1010 / 20 = 50. A num of 1010, exactly 50.5, gives 51.
    return static_cast<int32_t>((num + (num < 0 ? -half : half)) / den);
}

// The first pass measures before anything is grabbed, so ctx->fb must already hold frames taken at
// ac->ramp_gain.
int32_t secant(ac_grab_ctx_t *ctx, ac_params_t *ac, const ac_ramp_cal_ops_t *ops)
{
    static const char kName[] = "ac_ramp_calibrate_5_11";
    int32_t lo, hi;
    begin(kName, ctx, ac, &lo, &hi);
    const int32_t dflt = ac->ramp_gain_dflt;
    // Gain change per unit of s while there is no slope to use; it is doubled for a default gain
    // above 1200 or one that is not set.
    const int32_t k = dflt > 1200 || dflt <= 0 ? 4 : 2;
    int32_t g = ac->ramp_gain, g_prev = g;
    int32_t s_prev = 0;
    for (int32_t tries = 0;; ++tries) {
        const int32_t s = ops->measure(ctx->fb, ac->mask, ctx->cal_step);
        if (tries == 0)
            s_prev = s;
        if (ac->trace_ramp_cal)
            u_print_hook("count=%d sfac=%d\n", tries, s);
        // Tested before the limits below, so a good result on the last try still counts. The
        // parameters take the new gain only here; after a failure they keep the starting value,
        // although the ramp may have been moved.
        if (std::abs(s) <= ac->sfac_limit) {
            ac->ramp_gain = static_cast<int16_t>(g);
            return end(kName, ac, NO_ERROR);
        }
        // n_grabs is not reset here, so grabs already counted in the context use up the same
        // allowance.
        if (tries >= SECANT_TRIES || ctx->n_grabs >= MAX_GRABS) {
            u_print_hook("%s: giving up after %d tries\n", kName, tries);
            return end(kName, ac, ERR_AC_CANT_CALIBRATE);
        }
        if (s == AC_SFACTOR_NONE) {
            u_print_hook("%s: invalid s-factor\n", kName);
            return end(kName, ac, ERR_AC_CANT_CALIBRATE);
        }
        int32_t next;
        // On the first pass both pairs are equal, so the step is k * s: s = 20 with k = 2 moves a
        // gain of 1000 to 1040. The same step is used later whenever two readings give no slope.
        if (s_prev == s || g == g_prev || static_cast<int16_t>(s_prev - s) == 0)
            next = g + k * s;
        else
            next = g + secant_step(s, s_prev, g, g_prev);
        g_prev = g;
        g = next;
        s_prev = s;
        if (ac->trace_ramp_cal)
            u_print_hook("gain=%d\n", g);
        // A gain outside the bounds ends the search before it reaches the ramp; the proportional
        // method clamps it instead.
        if (g < lo || g > hi) {
            u_print_hook("%s: gain=%d out of range [%d,%d]\n", kName, g, lo, hi);
            return end(kName, ac, ERR_AC_CANT_CALIBRATE);
        }
        if (int32_t status = ops->set_gain(ctx->sip, g))
            return end(kName, ac, status);
        // The buffer still shows the old gain, so new frames are needed before the next
        // measurement.
        if (int32_t status = ops->grab(ctx, 0, 0))
            return end(kName, ac, status);
    }
}

int32_t proportional(ac_grab_ctx_t *ctx, ac_params_t *ac, const ac_ramp_cal_ops_t *ops)
{
    static const char kName[] = "ac_ramp_calibrate_7_13";
    int32_t lo, hi;
    begin(kName, ctx, ac, &lo, &hi);
    // This method accepts three times the configured tolerance: a limit of 2 passes readings from
    // -6 to 6.
    const int32_t limit = 3 * ac->sfac_limit;
    int32_t g = ac->ramp_gain;
    for (int32_t i = 0;; ++i) {
        // Tested before measuring, so there are at most five measurements, and the frames grabbed
        // after a fifth correction are not judged. As in the secant search, the first measurement
        // uses frames the caller has grabbed.
        if (i == PROPORTIONAL_TRIES) {
            u_print_hook("%s: giving up after %d tries\n", kName, PROPORTIONAL_TRIES);
            return end(kName, ac, ERR_AC_CANT_CALIBRATE);
        }
        const int32_t s = ops->measure(ctx->fb, ac->mask, ctx->cal_step);
        if (ac->trace_ramp_cal)
            u_print_hook("i=%d  sfac=%d\n", i, s);
        if (std::abs(s) <= limit) {
            ac->ramp_gain = static_cast<int16_t>(g);
            return end(kName, ac, NO_ERROR);
        }
        // No measurement says nothing about the gain: moving it would only throw it to a bound.
        if (s == AC_SFACTOR_NONE) {
            u_print_hook("%s: invalid s-factor\n", kName);
            return end(kName, ac, ERR_AC_CANT_CALIBRATE);
        }
        // The step is acos(s / 256); v / (pi - v) approximates its excess over a quarter fringe.
        const double v = 2.0 * s / 256.0;
        // For s = 64, v is 0.5 and the factor about 1.189, so a gain of 1000 becomes 1189; for s =
        // -64 it becomes 863. Adding 0.5 before floor rounds to the nearest integer.
        g = static_cast<int32_t>(std::floor((1.0 + v / (M_PI - v)) * g + 0.5));
        if (ac->trace_ramp_cal)
            u_print_hook("new gain = %d\n", g);
        // A correction that overshoots stops at the bound, and the next measurement decides
        // whether that gain will do.
        g = g < lo ? lo : g > hi ? hi : g;
        if (int32_t status = ops->set_gain(ctx->sip, g))
            return end(kName, ac, status);
        if (int32_t status = ops->grab(ctx, 0, 0))
            return end(kName, ac, status);
    }
}

}  // namespace

void ac_ramp_cal_bounds(const sysInfo *si, int32_t dflt, int32_t *min_gain, int32_t *max_gain)
{
    const int32_t top = wm_system_has_wave_monitor(si) ? MAX_GAIN_WAVE_MONITOR : MAX_GAIN;
    if (dflt > 0) {
        // The bounds lie 90 % either side of the default: 1000 gives 100..1900. A default of 3000
        // gives 300..4095 without a wave monitor, because the upper bound stops at top.
        const auto margin = static_cast<int32_t>(0.9 * dflt);
        *max_gain = dflt + margin < top ? dflt + margin : top;
        *min_gain = dflt - margin > 0 ? dflt - margin : 0;
    } else {
        *min_gain = 0;
        *max_gain = top;
    }
}

int32_t ac_ramp_cal_set_gain(sysInfo *si, int32_t gain)
{
    int32_t status = rr_setRampGain(si, gain);
    // Refusals that concern the requested gain or sweep become the calibration's own error; other
    // failures reach the caller unchanged.
    switch (status) {
    case ERR_PARAM_OUT_OF_RANGE:
    case ERR_WM_NUM_BUCKETS_TOO_LARGE:
    case ERR_WM_TUNE_RANGE_TOO_LARGE:
    case ERR_WM_TUNE_RATE_TOO_SLOW:
        return ERR_AC_CANT_CALIBRATE;
    default:
        return status;
    }
}

int32_t ac_ramp_calibrate_ops(ac_grab_ctx_t *ctx, ac_params_t *ac, const ac_ramp_cal_ops_t *ops)
{
    if (ctx == nullptr || ctx->fb == nullptr || ac == nullptr || ops == nullptr)
        return ERR_INVALID_PARAM;
    // The frame count of the buffer chooses the method, not n_buckets of the parameters.
    switch (ctx->fb->n_buckets) {
    case 5:
    case 11:
        return secant(ctx, ac, ops);
    case 7:
    case 8:
    case 13:
        return proportional(ctx, ac, ops);
    default:
        // The bare status would not tell a sweep of other frame counts why it cannot be calibrated.
        u_print_hook("ac_ramp_calibrate: no calibration for %d buckets (it knows 5, 7, 8, 11 and 13)\n",
                     ctx->fb->n_buckets);
        return ERR_INVALID_PARAM;
    }
}

int32_t ac_ramp_calibrate_5_11(ac_grab_ctx_t *ctx, ac_params_t *ac)
{
    if (ctx == nullptr || ctx->fb == nullptr || ac == nullptr)
        return ERR_INVALID_PARAM;
    // Called directly, this runs the secant search whatever the buffer's frame count; only
    // ac_ramp_calibrate_ops checks it.
    return secant(ctx, ac, &kInstrument);
}

int32_t ac_ramp_calibrate_7_13(ac_grab_ctx_t *ctx, ac_params_t *ac)
{
    if (ctx == nullptr || ctx->fb == nullptr || ac == nullptr)
        return ERR_INVALID_PARAM;
    return proportional(ctx, ac, &kInstrument);
}

int32_t ac_ramp_calibrate(ac_grab_ctx_t *ctx, ac_params_t *ac)
{
    // The null checks are left to the called function.
    return ac_ramp_calibrate_ops(ctx, ac, &kInstrument);
}
