// Starting a ramp on a CAN instrument: select its table, check it, and start it on the ramp node
// or the PZT node.
#include "config/ramp_records.h"
#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_hooks.h"
#include "hw/can/can_ramps.h"

// Starts one entry of si->rampInfo on the instrument's ramp node or, without one, its PZT node.
// The table is selected first, then checked for validity and the node for being idle, and only
// then does the start go out. The first refusal ends the call with its status, leaving the table
// selected.
int32_t can_start_ramp(sysInfo *si, int32_t index)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    if (index < 0 || index >= si->nRamps)
        return ERR_INVALID_RAMP_INDEX;
    rampInfo *entry = &si->rampInfo[index];
    const int32_t table = entry->slot;
    const bool ramp_node = sb_inst_has_can_ramp_node(si) != 0;
    if (!ramp_node && !sb_inst_has_can_pzt_node(si))
        return ERR_INTERNAL_WX;
    int32_t status = ramp_node ? can_write_ramp_select(si, table) : can_write_pztramp_select(si, table);
    if (status != NO_ERROR)
        return status;
    // Asked only until a start has succeeded, since that sets lastUsed. A refused check leaves
    // lastUsed at 0, so the next attempt checks again.
    if (entry->lastUsed == 0 && sb_inst_has_pi_scanner(si) && can_bridge_fw_ge_7_3(si) &&
        can_check_pi_ramp_hook != nullptr) {
        status = can_check_pi_ramp_hook(si, entry);
        if (status != NO_ERROR) {
            can_bridge_set_pi_config_flag(si);
            return status;
        }
    }
    uint8_t valid = 0;
    status = ramp_node ? can_read_ramp_valid(si, table, &valid) : can_read_pztramp_valid(si, table, &valid);
    if (status != NO_ERROR)
        return status;
    // A table the node calls invalid gives the same code as an index out of range.
    if (valid == 0)
        return ERR_INVALID_RAMP_INDEX;
    uint8_t busy = 0;
    status = ramp_node ? can_read_ramp_status(si, &busy) : can_read_pztramp_status(si, &busy);
    if (status != NO_ERROR)
        return status;
    if (busy != 0) {
        u_print_hook("can_start_ramp/pztramp: cannot start ramp, status = %d\n", busy);
        return ERR_RAMP_BUSY;
    }
    status = ramp_node ? can_ramp_start(si) : can_pztramp_start(si);
    // Stamped only after an accepted start, so a failed one does not count as use.
    if (status == NO_ERROR)
        entry->lastUsed = int64_t(u_time_sec());
    return status;
}
