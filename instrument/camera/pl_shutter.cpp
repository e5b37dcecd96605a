// Camera gain and shutter through the acquisition manager, and the TRU camera's shutter code.
#include <cmath>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_family.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/pl_layer.h"

namespace {

constexpr double TRU_UNIT_S = 1.043e-5;   // one shutter unit, seconds

}  // namespace

int32_t pl_tru_shutter_code(double seconds)
{
    // The exposure is (32 + m) x 2^e units: e the power of two, m the mantissa step.
    double e = (std::log10(seconds) - std::log10(32.0 * TRU_UNIT_S)) / std::log10(2.0);
    if (!(e >= 1.0))
        e = 0.0;
    if (e > 64.0)
        e = 64.0;
    double power = std::floor(e);
    double m = seconds / (std::ldexp(1.0, static_cast<int>(power)) * TRU_UNIT_S) - 32.0;
    // Below about 0.33 ms the mantissa would go negative, and its low byte would then ask for a long
    // exposure: the shortest exposure the code can give is taken instead.
    if (!(m >= 0.0))
        m = 0.0;
    if (m > 1e6)
        m = 1e6;
    return static_cast<int32_t>(power) * 32 + static_cast<int32_t>(std::trunc(m + 0.5));
}

int32_t pl_tru_set_exposure(sysInfo *si, double seconds)
{
    int32_t code = pl_tru_shutter_code(seconds);
    int32_t status = qb_shutterOutput(si, static_cast<uint8_t>(code & 0xFF));
    if (status == 0)
        status = qb_shutterState(si, 1);
    return status;
}

int32_t pl_set_gain(sysInfo *si, int32_t gain)
{
    const acq_api_t *api = acq_api();
    if (!si->instrumentOn || api == nullptr)
        return 0;
    double value = gain;
    if (api->AcqDeviceSet("CHAB_GAIN", &value) == 0) {
        u_log_stamped("%s: error setting camera gain value = %g\n", "pl_set_gain", value);
        return acq_lib_status();
    }
    return 0;
}

int32_t pl_set_shutter(sysInfo *si, double value)
{
    const acq_api_t *api = acq_api();
    if (!si->instrumentOn || !si->primaryactive || api == nullptr)
        return 0;
    if (api->AcqDeviceSet("MAN SHUTTER", &value) == 0) {
        u_log_stamped("%s: error setting shutter value = %g\n", "pl_set_shutter", value);
        return acq_lib_status();
    }
    return 0;
}

int32_t pl_get_shutter(sysInfo *si, double *value)
{
    *value = 0.0;
    const acq_api_t *api = acq_api();
    if (!si->instrumentOn || api == nullptr)
        return 0;
    double read = 0.0;
    if (api->AcqInputModeQuery("MAN SHUTTER", &read) == 0) {
        u_log_stamped("%s: error getting shutter value\n", "pl_get_shutter");
        return acq_lib_status();
    }
    *value = read;
    return 0;
}
