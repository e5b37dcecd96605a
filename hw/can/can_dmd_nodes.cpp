// The ring/spot & diffuser disk node (68) and the zoom & diffuser disk node (70): motor driver
// accessors behind their found flags, with each node's own error code.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_dmd_roles.h"

// Binds the generic motor driver accessors to the ring/spot and zoom nodes. Each wrapper hands
// can_on_role a lambda, which runs only if the role's found flag is 1 and receives the role's node
// number. Otherwise the missing node is logged under the wrapper's name, ERR_CAN_NODE_NOT_AVAIL is
// returned and output parameters stay untouched. The lambdas may capture by reference because
// can_on_role calls them before it returns.
int32_t can_read_rs_dd_control(sysInfo *si, uint8_t *control)
{
    return can_on_role(si, CAN_ROLE_RS, "can_read_rs_dd_control", [&](uint8_t n) { return can_read_dmd_motor1_control(si, n, control); });
}

int32_t can_write_rs_dd_control(sysInfo *si, uint8_t control)
{
    return can_on_role(si, CAN_ROLE_RS, "can_write_rs_dd_control", [&](uint8_t n) { return can_write_dmd_motor1_control(si, n, control); });
}

// A mode above 4 still comes back as ERR_INVALID_PARAM: can_role_error replaces
// ERR_CAN_SDO_DMD_ERROR and passes other codes through.
int32_t can_write_rs_dd_mode(sysInfo *si, uint8_t mode)
{
    return can_on_role(si, CAN_ROLE_RS, "can_write_rs_dd_mode", [&](uint8_t n) { return can_write_dmd_motor1_mode(si, n, mode); });
}

int32_t can_read_rs_status(sysInfo *si, uint8_t *status)
{
    return can_on_role(si, CAN_ROLE_RS, "can_read_rs_status", [&](uint8_t n) { return can_read_dmd_motor2_status(si, n, status); });
}

// On this node motor 2 is the ring/spot drive and motor 1 the diffuser disk, hence the motor 2
// accessors for status, current and position.
int32_t can_write_rs_current(sysInfo *si, int16_t current)
{
    return can_on_role(si, CAN_ROLE_RS, "can_write_rs_current", [&](uint8_t n) { return can_write_dmd_motor2_current(si, n, current); });
}

int32_t can_read_rs_maxCurrent(sysInfo *si, uint16_t *limit)
{
    return can_on_role(si, CAN_ROLE_RS, "can_read_rs_maxCurrent", [&](uint8_t n) { return can_read_dmd_motor2_maxCurrent(si, n, limit); });
}

int32_t can_read_rs_position(sysInfo *si, uint8_t *position)
{
    return can_on_role(si, CAN_ROLE_RS, "can_read_rs_position", [&](uint8_t n) { return can_read_dmd_motor2_position(si, n, position); });
}

int32_t can_read_rs_keypress_mode(sysInfo *si, uint8_t *mode)
{
    return can_on_role(si, CAN_ROLE_RS, "can_read_rs_keypress_mode", [&](uint8_t n) { return can_read_dmd_keypress_mode(si, n, mode); });
}

// Writes the whole byte, so to change one bit start from can_read_rs_keypress_mode and use the bit
// helpers.
int32_t can_write_rs_keypress_mode(sysInfo *si, uint8_t mode)
{
    return can_on_role(si, CAN_ROLE_RS, "can_write_rs_keypress_mode", [&](uint8_t n) { return can_write_dmd_keypress_mode(si, n, mode); });
}

// Same motor 1 object as the ring/spot disk, but a refused transfer becomes ERR_CAN_SDO_ZOOM_ERROR
// here.
int32_t can_read_zoom_dd_control(sysInfo *si, uint8_t *control)
{
    return can_on_role(si, CAN_ROLE_ZOOM, "can_read_zoom_dd_control", [&](uint8_t n) { return can_read_dmd_motor1_control(si, n, control); });
}

int32_t can_write_zoom_dd_control(sysInfo *si, uint8_t control)
{
    return can_on_role(si, CAN_ROLE_ZOOM, "can_write_zoom_dd_control",
                   [&](uint8_t n) { return can_write_dmd_motor1_control(si, n, control); });
}

int32_t can_write_zoom_dd_mode(sysInfo *si, uint8_t mode)
{
    return can_on_role(si, CAN_ROLE_ZOOM, "can_write_zoom_dd_mode", [&](uint8_t n) { return can_write_dmd_motor1_mode(si, n, mode); });
}

int32_t can_write_zoom_dd_targetVel(sysInfo *si, float velocity)
{
    return can_on_role(si, CAN_ROLE_ZOOM, "can_write_zoom_dd_targetVel", [&](uint8_t n) {
        int32_t status = can_write_dmd_motor1_targetVel(si, n, velocity);
        // Only a rate the node accepted is remembered: a velocity of 5 fails the range test and
        // leaves lastZoomDiskRate as it was. si cannot be null here, since the found test has
        // already passed.
        if (status == NO_ERROR)
            si->lastZoomDiskRate = velocity;
        return status;
    });
}

int32_t can_read_zoom_keypress_mode(sysInfo *si, uint8_t *mode)
{
    return can_on_role(si, CAN_ROLE_ZOOM, "can_read_zoom_keypress_mode", [&](uint8_t n) { return can_read_dmd_keypress_mode(si, n, mode); });
}

int32_t can_write_zoom_keypress_mode(sysInfo *si, uint8_t mode)
{
    return can_on_role(si, CAN_ROLE_ZOOM, "can_write_zoom_keypress_mode",
                   [&](uint8_t n) { return can_write_dmd_keypress_mode(si, n, mode); });
}
