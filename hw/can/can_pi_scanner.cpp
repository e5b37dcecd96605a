// The PI digital scanner behind the bridge's ramp node (127): its built-in ramps and DDL tables.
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

// Operates the PI scanner through the ramp node, mostly by subindexes of object 0x2041. Each
// function tests for the CAN board and then for a fitted scanner before it transfers anything, so
// the two refusals have different codes. The usual path is to select a ramp, start it and read its
// status; the generic ramp operations also come here when a scanner is fitted. Loading the DDL
// tables is separate and blocks the caller for about two seconds.
int32_t can_pi_ramp_start(sysInfo *si)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!sb_inst_has_pi_scanner(si))
        return ERR_INVALID_PARAM;
    const uint8_t one = 1;
    return can_ramp_node_write(0x2041, 6, &one, 1, ERR_CAN_SDO_RAMP_ERROR, "can_pi_ramp_start");
}

int32_t can_write_pi_ramp_select(sysInfo *si, int32_t number)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!sb_inst_has_pi_scanner(si))
        return ERR_INVALID_PARAM;
    // Ramp numbers start at 1, unlike the ramp node's tables. A maximum of 0 refuses every number,
    // and the check comes before the narrowing to one byte.
    if (number < 1 || number > can_pi_ramp_max_select(si))
        return ERR_PARAM_OUT_OF_RANGE;
    const uint8_t value = uint8_t(number);
    return can_ramp_node_write(0x2041, 1, &value, 1, ERR_CAN_SDO_RAMP_ERROR, "can_write_pi_ramp_select");
}

int32_t can_read_pi_ramp_status(sysInfo *si, uint8_t *status)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!sb_inst_has_pi_scanner(si))
        return ERR_INVALID_PARAM;
    uint8_t b[2] = {};
    // The firmware test decides where the status word is read: object 0x2040 subindex 0 when it
    // holds, else 0x2041 subindex 11. Both are two bytes.
    const bool newer = can_bridge_fw_ge_6_6(si);
    int32_t err = can_ramp_node_read(newer ? 0x2040 : 0x2041, newer ? 0 : 11, b, 2, ERR_CAN_SDO_RAMP_ERROR,
                          "can_read_pi_ramp_status");
    // A nonzero word becomes 3 and zero stays 0, so 0x0100 gives 3. A failed read leaves the
    // caller's value alone.
    if (err == NO_ERROR)
        *status = can_get16(b) != 0 ? 3 : 0;
    return err;
}

int32_t can_read_pi_ramp_amplitude(sysInfo *si, float *amplitude)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!sb_inst_has_pi_scanner(si))
        return ERR_INVALID_PARAM;
    uint8_t b[4] = {};
    int32_t err = can_ramp_node_read(0x2041, 2, b, 4, ERR_CAN_SDO_RAMP_ERROR, "can_read_pi_ramp_amplitude");
    if (err == NO_ERROR)
        *amplitude = can_get_float(b);
    return err;
}

int32_t can_read_pi_ramp_velocity(sysInfo *si, float *velocity)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!sb_inst_has_pi_scanner(si))
        return ERR_INVALID_PARAM;
    uint8_t b[4] = {};
    int32_t err = can_ramp_node_read(0x2041, 3, b, 4, ERR_CAN_SDO_RAMP_ERROR, "can_read_pi_ramp_velocity");
    if (err == NO_ERROR)
        *velocity = can_get_float(b);
    return err;
}

int32_t can_pi_load_ddl_tables(sysInfo *si, uint16_t *serial)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!sb_inst_has_pi751_scanner(si))
        return ERR_INVALID_PARAM;
    const uint8_t zero = 0;
    int32_t status = can_ramp_node_write(0x2041, 19, &zero, 1, ERR_CAN_SDO_RAMP_ERROR, "can_pi_load_ddl_tables");
    if (status != NO_ERROR)
        return status;
    // Nothing here asks whether the load has finished; this fixed wait stands between the command
    // and the serial number read.
    u_sleep_ms(2000);
    u_yield_hook();
    uint8_t b[2] = {};
    // The serial read has its own scanner test, so ERR_INVALID_PARAM here comes after the load was
    // already commanded.
    status = sb_inst_has_pi_scanner(si)
                 ? can_ramp_node_read(0x2041, 20, b, 2, ERR_CAN_SDO_RAMP_ERROR, "can_read_pi_serial_integer")
                 : ERR_INVALID_PARAM;
    // The caller may pass null. A failed serial read stores 0, while the earlier returns leave the
    // value untouched.
    if (serial != nullptr)
        *serial = status == NO_ERROR ? can_get16(b) : 0;
    return status;
}
