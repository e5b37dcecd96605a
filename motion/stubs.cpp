// Stand-ins for the parts of the motion layer that have not landed yet: the CAN closed-loop
// operations. Each is weak, so the real one replaces it at
// link time; delete one when it lands.
#include "core/not_implemented.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_record.h"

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
