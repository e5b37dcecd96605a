// The dual motor driver's objects (nodes 64, 66, 68, 70): motor 1 control, mode and velocity, motor 2
// control, status, light level, current and position, the keypress byte.
#include <cmath>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_hooks.h"
#include "hw/can/can_node_io.h"
#include "hw/can/can_sdo.h"

namespace {

// Reads and writes the motor driver's objects over SDO on whichever node the caller names. The
// public accessors first require can_board, then go through two helpers that fix the error code to
// ERR_CAN_SDO_DMD_ERROR; can_on_role later recognises that code and replaces it with the node's
// own. Values wider than a byte pass through a little-endian buffer, while single bytes go
// directly from or to the caller's variable.
int32_t dmd_read(uint8_t node, uint16_t index, uint8_t sub, void *b, uint32_t size, const char *caller)
{
    return can_sdo_read2(node, index, sub, b, size, 1, ERR_CAN_SDO_DMD_ERROR, caller);
}

int32_t dmd_write(uint8_t node, uint16_t index, uint8_t sub, const void *b, uint32_t size, const char *caller)
{
    // The 1 is the restart argument, which can_write_dmd_motor2_llcLevel chooses for itself and
    // therefore bypasses this helper.
    return can_sdo_write2(node, index, sub, b, size, 1, ERR_CAN_SDO_DMD_ERROR, caller);
}

}  // namespace

int32_t can_read_dmd_motor1_control(sysInfo *si, uint8_t node, uint8_t *control)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    return dmd_read(node, 0x2000, 0, control, 1, "can_read_dmd_motor1_control");
}

int32_t can_write_dmd_motor1_control(sysInfo *si, uint8_t node, uint8_t control)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    return dmd_write(node, 0x2000, 0, &control, 1, "can_write_dmd_motor1_control");
}

int32_t can_write_dmd_motor1_mode(sysInfo *si, uint8_t node, uint8_t mode)
{
    static const char kName[] = "can_write_dmd_motor1_mode";
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    // Modes 0 to 4 are accepted; a larger one is reported and refused before anything goes over
    // the bus.
    if (mode > 4) {
        u_print_hook("%s: invalid mode=%d\n", kName, mode);
        return ERR_INVALID_PARAM;
    }
    return dmd_write(node, 0x2002, 0, &mode, 1, kName);
}

int32_t can_write_dmd_motor1_targetVel(sysInfo *si, uint8_t node, float velocity)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well. The limits 10 and 10000 themselves are accepted.
    if (!can_board(si) || !(velocity >= 10.0f && velocity <= 10000.0f))
        return ERR_INVALID_PARAM;
    uint8_t b[4];
    can_put_float(b, velocity);
    return dmd_write(node, 0x2004, 0, b, 4, "can_write_dmd_motor1_targetVel");
}

int32_t can_write_dmd_motor2_control(sysInfo *si, uint8_t node, uint8_t control)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    return dmd_write(node, 0x2020, 0, &control, 1, "can_write_dmd_motor2_control");
}

int32_t can_read_dmd_motor2_status(sysInfo *si, uint8_t node, uint8_t *status)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    return dmd_read(node, 0x2021, 0, status, 1, "can_read_dmd_motor2_status");
}

int32_t can_read_dmd_motor2_llcLevel(sysInfo *si, uint8_t node, uint16_t *level, uint8_t inverted)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    uint8_t b[2] = {};
    int32_t status = dmd_read(node, 0x2028, 0, b, 2, "can_read_dmd_motor2_llcLevel");
    // The level is stored only after a successful read, so on failure the caller's variable keeps
    // its value. Inverted takes the 16-bit complement: 0x1234 on the bus becomes 0xEDCB. The cast
    // drops the upper bits that ~ sets after promotion to int.
    if (status == NO_ERROR)
        *level = inverted ? uint16_t(~can_get16(b)) : can_get16(b);
    return status;
}

int32_t can_write_dmd_motor2_llcLevel(sysInfo *si, uint8_t node, uint16_t level, uint8_t inverted)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    uint8_t b[2];
    // The same complement as in the read, so a level written and read back with the same inverted
    // flag comes out unchanged.
    can_put16(b, inverted ? uint16_t(~level) : level);
    // The light-level control's own changes must not keep the instrument awake.
    const uint8_t restart = can_agc_is_running() ? 0 : 1;
    return can_sdo_write2(node, 0x2028, 0, b, 2, restart, ERR_CAN_SDO_DMD_ERROR, "can_write_dmd_motor2_llcLevel");
}

int32_t can_write_dmd_motor2_current(sysInfo *si, uint8_t node, int16_t current)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    uint8_t b[2];
    // The cast keeps the two's complement bits, so a negative current survives: -2 becomes 0xFFFE
    // and is sent as FE FF.
    can_put16(b, uint16_t(current));
    return dmd_write(node, 0x2034, 0, b, 2, "can_write_dmd_motor2_current");
}

int32_t can_read_dmd_motor2_maxCurrent(sysInfo *si, uint8_t node, uint16_t *limit)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    uint8_t b[2] = {};
    int32_t status = dmd_read(node, 0x2036, 0, b, 2, "can_read_dmd_motor2_maxCurrent");
    // As with the light level, the limit is left alone when the read fails.
    if (status == NO_ERROR)
        *limit = can_get16(b);
    return status;
}

int32_t can_read_dmd_motor2_position(sysInfo *si, uint8_t node, uint8_t *position)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    return dmd_read(node, 0x2047, 0, position, 1, "can_read_dmd_motor2_position");
}

int32_t can_read_dmd_keypress_mode(sysInfo *si, uint8_t node, uint8_t *mode)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    // The keypress byte is sub-index 8 of object 0x2044; the write below must use the same pair.
    return dmd_read(node, 0x2044, 8, mode, 1, "can_read_dmd_keypress_mode");
}

int32_t can_write_dmd_keypress_mode(sysInfo *si, uint8_t node, uint8_t mode)
{
    if (!can_board(si))
        return ERR_INVALID_PARAM;
    return dmd_write(node, 0x2044, 8, &mode, 1, "can_write_dmd_keypress_mode");
}

// Changes only the caller's copy and leaves the other bits as they are: 6 becomes 7 with on set.
// To change the node, read the mode byte, apply this and write the byte back.
void can_set_keypress_mode_bit0(uint8_t *mode, uint8_t on)
{
    *mode = on ? uint8_t(*mode | 1) : uint8_t(*mode & ~1);
}

// The same for the bit of value 2: 5 becomes 7 when on, and 7 becomes 5 when off.
void can_set_keypress_mode_bit1(uint8_t *mode, uint8_t on)
{
    *mode = on ? uint8_t(*mode | 2) : uint8_t(*mode & ~2);
}
