// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/can_agc.h"
#include "instrument/inst_power.h"
#include "instrument/wm_ramps.h"
#include "instrument/xr_pifoc.h"

#define WEAK __attribute__((weak))

__attribute__((weak)) int32_t sb_inst_off(sysInfo *) { return u_not_implemented("sb_inst_off"); }

// The CAN gain control answers "not applicable": no thread runs, so there is nothing to stop or
// suspend.
__attribute__((weak)) bool can_agc_applicable(const sysInfo *)
{
    return false;
}

__attribute__((weak)) int32_t can_agc_stop(sysInfo *)
{
    return 0;
}

__attribute__((weak)) int32_t can_agc_suspend(sysInfo *, uint8_t)
{
    return 0;
}


// The wave-monitor sweep and the PIFOC scan type.
WEAK int32_t wm_fill_ramp_record(sysInfo *, wm_ramp_t *, uint32_t) { return u_not_implemented("wm_fill_ramp_record"); }
WEAK int32_t wm_verify_ramp_in_limits(sysInfo *, const wm_ramp_t *)
{
    return u_not_implemented("wm_verify_ramp_in_limits");
}
WEAK int32_t wm_set_ramp_range(si_handle_t, int32_t, int32_t, int32_t *, int32_t *)
{
    return u_not_implemented("wm_set_ramp_range");
}
WEAK int32_t xr_set_pifoc_scan_type(sysInfo *, int32_t, int32_t) { return u_not_implemented("xr_set_pifoc_scan_type"); }
