// Stand-ins for the parts of the motion layer that have not landed yet: the PMAC board and the
// motion wrapper library (their controllers are chosen by the controller word but cannot be
// opened), the CAN closed-loop operations and the wrapper's interferometer group. Each is weak, so
// the real one replaces it at link time; delete one when it lands.
#include "core/not_implemented.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_backends.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/poll_ready.h"
#include "core/err.h"
#include "motion/posinstr/pi_can.h"

namespace {

int32_t open_pmac(sysInfo *, const char *, uint8_t, uint8_t)
{
    return u_not_implemented("mc_open_comm_pmac");
}

int32_t open_qsx(sysInfo *, const char *, uint8_t, uint8_t)
{
    return u_not_implemented("mc_open_comm_thread_qsx");
}

uint32_t pmac_kind()
{
    return MC_KIND_PMAC;
}

uint32_t qsx_kind()
{
    return MC_KIND_QSX;
}

int32_t eight_axes()
{
    return 8;
}

int32_t six_axes()
{
    return 6;
}

}  // namespace

// The PMAC board's slots: its kind and axis count; its connection cannot be opened yet.
__attribute__((weak)) void mc_install_pmac(mc_dispatch_t *table)
{
    table->get_type = pmac_kind;
    table->get_num_axes = eight_axes;
    table->open_comm = open_pmac;
}

// The motion wrapper library's slots: its kind and axis count; its connection cannot be opened yet.
__attribute__((weak)) void mc_install_qsx(mc_dispatch_t *table)
{
    table->get_type = qsx_kind;
    table->get_num_axes = six_axes;
    table->open_comm = open_qsx;
}

__attribute__((weak)) int32_t mc_load_config_bhw(motionCtrlInfo *)
{
    return u_not_implemented("mc_load_config_bhw");
}

// Whether the motion wrapper library has an event pending: never, until it is bound.
__attribute__((weak)) int32_t mc_poll_bhw_has_event(void *, int64_t)
{
    return 0;
}

// ---- CAN closed-loop axes ----

__attribute__((weak)) int32_t mc_ccl_init(motionCtrlInfo *, uint16_t)
{
    return u_not_implemented("mc_ccl_init");
}

__attribute__((weak)) int32_t mc_ccl_clear_fault(motionCtrlInfo *, uint16_t, uint8_t, uint8_t *ok)
{
    if (ok)
        *ok = 0;
    return u_not_implemented("mc_ccl_clear_fault");
}

__attribute__((weak)) int32_t mc_ccl_get_amplifier_status(motionCtrlInfo *, uint16_t, uint32_t *, uint32_t *)
{
    return u_not_implemented("mc_ccl_get_amplifier_status");
}

__attribute__((weak)) int32_t mc_ccl_axis_node(motionCtrlInfo *, uint16_t, uint8_t *)
{
    return u_not_implemented("mc_ccl_axis_node");
}

__attribute__((weak)) int32_t mc_ccl_get_amplifier_position_window(motionCtrlInfo *, uint16_t, int32_t *)
{
    return u_not_implemented("mc_ccl_get_amplifier_position_window");
}

__attribute__((weak)) int32_t mc_ccl_get_amplifier_position_error(motionCtrlInfo *, uint16_t, int32_t *)
{
    return u_not_implemented("mc_ccl_get_amplifier_position_error");
}

__attribute__((weak)) int32_t mc_ccl_check_settled(motionCtrlInfo *, uint16_t, int64_t *, uint8_t *)
{
    return u_not_implemented("mc_ccl_check_settled");
}

__attribute__((weak)) int32_t mc_ccl_reset_amplifier(motionCtrlInfo *, uint16_t)
{
    return u_not_implemented("mc_ccl_reset_amplifier");
}

__attribute__((weak)) int32_t mc_ccl_get_closed_loop(motionCtrlInfo *, uint16_t, uint8_t *)
{
    return u_not_implemented("mc_ccl_get_closed_loop");
}

__attribute__((weak)) int32_t mc_ccl_set_closed_loop(motionCtrlInfo *, uint16_t, uint8_t)
{
    return u_not_implemented("mc_ccl_set_closed_loop");
}

// The Z amplifier of a system without a motion record (the acquisition's switch).
__attribute__((weak)) int32_t mc_ccl_set_z_closed_loop(sysInfo *, uint8_t)
{
    return u_not_implemented("mc_set_z_external_closed_loop_enabled");
}

__attribute__((weak)) int32_t mc_ccl_set_home_ok(motionCtrlInfo *, uint16_t, uint8_t)
{
    return u_not_implemented("mc_ccl_set_home_ok");
}

__attribute__((weak)) int32_t mc_ccl_get_home_ok(motionCtrlInfo *, uint16_t, uint8_t *)
{
    return u_not_implemented("mc_ccl_get_home_ok");
}

// ---- the motion wrapper's interferometer group, for the position instruments read through it ----

// No group until the wrapper is bound: the instrument says the wrapper is too old.
__attribute__((weak)) const mc_qsx_dmi_t *mc_qsx_dmi_group()
{
    return nullptr;
}

__attribute__((weak)) int32_t mc_update_home_states_qsx(motionCtrlInfo *)
{
    return u_not_implemented("mc_update_home_states_qsx");
}

__attribute__((weak)) int32_t mc_qsx_map_error(int32_t number)
{
    return number == 0 ? 0 : ERR_MC_MISC;
}
