// The bridge's digital outputs (node 127), written.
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

// Writes the bridge's digital outputs as one whole byte, so a caller changing a single output must
// first read the byte and merge its bit, as can_set_align_illumination_diode does; without a CAN
// board nothing is sent.
int32_t can_bridge_write_digitalout(sysInfo *si, uint8_t value)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    return can_ramp_node_write(0x6200, 1, &value, 1, ERR_CAN_SDO_BRIDGE_ERROR, "can_bridge_write_digitalout");
}
