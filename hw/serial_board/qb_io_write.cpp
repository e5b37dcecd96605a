// The digital I/O write of the board (camera set-up and the ramp stop reach it as well as the console).
#include "hw/serial_board/qb_cmds.h"

#include "core/err.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

int32_t qb_write_io(sysInfo *si, uint16_t address, uint8_t value)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_WRITE_IO_CMD, QB2_WRITE_IO_CMD, TRU_WRITE_IO_CMD, TFX_WRITE_IO_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    if (address < QB_IO_FIRST || address > QB_IO_LAST)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code};
    qb_put_u16(frame + 2, address);
    frame[4] = value;
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}
