// The frame senders of the board commands and the code each family gives a command.
#include "hw/serial_board/qb_cmds.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_pick.h"

namespace {

int32_t send(sysInfo *si, uint8_t *frame, uint8_t len)
{
    return ur_writeQB(&si->instrHandle, len, frame, 0, 0);
}

}  // namespace

// Accepts a null record, and qb_pick relies on that: it calls this before it reads instrBdType.
bool qb_board_is_serial(const sysInfo *si)
{
    return si != nullptr && (si->instrBdType == IB_VOVE || si->instrBdType == IB_HVT ||
                             si->instrBdType == IB_TRU || si->instrBdType == IB_TFX);
}

int32_t qb_send_cmd(sysInfo *si, uint8_t cmd, uint8_t len)
{
    uint8_t frame[UR_FRAME_BYTES] = {len, cmd};
    return send(si, frame, len);
}

int32_t qb_send_cmd_byte(sysInfo *si, uint8_t cmd, uint8_t byte, uint8_t len)
{
    uint8_t frame[UR_FRAME_BYTES] = {len, cmd, byte};
    return send(si, frame, len);
}

int32_t qb_send_cmd_3(sysInfo *si, uint8_t cmd, uint8_t byte1, uint8_t byte2, uint8_t len)
{
    uint8_t frame[UR_FRAME_BYTES] = {len, cmd, byte1, byte2};
    return send(si, frame, len);
}

int32_t qb_send_cmd_u16(sysInfo *si, uint8_t cmd, uint16_t value, uint8_t len)
{
    uint8_t frame[UR_FRAME_BYTES] = {len, cmd};
    qb_put_u16(frame + 2, value);
    return send(si, frame, len);
}

// The high half goes first, so 0x12345678 becomes the bytes 12 34 56 78 after the code.
int32_t qb_send_cmd_u32(sysInfo *si, uint8_t cmd, uint32_t value, uint8_t len)
{
    uint8_t frame[UR_FRAME_BYTES] = {len, cmd};
    qb_put_u16(frame + 2, uint16_t(value >> 16));
    qb_put_u16(frame + 4, uint16_t(value & 0xFFFF));
    return send(si, frame, len);
}

// The buffer serves for both request and reply, so it needs room for the longer of the two; the
// reply starts with the code at 0 and its data at 1.
int32_t qb_query(sysInfo *si, uint8_t cmd, uint8_t *buffer, uint8_t len)
{
    buffer[0] = len;
    buffer[1] = cmd;
    return ur_writeQB(&si->instrHandle, len, buffer, 1, 0);
}

// A negative entry means the family lacks the command and gives back the caller's missing value:
// an error code, or QB_NOTHING where the caller hands the result to qb_unsent. *code is set on
// NO_ERROR only.
int32_t qb_pick(const sysInfo *si, const QbCodes &codes, int32_t missing, uint8_t *code)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    int16_t c = si->instrBdType == IB_VOVE  ? codes.qb1
                : si->instrBdType == IB_HVT ? codes.qb2
                : si->instrBdType == IB_TRU ? codes.tru
                                            : codes.tfx;
    if (c < 0)
        return missing;
    *code = uint8_t(c);
    return NO_ERROR;
}

// A code without a table row gets length 2, the length and code bytes alone. The record is
// dereferenced, so qb_pick or another board check has to come first.
uint8_t qb_len(const sysInfo *si, uint8_t code)
{
    const UrCommand *row = ur_command(si->instrBdType, code);
    return row != nullptr ? row->request_len : 2;
}

int32_t qb_ack(sysInfo *si, uint8_t code)
{
    return qb_send_cmd(si, code, qb_len(si, code));
}

int32_t qb_ack_byte(sysInfo *si, uint8_t code, uint8_t byte)
{
    return qb_send_cmd_byte(si, code, byte, qb_len(si, code));
}

int32_t qb_read_byte(sysInfo *si, uint8_t code, uint8_t *value)
{
    uint8_t buffer[UR_FRAME_BYTES];
    int32_t status = qb_query(si, code, buffer, qb_len(si, code));
    if (status == NO_ERROR)
        *value = buffer[1];
    return status;
}

int32_t qb_query_codes(sysInfo *si, const QbCodes &codes, uint8_t *buffer, uint8_t *code)
{
    uint8_t c = 0;
    if (int32_t status = qb_pick(si, codes, ERR_WRONG_INSTR_BOARD, &c))
        return status;
    // The code is stored before the exchange, so it is set even when the query fails;
    // qb_ramp_request uses it to look up the reply length.
    if (code != nullptr)
        *code = c;
    return qb_query(si, c, buffer, qb_len(si, c));
}

int32_t qb_read_byte_codes(sysInfo *si, const QbCodes &codes, uint8_t *value)
{
    uint8_t buffer[UR_FRAME_BYTES];
    int32_t status = qb_query_codes(si, codes, buffer);
    if (status == NO_ERROR)
        *value = buffer[1];
    return status;
}

uint16_t qb_u16(const uint8_t *p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// The bytes are widened to unsigned before shifting, because a first byte of 0x80 or more does not
// fit a signed int once moved up by 24 bits.
uint32_t qb_u32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void qb_put_u16(uint8_t *p, uint16_t value)
{
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value & 0xFF);
}
