// What the camera set-up tells the board: the camera's resolution selector, and on TRU boards the
// shutter gate and the shutter code.
#include "hw/serial_board/qb_eeprom.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/qb_pick.h"

namespace {

int32_t tru_byte(sysInfo *si, uint8_t tru_code, uint8_t byte)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, {-1, -1, tru_code, -1}, QB_NOTHING, &code))
        return qb_unsent(pick);
    return qb_ack_byte(si, code, byte);
}

}  // namespace

int32_t qb_write_cameraRes(sysInfo *si, uint16_t resolution)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    if (si->cameraType == CAMERA_CUSTOM)
        return ERR_INVALID_PARAM;
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_CAMERA_RES_CMD, QB2_CAMERA_RES_CMD, -1, -1}, ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_ack_byte(si, code, uint8_t(resolution & 0xFF));
}

int32_t qb_shutterState(sysInfo *si, uint8_t on)
{
    return tru_byte(si, TRU_SHUTTER_STATE_CMD, on);
}

int32_t qb_shutterOutput(sysInfo *si, uint8_t code)
{
    return tru_byte(si, TRU_SHUTTER_OUTPUT_CMD, code);
}
