// The QPR250's light level through the frame grabber's manual shutter (reached by hooks).
#include "hw/light/llc_qpr.h"

#include <cmath>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/light/shutter_hooks.h"

namespace {

constexpr int32_t kLowest = 2;  // lowest light level, and lowest shutter value

}  // namespace

int32_t qpr_llc_max(const sysInfo *si)
{
    return si->cameraType == CAMERA_DGFLY1024 ? 800 : 532;
}

int32_t qpr_write_llc(sysInfo *si, int32_t level)
{
    if (si->systemType != SYSTEM_OBU)
        return ERR_WRONG_SYSTEM_TYPE;
    int32_t max = qpr_llc_max(si);
    if (level < kLowest || level > max)
        return ERR_PARAM_OUT_OF_RANGE;
    int32_t shutter = max - level;
    if (shutter < kLowest)
        shutter = kLowest;
    return hw_shutter_hooks.set_shutter(si, double(shutter)) == NO_ERROR ? NO_ERROR : ERR_HW_FAIL;
}

int32_t qpr_read_llc(sysInfo *si, int32_t *level)
{
    if (si->systemType != SYSTEM_OBU)
        return ERR_WRONG_SYSTEM_TYPE;
    double shutter = 0.0;
    if (hw_shutter_hooks.get_shutter(si, &shutter) != NO_ERROR)
        return ERR_HW_FAIL;
    // A shutter value no level can come from is a failed read, not a level.
    if (!std::isfinite(shutter) || std::fabs(shutter) > 1.0e6)
        return ERR_HW_FAIL;
    *level = qpr_llc_max(si) - static_cast<int32_t>(std::lround(shutter));
    return NO_ERROR;
}
