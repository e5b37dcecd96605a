// Stand-ins for the board operations whose modules have not landed: each status operation reports
// that it is missing; the three answers that follow from the system record alone give them. All weak,
// so the real operations take their place.
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/not_implemented.h"
#include "hw/can_ramps.h"
#include "hw/dunlin_api.h"
#include "hw/qb_board.h"

#define WEAK __attribute__((weak))

// ---- Dunlin board ----
WEAK int32_t dunlin_ramp_load(sysInfo *, int32_t, int32_t, int32_t, int32_t, const uint16_t *)
{
    return u_not_implemented("dunlin_ramp_load");
}
WEAK int32_t dunlin_ramp_start(sysInfo *, int32_t) { return u_not_implemented("dunlin_ramp_start"); }
WEAK int32_t dunlin_ramp_idle(uint8_t *) { return u_not_implemented("dunlin_ramp_idle"); }

// ---- serial instrument boards ----
WEAK bool qb_board_is_serial(sysInfo *si)
{
    return si != nullptr && (si->instrBdType == IB_VOVE || si->instrBdType == IB_HVT || si->instrBdType == IB_TRU ||
                             si->instrBdType == IB_TFX);
}
WEAK int32_t qb_ramp_load(sysInfo *, uint8_t, const rr_ramp_hdr_t *) { return u_not_implemented("qb_ramp_load"); }
WEAK int32_t qb_ramp_data(sysInfo *, int32_t, const uint16_t *, uint8_t *) { return u_not_implemented("qb_ramp_data"); }
WEAK int32_t qb_ramp_complete(sysInfo *) { return u_not_implemented("qb_ramp_complete"); }
WEAK int32_t qb_ramp_start(sysInfo *, uint8_t) { return u_not_implemented("qb_ramp_start"); }
WEAK int32_t qb_ramp_delete(sysInfo *, uint8_t) { return u_not_implemented("qb_ramp_delete"); }
WEAK int32_t qb_ramp_idle(sysInfo *, uint8_t *) { return u_not_implemented("qb_ramp_idle"); }
WEAK int32_t qb_ramp_request(sysInfo *, uint8_t *) { return u_not_implemented("qb_ramp_request"); }
WEAK int32_t qb_ramp_update_rate(sysInfo *, uint8_t, int32_t) { return u_not_implemented("qb_ramp_update_rate"); }
WEAK int32_t qb_write_pzts(sysInfo *, uint16_t, uint16_t, uint16_t) { return u_not_implemented("qb_write_pzts"); }
WEAK int32_t qb_triple_ramp(sysInfo *, uint16_t, uint16_t, uint16_t) { return u_not_implemented("qb_triple_ramp"); }
WEAK int32_t qb_write_io(sysInfo *, uint16_t, uint8_t) { return u_not_implemented("qb_write_io"); }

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
