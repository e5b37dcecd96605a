// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/power/inst_families.h"
#include "instrument/wave_monitor/wm_grab.h"
#include "instrument/wave_monitor/wm_ramps.h"

#define WEAK __attribute__((weak))

// The CAN gain control answers "not applicable": no thread runs, so there is nothing to stop or
// suspend.
WEAK bool can_agc_applicable(const sysInfo *)
{
    return false;
}

WEAK int32_t can_agc_stop(sysInfo *)
{
    return 0;
}

WEAK int32_t can_agc_suspend(sysInfo *, uint8_t)
{
    return 0;
}

WEAK uint32_t can_agc_get_mode()
{
    return 0;
}

WEAK int32_t can_agc_start(sysInfo *, uint32_t) { return u_not_implemented("can_agc_start"); }

// The wave-monitor sweep.
WEAK int32_t wm_fill_ramp_record(sysInfo *, wm_ramp_t *, uint32_t) { return u_not_implemented("wm_fill_ramp_record"); }
WEAK int32_t wm_verify_ramp_in_limits(sysInfo *, const wm_ramp_t *)
{
    return u_not_implemented("wm_verify_ramp_in_limits");
}
WEAK int32_t wm_set_ramp_range(si_handle_t, int32_t, int32_t, int32_t *, int32_t *)
{
    return u_not_implemented("wm_set_ramp_range");
}

// The wave-monitor grab.
WEAK int32_t ac_wm_grab_frames(ac_grab_ctx_t *, int32_t, uint8_t) { return u_not_implemented("ac_wm_grab_frames"); }


// The power routines of the board families still to come.
WEAK int32_t xr_inst_on(sysInfo *) { return u_not_implemented("xr_inst_on"); }
WEAK int32_t hvt_inst_on(sysInfo *) { return u_not_implemented("hvt_inst_on"); }
WEAK int32_t lmw_inst_on(sysInfo *) { return u_not_implemented("lmw_inst_on"); }
WEAK int32_t tru_inst_on(sysInfo *) { return u_not_implemented("tru_inst_on"); }
WEAK int32_t vove_inst_off(sysInfo *) { return u_not_implemented("vove_inst_off"); }
WEAK int32_t hvt_inst_off(sysInfo *) { return u_not_implemented("hvt_inst_off"); }
WEAK int32_t lmw_inst_off(sysInfo *) { return u_not_implemented("lmw_inst_off"); }
WEAK int32_t tru_inst_off(sysInfo *) { return u_not_implemented("tru_inst_off"); }
WEAK int32_t vove_power_check(sysInfo *, uint8_t) { return u_not_implemented("vove_power_check"); }
WEAK int32_t hvt_inst_check_power(sysInfo *, uint8_t, uint8_t, uint8_t)
{
    return u_not_implemented("hvt_inst_check_power");
}
WEAK int32_t lmw_inst_check_power(sysInfo *, uint8_t, uint8_t) { return u_not_implemented("lmw_inst_check_power"); }
WEAK int32_t tru_inst_check_power(sysInfo *) { return u_not_implemented("tru_inst_check_power"); }
WEAK int32_t sb_board_open(sysInfo *) { return u_not_implemented("sb_board_open"); }
WEAK int32_t sb_supply_test(sysInfo *) { return u_not_implemented("sb_supply_test"); }
WEAK int32_t can_inst_on(sysInfo *) { return u_not_implemented("can_inst_on"); }
WEAK int32_t can_inst_off(sysInfo *) { return u_not_implemented("can_inst_off"); }
WEAK int32_t can_check_bridge_status(sysInfo *, uint8_t) { return u_not_implemented("can_check_bridge_status"); }
