// Stand-ins for instrument operations that have not landed yet. Each is weak, so the real one
// replaces it at link time, and reports through u_not_implemented; delete one when it lands.
#include "core/not_implemented.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/power/inst_families.h"
#include "instrument/pifoc/xr_pifoc.h"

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

// The PIFOC scan type.
WEAK int32_t xr_set_pifoc_scan_type(sysInfo *, int32_t, int32_t) { return u_not_implemented("xr_set_pifoc_scan_type"); }

// The PIFOC services of serial-board power-on and power-off. The set-up, offset, leakage and file
// report that they are missing; the time-on bookkeeping has nothing to keep until they land.
WEAK int32_t xr_init_pifoc(sysInfo *) { return u_not_implemented("xr_init_pifoc"); }
WEAK int32_t xr_set_pifoc_offset(sysInfo *, int32_t, uint8_t) { return u_not_implemented("xr_set_pifoc_offset"); }
WEAK void xr_update_pifoc_time_on(sysInfo *, int64_t) {}
WEAK void xr_update_pifoc_mode(sysInfo *) {}
WEAK int32_t xr_update_pifoc_leakage(sysInfo *, uint8_t) { return u_not_implemented("xr_update_pifoc_leakage"); }
WEAK int32_t xr_save_pifoc_info(sysInfo *) { return u_not_implemented("xr_save_pifoc_info"); }
WEAK void xr_print_pifoc_time_on(sysInfo *) {}


// The power routines of the board families still to come.
WEAK int32_t tfx_inst_on(sysInfo *) { return u_not_implemented("tfx_inst_on"); }
WEAK int32_t tfx_inst_off(sysInfo *) { return u_not_implemented("tfx_inst_off"); }
WEAK int32_t tfx_inst_check_power(sysInfo *) { return u_not_implemented("tfx_inst_check_power"); }
WEAK int32_t can_inst_on(sysInfo *) { return u_not_implemented("can_inst_on"); }
WEAK int32_t can_inst_off(sysInfo *) { return u_not_implemented("can_inst_off"); }
WEAK int32_t can_check_bridge_status(sysInfo *, uint8_t) { return u_not_implemented("can_check_bridge_status"); }
