// Resetting the CAN bridge through its library.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_node_io.h"

// Has the bridge library reset the bridge and folds every code but CAN_OK into ERR_HW_FAIL, the
// library's own code surviving only in the printed line.
int32_t can_reset_bridge(sysInfo *si)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    const int32_t code = CAN_ResetBridge();
    if (code != CAN_OK) {
        u_print_hook("CAN_ResetBridge canErr %d\n", code);
        return ERR_HW_FAIL;
    }
    return NO_ERROR;
}
