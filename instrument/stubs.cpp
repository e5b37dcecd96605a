// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/frame_grabber.h"
#include "instrument/inst_power.h"
#include "instrument/pl_shutter.h"
#include "instrument/ramp_slots.h"

__attribute__((weak)) int32_t fg_done(sysInfo *) { return u_not_implemented("fg_done"); }

__attribute__((weak)) int32_t sb_inst_off(sysInfo *) { return u_not_implemented("sb_inst_off"); }

__attribute__((weak)) int32_t rr_ramp_delete(sysInfo *, int32_t) { return u_not_implemented("rr_ramp_delete"); }

__attribute__((weak)) int32_t pl_set_shutter(sysInfo *, double) { return u_not_implemented("pl_set_shutter"); }

__attribute__((weak)) int32_t pl_get_shutter(sysInfo *, double *value)
{
    *value = 0.0;
    return u_not_implemented("pl_get_shutter");
}
