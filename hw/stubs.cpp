// Stand-ins for hardware access that has not landed yet. Each is weak, so the real one replaces it
// at link time; delete one when it lands.
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/not_implemented.h"
#include "hw/board_queries.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_dmi.h"
#include "hw/can/can_events.h"
#include "hw/can/can_ramps.h"
#include "hw/can/can_sdo.h"

#define WEAK __attribute__((weak))

// CAN-node queries of the capability predicates: no node answers yet.
__attribute__((weak)) int32_t can_get_av_mode(sysInfo *, uint8_t *mode)
{
    *mode = 255;
    return u_not_implemented("can_get_av_mode");
}

__attribute__((weak)) int32_t can_get_ring_spot(sysInfo *, uint8_t *mode)
{
    *mode = 255;
    return u_not_implemented("can_get_ring_spot");
}

// The CAN event queues that the device poller's CAN probe runs: nothing is ever pending.
__attribute__((weak)) bool can_process_events(sysInfo *) { return false; }

// CAN commands of the camera set-up.
__attribute__((weak)) int32_t can_write_syncgen(sysInfo *, float)
{
    return u_not_implemented("can_write_syncgen");
}

__attribute__((weak)) int32_t can_bridge_write_digitalout(sysInfo *, uint8_t)
{
    return u_not_implemented("can_bridge_write_digitalout");
}

__attribute__((weak)) int32_t can_write_fg_trigger(sysInfo *, uint16_t)
{
    return u_not_implemented("can_write_fg_trigger");
}

// Does nothing off a CAN bridge; on one the bridge layer is still to come.
__attribute__((weak)) int32_t can_bridge_set_pi_config_flag(sysInfo *si)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return 0;
    return u_not_implemented("can_bridge_set_pi_config_flag");
}

__attribute__((weak)) float can_get_diff_disk_rate(sysInfo *)
{
    u_not_implemented("can_get_diff_disk_rate");
    return 0.0f;
}

__attribute__((weak)) int32_t can_write_zoom_dd_targetVel(sysInfo *, float)
{
    return u_not_implemented("can_write_zoom_dd_targetVel");
}

__attribute__((weak)) int32_t can_set_align_illumination_diode(sysInfo *, uint8_t)
{
    return u_not_implemented("can_set_align_illumination_diode");
}

// CAN calls of the power dispatch.
__attribute__((weak)) int32_t can_reset_bridge(sysInfo *) { return u_not_implemented("can_reset_bridge"); }

// Light level on the CAN nodes.
__attribute__((weak)) int32_t can_write_ndw_llcLevel(sysInfo *, uint16_t, uint8_t)
{
    return u_not_implemented("can_write_ndw_llcLevel");
}

__attribute__((weak)) int32_t can_read_ndw_llcLevel(sysInfo *, uint16_t *, uint8_t)
{
    return u_not_implemented("can_read_ndw_llcLevel");
}

__attribute__((weak)) int32_t can_write_llc(sysInfo *, uint16_t, uint8_t) { return u_not_implemented("can_write_llc"); }

__attribute__((weak)) int32_t can_read_llc(sysInfo *, uint16_t *, uint8_t) { return u_not_implemented("can_read_llc"); }

// ---- CAN ramp, PZT-ramp and PI scanner nodes ----
WEAK int32_t can_write_ramp_data(sysInfo *, int32_t, const uint16_t *) { return u_not_implemented("can_write_ramp_data"); }
WEAK int32_t can_write_ramp_trigger(sysInfo *, int32_t, const rampInfo *)
{
    return u_not_implemented("can_write_ramp_trigger");
}
WEAK int32_t can_write_ramp_rate(sysInfo *, int32_t, float) { return u_not_implemented("can_write_ramp_rate"); }
WEAK int32_t can_write_pztramp_data(sysInfo *, int32_t, const uint16_t *, int32_t)
{
    return u_not_implemented("can_write_pztramp_data");
}
WEAK int32_t can_write_pztramp_trigger(sysInfo *, int32_t, const rampInfo *)
{
    return u_not_implemented("can_write_pztramp_trigger");
}
WEAK int32_t can_write_pztramp_rate(sysInfo *, int32_t, float) { return u_not_implemented("can_write_pztramp_rate"); }
WEAK int32_t can_write_pztramp_gain(sysInfo *, int32_t, int32_t, uint16_t)
{
    return u_not_implemented("can_write_pztramp_gain");
}
WEAK int32_t can_read_ramp_status(sysInfo *, uint8_t *) { return u_not_implemented("can_read_ramp_status"); }
WEAK int32_t can_read_pztramp_status(sysInfo *, uint8_t *) { return u_not_implemented("can_read_pztramp_status"); }
WEAK int32_t can_write_pi_ramp_select(sysInfo *, int32_t) { return u_not_implemented("can_write_pi_ramp_select"); }
WEAK int32_t can_read_pi_ramp_amplitude(sysInfo *, float *) { return u_not_implemented("can_read_pi_ramp_amplitude"); }
WEAK int32_t can_read_pi_ramp_velocity(sysInfo *, float *) { return u_not_implemented("can_read_pi_ramp_velocity"); }
WEAK int32_t can_pi_ramp_max_select(sysInfo *si)
{
    if (si == nullptr || si->pifocInfo == nullptr)
        return 0;
    return si->pifocInfo->pifocType == 1 ? 15 : si->pifocInfo->pifocType == 2 ? 100 : 0;
}
WEAK int32_t can_start_ramp(sysInfo *, int32_t) { return u_not_implemented("can_start_ramp"); }
WEAK bool can_bridge_fw_ge_7_3(sysInfo *si)
{
    return si != nullptr && si->canInfo != nullptr && si->canInfo->fwMajor >= 7 && si->canInfo->fwMinor >= 3;
}
WEAK int32_t can_write_pifoc_offset(sysInfo *, int32_t, uint8_t) { return u_not_implemented("can_write_pifoc_offset"); }

// SDO transfers and the DMI node: no bridge yet.
__attribute__((weak)) int32_t can_sdo_read2(uint8_t, uint16_t, uint8_t, void *, uint32_t, uint8_t, int32_t,
                                            const char *)
{
    return u_not_implemented("can_sdo_read2");
}

__attribute__((weak)) int32_t can_sdo_write2(uint8_t, uint16_t, uint8_t, const void *, uint32_t, uint8_t, int32_t,
                                             const char *)
{
    return u_not_implemented("can_sdo_write2");
}

__attribute__((weak)) int32_t can_dmi_read_all_status(uint32_t *status)
{
    *status = 0;
    return u_not_implemented("can_dmi_read_all_status");
}

__attribute__((weak)) int32_t can_dmi_reset() { return u_not_implemented("can_dmi_reset"); }

__attribute__((weak)) int32_t can_dmi_read_home_required(uint8_t *flag)
{
    *flag = 1;
    return u_not_implemented("can_dmi_read_home_required");
}

__attribute__((weak)) int32_t can_dmi_reset_home_required()
{
    return u_not_implemented("can_dmi_reset_home_required");
}
