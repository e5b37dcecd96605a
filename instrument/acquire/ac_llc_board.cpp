// Light level by board family: the hardware side of setting and reading the level.
#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_cmds.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/light/llc_qpr.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/can_agc.h"

int32_t ac_llc_write_board(sysInfo *si, uint16_t level, bool *skip)
{
    *skip = false;
    switch (si->instrBdType) {
    case IB_VOVE:
        // This counts as success; *skip tells ac_llc_set to leave the record unchanged.
        if (si->llcSel != 0) {
            *skip = true;
            return NO_ERROR;
        }
        return qb_write_llc(si, level);
    case IB_HVT:
        // The record still holds the old mode here, because ac_llc_set updates it only after the
        // write. A light in another mode is switched to manual and given its level in one command.
        if (ac_llc_selected(si)->llcMode != LLC_MANUAL)
            return qb_write_llcMode(si, LLC_MANUAL, level);
        return qb_write_llc(si, level);
    case IB_DUNLIN:
        return dunlin_write_llc(si, level);
    case IB_TRU:
    case IB_TFX:
        return qb_write_llc(si, level);
    case IB_CAN:
        if (sb_inst_llc_by_ndw(si)) {
            // Nothing is sent, but *skip stays false, so ac_llc_set still records the level.
            if (!sb_inst_has_focus_ndw(si))
                return NO_ERROR;
            if (can_agc_applicable(si)) {
                // The gain control works on its own thread, so it is stopped before the wheel gets
                // a manual level. If the stop fails, the wheel is not moved.
                if (int32_t status = can_agc_stop(si))
                    return status;
            }
            return can_write_ndw_llcLevel(si, level, 1);
        }
        return can_write_llc(si, level, 1);
    case IB_NOTNEEDED:
        if (si->systemType != SYSTEM_OBU)
            return ERR_WRONG_SYSTEM_TYPE;
        return qpr_write_llc(si, level);
    default:
        return ERR_WRONG_INSTR_BOARD;
    }
}

int32_t ac_llc_read_board(sysInfo *si, uint16_t *level)
{
    *level = 0;
    switch (si->instrBdType) {
    case IB_DUNLIN: {
        uint32_t value = 0;
        int32_t status = dunlin_read_llc(si, &value);
        // Copied only on success, so a failed read leaves the 0 set at the top. The level is the
        // low 16 bits of the board's value.
        if (status == NO_ERROR)
            *level = static_cast<uint16_t>(value & 0xFFFF);
        return status;
    }
    case IB_CAN:
        if (sb_inst_llc_by_ndw(si))
            return sb_inst_has_focus_ndw(si) ? can_read_ndw_llcLevel(si, level, 1) : NO_ERROR;
        return can_read_llc(si, level, 1);
    case IB_NOTNEEDED: {
        if (si->systemType != SYSTEM_OBU)
            return ERR_WRONG_SYSTEM_TYPE;
        int32_t value = 0;
        int32_t status = qpr_read_llc(si, &value);
        if (status == NO_ERROR)
            *level = static_cast<uint16_t>(value);
        return status;
    }
    default:
        // Unlike the write, which rejects board types it does not list, the read passes all the
        // remaining ones to the serial board.
        return qb_read_llc(si, level);
    }
}
