// One-time start-up of the instrument library.
#include "console/startup/lib_init.h"

#include "analysis/sumsq_table.h"
#include "analysis/trig_tables.h"
#include "config/sysinfo.h"
#include "core/dev_events.h"
#include "core/units.h"
#include "hw/board_queries.h"
#include "hw/can/can_events.h"
#include "hw/can/can_hooks.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/fg.h"
#include "instrument/camera/pl_layer.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/ramps/rr_transfer.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "motion/mc_status.h"
#include "motion/poll_ready.h"

void lib_init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (sysInfo &si : si_records)
        si_clear(&si);
    hw_install_board_queries();
    pl_install_shutter_hooks();
    fg_install_hooks();
    can_register_poller_probe();
    can_wait_ramp_ready_hook = rr_wait_ramp_ready;   // the CAN nodes reach the ramp registry above them
    can_check_pi_ramp_hook = rr_check_pi_ramp;
    can_agc_running_hook = can_agc_thread_running;   // the ND wheel's level writes ask whether the AGC runs
    mc_register_poller_probe();
    qb_pifoc_log_hooks.log = xr_log_pifoc_diagnostic;   // the board's "###" lines reach the PIFOC log
    ac_z_loop_hook = mc_z_loop_switch;   // acquisition switches the external Z closed loop around its grabs
    dev_init_cntrl(0);   // failures are reported by the controller itself
    init_sumsq_table();
    fft_init_tables();
    u_init_unit_table();
}
