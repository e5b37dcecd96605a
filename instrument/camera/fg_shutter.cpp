// Shutter through the facade: per-camera units, limits, and percent of the frame period.
#include <cmath>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/camera/fg.h"
#include "instrument/camera/pl_layer.h"

namespace {

// Cameras whose shutter the library counts in units of 20 microseconds.
bool twenty_us_units(int32_t camera)
{
    return camera == CAMERA_BASLER_A311F || camera == CAMERA_BASLER_A312F || camera == CAMERA_BASLER_SCA640;
}

// Cameras whose shutter the percent operations take as percent of the frame period.
bool period_percent(int32_t camera)
{
    return camera == CAMERA_BASLER || twenty_us_units(camera);
}

// Cameras whose shutter is already a percentage (1.0 to 100.0).
bool native_percent(int32_t camera)
{
    switch (camera) {
    case CAMERA_IMPERXVGA:
    case CAMERA_ADIMEC1000:
    case CAMERA_TM6740:
    case CAMERA_DGFLY6200:
    case CAMERA_ADIMEC4050:
    case CAMERA_ADIMEC4150:
    case CAMERA_BASLER_PIA640:
    case CAMERA_BASLER_PIA1000:
    case CAMERA_BASLER_SCA640G:
    case CAMERA_BASLER_A504K:
        return true;
    default:
        return false;
    }
}

bool near(double rate, double target)
{
    // The tolerance of one frame per second lets a measured rate match its nominal one: 29.97 is
    // 0.03 away from 30.0 and counts as near.
    return std::fabs(rate - target) <= 1.0;
}

// Frame period in microseconds; 0 for an unknown rate.
double frame_period_us(const sysInfo *si)
{
    return si->cameraRate > 0.0 ? 1e6 / si->cameraRate : 0.0;
}

}  // namespace

int32_t fg_set_shutter(sysInfo *si, double value)
{
    // Callers pass microseconds for these cameras, and the layer below takes counts of 20: 1000
    // becomes 50. For other cameras the value goes down in whatever unit the camera uses.
    if (twenty_us_units(si->cameraType))
        value /= 20.0;
    int32_t status = pl_set_shutter(si, value);
    if (status != 0)
        u_print_hook("%s: %s\n", "fg_set_shutter", err_name(status));
    return status;
}

int32_t fg_get_shutter(sysInfo *si, double *value)
{
    int32_t status = pl_get_shutter(si, value);
    // The conversion back to microseconds runs only after a successful read, so a failed one
    // leaves *value as the layer left it.
    if (status == 0 && twenty_us_units(si->cameraType))
        *value *= 20.0;
    return status;
}

void fg_get_shutter_limits(const sysInfo *si, double *low, double *high)
{
    *low = 100.0;
    *high = 100.0;
    // A null record or a fixed shutter keeps the range 100 to 100, which forces a clamped value to
    // 100.
    if (si == nullptr || sb_inst_led_fixed_shutter(si))
        return;
    double period = frame_period_us(si);
    double rate = si->cameraRate;
    if (si->cameraType == CAMERA_BASLER) {
        *low = 3.0;
        // The three rate windows do not overlap. A rate outside them puts low back to 100, so the
        // range collapses to 100 to 100.
        if (near(rate, 30.0))
            *high = 33330.0;
        else if (near(rate, 60.0))
            *high = 16663.0;
        else if (near(rate, 43.0))
            *high = 23000.0;
        else
            *low = 100.0;
    } else if (native_percent(si->cameraType)) {
        *low = 1.0;
        *high = 100.0;
    } else if (twenty_us_units(si->cameraType)) {
        *low = si->cameraType == CAMERA_BASLER_SCA640 ? 100.0 : 20.0;
        *high = 81900.0;
        // The exposure has to end before the frame does. At 30 frames per second the period is
        // 33333 and the cap 32750; at 10 it is 98250, so 81900 stays.
        if (period > 0.0 && *high > 0.9825 * period)
            *high = 0.9825 * period;
    }
}

// Percent becomes the unit of fg_get_shutter_limits before clamping: 50 percent at 30 frames per
// second is about 16667 microseconds. An unknown rate gives 0, which the clamp raises to the low
// limit.
int32_t fg_set_shutter_pct(sysInfo *si, double value)
{
    double us;
    if (period_percent(si->cameraType))
        us = value * frame_period_us(si) / 100.0;
    else if (native_percent(si->cameraType))
        us = value;
    else
        return ERR_INVALID_PARAM;
    double low, high;
    fg_get_shutter_limits(si, &low, &high);
    if (us < low)
        us = low;
    if (us > high)
        us = high;
    return fg_set_shutter(si, us);
}

int32_t fg_get_shutter_pct(sysInfo *si, double *value)
{
    if (!period_percent(si->cameraType) && !native_percent(si->cameraType))
        return ERR_INVALID_PARAM;
    int32_t status = fg_get_shutter(si, value);
    if (status != 0)
        return status;
    if (period_percent(si->cameraType)) {
        // fg_get_shutter has already turned counts into microseconds, so one formula serves both
        // kinds of period camera. An unknown rate reports 0 instead of dividing by it.
        double period = frame_period_us(si);
        *value = period > 0.0 ? 100.0 * *value / period : 0.0;
    }
    return 0;
}
