// The acquisition manager's process-wide state and the status of a refused library call.
#include "instrument/camera/acq_mgr.h"

#include "core/err.h"

acq_state_t &acq_state()
{
    static acq_state_t state = {nullptr, {}, -1, nullptr, 0, -1};
    return state;
}

const acq_api_t *acq_api()
{
    acq_state_t &s = acq_state();
    return s.lib != nullptr ? &s.api : nullptr;
}

int32_t acq_lib_status()
{
    int32_t status = acq_last_error();
    return status != 0 ? status : ERR_INVALID_PARAM;
}
