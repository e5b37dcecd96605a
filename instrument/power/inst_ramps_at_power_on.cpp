// What every power-on reads after its board is up: the ramp list and the camera's bad pixels.
#include "config/cb_bad_info.h"
#include "core/err.h"
#include "core/hooks.h"
#include "instrument/power/inst_power.h"
#include "instrument/ramps/rr_registry.h"

int32_t sb_inst_read_ramps(sysInfo *si)
{
    const int32_t status = rr_get_ramp_info(si);
    return status == ERR_NO_RAMP_INFO ? NO_ERROR : status;
}

int32_t sb_inst_read_ramps_and_bad_pixels(sysInfo *si)
{
    if (int32_t status = u_abort_after(sb_inst_read_ramps(si)))
        return status;
    return cb_mgr_load(si);
}
