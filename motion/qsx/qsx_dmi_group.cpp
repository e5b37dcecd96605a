// The motion wrapper's interferometer entry points as the position instruments read them: whole
// counts over the wrapper's floating-point ones. Alone in its file so a test can put its own group
// in its place.
#include <cmath>
#include <vector>

#include "motion/posinstr/pi_can.h"
#include "motion/qsx/qsx_entries.h"

namespace {

// A number the wrapper never gives (ERR_MC_MISC once mapped), for a count that a whole 32-bit
// count cannot hold.
constexpr int32_t kCountOutOfRange = -1;

bool to_count(double value, int32_t *count)
{
    double r = std::nearbyint(value);
    if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0)
        return false;
    *count = int32_t(r);
    return true;
}

int32_t dmi_reset(int64_t h)
{
    return mc_qsx.DmiReset_BHW(h);
}

int32_t set_preset(int64_t h, uint16_t channel, int32_t count)
{
    return mc_qsx.SetDmiPreset_BHW(h, channel, double(count));
}

int32_t get_status(int64_t h, uint32_t *status)
{
    return mc_qsx.GetDmiStatus_BHW(h, status);
}

int32_t get_position(int64_t h, uint16_t channel, int32_t *count)
{
    double value = 0.0;
    if (int32_t number = mc_qsx.GetDmiPosition_BHW(h, channel, &value))
        return number;
    return to_count(value, count) ? 0 : kCountOutOfRange;
}

int32_t get_capture_size(int64_t h, int32_t *size)
{
    uint32_t n = 0;
    if (int32_t number = mc_qsx.GetDmiCaptureBufferSize_BHW(h, &n))
        return number;
    *size = n > 2147483647u ? 2147483647 : int32_t(n);
    return 0;
}

int32_t get_capture(int64_t h, int32_t *counts, int32_t size, int32_t *count)
{
    if (size < 0)
        return kCountOutOfRange;
    std::vector<double> values(size_t(size) + 1);   // never empty, so data() is a real buffer
    uint32_t got = 0;
    if (int32_t number = mc_qsx.GetDmiCaptureBuffer_BHW(h, values.data(), uint32_t(size), &got))
        return number;
    // A count beyond the buffer is passed on for the caller to refuse; only what fits is converted.
    *count = got > 2147483647u ? 2147483647 : int32_t(got);
    for (uint32_t i = 0; i < got && i < uint32_t(size); ++i)
        if (!to_count(values[i], &counts[i]))
            return kCountOutOfRange;
    return 0;
}

const mc_qsx_dmi_t kGroup = {dmi_reset, set_preset, get_status, get_position, get_capture_size, get_capture};

}  // namespace

const mc_qsx_dmi_t *mc_qsx_dmi_group()
{
    return mc_qsx_dmi_bound() ? &kGroup : nullptr;
}
