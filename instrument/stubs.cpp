// Stand-ins for instrument operations whose modules have not landed: the wave-monitor sweep, live
// video and the PIFOC switch each report that they are missing. Weak, so the real ones take their place.
#include "core/not_implemented.h"
#include "instrument/fg.h"
#include "instrument/wm_ramps.h"
#include "instrument/xr_pifoc.h"

#define WEAK __attribute__((weak))

WEAK int32_t wm_fill_ramp_record(sysInfo *, wm_ramp_t *, uint32_t) { return u_not_implemented("wm_fill_ramp_record"); }
WEAK int32_t wm_verify_ramp_in_limits(sysInfo *, const wm_ramp_t *)
{
    return u_not_implemented("wm_verify_ramp_in_limits");
}
WEAK int32_t wm_set_ramp_range(si_handle_t, int32_t, int32_t, int32_t *, int32_t *)
{
    return u_not_implemented("wm_set_ramp_range");
}
WEAK int32_t fg_grab_live(sysInfo *, uint32_t) { return u_not_implemented("fg_grab_live"); }
WEAK int32_t xr_set_pifoc_scan_type(sysInfo *, int32_t, int32_t) { return u_not_implemented("xr_set_pifoc_scan_type"); }
