// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/can_agc.h"
#include "instrument/inst_power.h"
#include "instrument/ramp_slots.h"
#include "instrument/rr_wait.h"

__attribute__((weak)) int32_t sb_inst_off(sysInfo *) { return u_not_implemented("sb_inst_off"); }

__attribute__((weak)) int32_t rr_ramp_delete(sysInfo *, int32_t) { return u_not_implemented("rr_ramp_delete"); }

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

__attribute__((weak)) int32_t rr_wait_ramp_done(sysInfo *, int32_t)
{
    return u_not_implemented("rr_wait_ramp_done");
}
