// The custom camera's settings sent to the board, from the calibration's "Camera Config" bytes.
#include "hw/serial_board/qb_eeprom.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

// The record's cameraConfig bytes in the order "Camera Config" lists them on each board.
constexpr int kVoveOrder[] = {2, 3, 4, 5, 6, 8, 7, 9};
constexpr int kHvtOrder[] = {0, 1};

}  // namespace

int32_t qb_write_customCamera(sysInfo *si)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    if (si->cameraType != CAMERA_CUSTOM)
        return ERR_INVALID_PARAM;
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_CUSTOM_CAMERA_CMD, QB2_CUSTOM_CAMERA_CMD, -1, TFX_CUSTOM_CAMERA_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code};
    const bool hvt = si->instrBdType == IB_HVT;
    const int *order = hvt ? kHvtOrder : kVoveOrder;
    const int count = hvt ? int(sizeof kHvtOrder / sizeof kHvtOrder[0]) : int(sizeof kVoveOrder / sizeof kVoveOrder[0]);
    for (int i = 0; i < count; ++i)
        frame[2 + i] = si->cameraConfig[order[i]];
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}
