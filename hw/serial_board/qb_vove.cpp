// The commands of VOVE boards (and TFX boards where they have them): motors and their position
// reports, the LCZ drive, the expansion board, the PZT kind and disconnect, the ramp abort and the
// end of a compensated ramp.
#include "hw/serial_board/qb_family.h"

#include "core/err.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/ur_protocol.h"
#include "hw/serial_board/qb_pick.h"

namespace {

// Other boards, TFX included, end here with ERR_WRONG_INSTR_BOARD, before the callers look at
// their remaining arguments.
int32_t vove_code(sysInfo *si, int16_t qb1, uint8_t *code)
{
    return qb_pick(si, {qb1, -1, -1, -1}, ERR_WRONG_INSTR_BOARD, code);
}

// The byte is passed on unchecked; qb_lczdrive_enable, qb_pzt_type and qb_pzt_disconnect add no
// range test either.
int32_t vove_byte(sysInfo *si, int16_t qb1, uint8_t byte)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, qb1, &code))
        return status;
    return qb_ack_byte(si, code, byte);
}

// The position reports are switched on (1) or off (0); nothing else.
int32_t report_switch(sysInfo *si, int16_t qb1, uint8_t on)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, qb1, &code))
        return status;
    if (on != 0 && on != 1)
        return ERR_INVALID_PARAM;
    return qb_ack_byte(si, code, on);
}

}  // namespace

// Position runs from 1 to 5 and motor is 0 or 1. The test on the full 16 bits comes before the
// cast to a byte, so 257 is refused instead of being sent as 1. The mode is not checked.
int32_t qb_motor(sysInfo *si, uint8_t motor, uint8_t mode, uint16_t position)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_MOTOR_MOVE_CMD, &code))
        return status;
    if (position < 1 || position > 5 || motor > 1)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code, motor, mode, uint8_t(position)};
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}

// The reply overwrites the request, so buffer[1] is then the position byte and no longer the
// command code. It is returned as the board gives it, whereas qb_read_pos_report subtracts 1.
int32_t qb_read_motor(sysInfo *si, uint8_t motor, uint16_t *position)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_MOTOR_READ_CMD, &code))
        return status;
    if (motor > 1)
        return ERR_INVALID_PARAM;
    uint8_t buffer[UR_FRAME_BYTES] = {qb_len(si, code), code, motor};
    int32_t status = ur_writeQB(&si->instrHandle, buffer[0], buffer, 1, 0);
    if (status == NO_ERROR)
        *position = buffer[1];
    return status;
}

int32_t qb_zoompos_report(sysInfo *si, uint8_t on)
{
    return report_switch(si, QB1_ZOOMPOS_REPORT_CMD, on);
}

int32_t qb_turretpos_report(sysInfo *si, uint8_t on)
{
    return report_switch(si, QB1_TURRETPOS_REPORT_CMD, on);
}

int32_t qb_lczdrive_enable(sysInfo *si, uint8_t on)
{
    return vove_byte(si, QB1_LCZDRIVE_CMD, on);
}

int32_t qb_expansion_bd(sysInfo *si, uint8_t *present)
{
    return qb_read_byte_codes(si, {QB1_EXPANSION_BD_CMD, -1, -1, -1}, present);
}

int32_t qb_pzt_type(sysInfo *si, uint8_t type)
{
    return vove_byte(si, QB1_PZT_TYPE_CMD, type);
}

int32_t qb_pzt_disconnect(sysInfo *si, uint8_t disconnect)
{
    return vove_byte(si, QB1_PZT3_DISCONNECT_CMD, disconnect);
}

// VOVE and TFX boards have this command. For HVT and TRU boards qb_pick gives QB_NOTHING, nothing
// is sent, and qb_unsent supplies the result.
int32_t qb_ramp_abort(sysInfo *si)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, {QB1_RAMP_ABORT_CMD, -1, -1, TFX_RAMP_ABORT_CMD}, QB_NOTHING, &code))
        return qb_unsent(pick);
    return qb_ack(si, code);
}

// Unlike qb_ramp_abort, this gives an error on any board but VOVE. qb_ack sends the bare two-byte
// frame.
int32_t qb_pc_ramp_done(sysInfo *si)
{
    uint8_t code = 0;
    if (int32_t status = vove_code(si, QB1_PC_RAMP_DONE_CMD, &code))
        return status;
    return qb_ack(si, code);
}
