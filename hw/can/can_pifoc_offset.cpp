// The PIFOC offset on the bridge's ramp node (127).
#include "hw/can/can_bridge.h"

#include <cmath>
#include <cstring>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_hooks.h"
#include "hw/can/can_node_io.h"
#include "hw/can/can_ramps.h"
#include "hw/can/can_sdo.h"

// Writes the PIFOC offset as two bytes to the ramp node, stamps the time of the write and, if
// asked, waits through the hook for the hardware.
int32_t can_write_pifoc_offset(sysInfo *si, int32_t offset, uint8_t wait)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (offset < 0 || offset > 65535)
        return ERR_PARAM_OUT_OF_RANGE;
    // With a PI scanner the call succeeds without a write, time stamp or wait, but an offset out
    // of range has already been refused.
    if (sb_inst_has_pi_scanner(si))
        return NO_ERROR;
    uint8_t b[2];
    can_put16(b, uint16_t(offset));
    int32_t status = can_ramp_node_write(0x2009, 1, b, 2, ERR_CAN_SDO_RAMP_ERROR, "can_write_pifoc_offset");
    if (status != NO_ERROR)
        return status;
    // Stamped in whole seconds, and only after a successful write.
    if (si->pifocInfo != nullptr)
        si->pifocInfo->offsetTime = int64_t(u_time_sec());
    if (wait && can_wait_ramp_ready_hook != nullptr)
        can_wait_ramp_ready_hook(si);   // its result is not the write's
    return NO_ERROR;
}

// ---- PI digital scanner ----
