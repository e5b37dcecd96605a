// The bridge's own node (127): status, configuration, trigger, sync generator, digital outputs,
// and alignment diode.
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

// Reads and writes the objects of the bridge's node, the bus accessors refusing with
// ERR_WRONG_INSTR_BOARD before a transfer when there is no CAN board. The firmware version decides
// how wide the trigger value is and which way the diode is switched. The older diode path and the
// PI flag are read-modify-write sequences built on the plain accessors.
int32_t can_read_bridge_status(sysInfo *si, uint8_t *status)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    return can_ramp_node_read(0x2010, 1, status, 1, ERR_CAN_SDO_BRIDGE_ERROR, "can_read_bridge_status");
}

int32_t can_bridge_read_config(sysInfo *si, uint16_t *config)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t b[2] = {};
    int32_t status = can_ramp_node_read(0x2010, 2, b, 2, ERR_CAN_SDO_RAMP_ERROR, "can_bridge_read_config");
    // Decoded only after a good transfer, so a failure leaves *config untouched.
    if (status == NO_ERROR)
        *config = can_get16(b);
    return status;
}

int32_t can_bridge_write_config(sysInfo *si, uint16_t config)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t b[2];
    can_put16(b, config);
    return can_ramp_node_write(0x2010, 2, b, 2, ERR_CAN_SDO_RAMP_ERROR, "can_bridge_write_config");
}

int32_t can_write_fg_trigger(sysInfo *si, uint16_t value)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t b[2];
    can_put16(b, value);
    // Older bridge firmware takes the low byte only.
    return can_ramp_node_write(0x2010, 5, b, can_bridge_fw_ge_1_12(si) ? 2 : 1, ERR_CAN_SDO_RAMP_ERROR, "can_write_fg_trigger");
}

int32_t can_write_syncgen(sysInfo *si, float rate)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too; 0 and
    // 100000 pass.
    if (!(rate >= 0.0f && rate <= 100000.0f))
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[4];
    can_put_float(b, rate);
    return can_ramp_node_write(0x2030, 0, b, 4, ERR_CAN_SDO_RAMP_ERROR, "can_write_syncgen");
}

int32_t can_bridge_read_digitalout(sysInfo *si, uint8_t *value)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    return can_ramp_node_read(0x6200, 1, value, 1, ERR_CAN_SDO_BRIDGE_ERROR, "can_bridge_read_digitalout");
}

int32_t can_set_align_illumination_diode(sysInfo *si, uint8_t on)
{
    static const char kName[] = "can_set_align_illumination_diode";
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    // Without a known firmware version no path can be chosen, so nothing is sent and NO_ERROR is
    // returned.
    if (si->canInfo == nullptr || si->canInfo->fwMajor == 0)
        return NO_ERROR;
    // On this path the diode has its own object and 1 means on, the opposite of the shared outputs
    // below. The value is written only if the enable write succeeded.
    if (can_bridge_fw_at_least(si, 10, 9)) {
        const uint8_t enable = 1, value = on ? 1 : 0;
        int32_t status = can_ramp_node_write(0x6240, 1, &enable, 1, ERR_CAN_SDO_BRIDGE_ERROR, kName);
        return status != NO_ERROR ? status : can_ramp_node_write(0x6220, 1, &value, 1, ERR_CAN_SDO_BRIDGE_ERROR, kName);
    }
    // The diode shares this byte with other outputs, so it is read first and they go back
    // unchanged: 0x05 becomes 0x04 for on.
    uint8_t outputs = 0;
    int32_t status = can_bridge_read_digitalout(si, &outputs);
    if (status != NO_ERROR)
        return status;
    // Bit 0 low switches the diode on.
    outputs = on ? uint8_t(outputs & ~1u) : uint8_t(outputs | 1u);
    return can_bridge_write_digitalout(si, outputs);
}

int32_t can_bridge_set_pi_config_flag(sysInfo *si)
{
    // Where the flag doesn't apply this is a successful no-op, so callers need no check of their
    // own.
    if (!can_board(si) || !can_bridge_fw_ge_1_12(si) || !sb_inst_has_pi_scanner(si))
        return NO_ERROR;
    uint16_t config = 0;
    int32_t status = can_bridge_read_config(si, &config);
    if (status != NO_ERROR)
        return status;
    // The OR sets bit 13 and keeps the rest: 0x0003 becomes 0x2003.
    return can_bridge_write_config(si, uint16_t(config | 0x2000));
}

int32_t can_pi_ramp_max_select(sysInfo *si)
{
    // A missing record and a type other than 1 or 2 both give 0.
    if (si == nullptr || si->pifocInfo == nullptr)
        return 0;
    return si->pifocInfo->pifocType == 1 ? 15 : si->pifocInfo->pifocType == 2 ? 100 : 0;
}
