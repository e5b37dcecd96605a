// The board's light level and its mode: the level converted to each family's scale, the mode and
// its target, and the light-stable flag.
#include "hw/serial_board/qb_cmds.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

// VOVE and TFX boards take the top of their range minus the level, as 16 bits; HVT and TRU boards
// take the level itself as one byte below their limit.
constexpr uint16_t kVoveTop = 4095, kTfxTop = 3685;
constexpr uint16_t kHvtLimit = 160, kTruLimit = 256;

bool inverted(const sysInfo *si, uint16_t *top)
{
    *top = si->instrBdType == IB_TFX ? kTfxTop : kVoveTop;
    return si->instrBdType == IB_VOVE || si->instrBdType == IB_TFX;
}

}  // namespace

int32_t qb_write_llc(sysInfo *si, uint16_t level)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_LLC_SET_CMD, QB2_LLC_SET_CMD, TRU_LLC_SET_CMD, TFX_LLC_SET_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    uint16_t top = 0;
    if (inverted(si, &top)) {
        // In 16-bit arithmetic a level above the top wraps to a board value above it.
        const auto value = uint16_t(top - level);
        if (value > top)
            return ERR_PARAM_OUT_OF_RANGE;
        return qb_send_cmd_u16(si, code, value, qb_len(si, code));
    }
    if (level >= (si->instrBdType == IB_HVT ? kHvtLimit : kTruLimit))
        return ERR_PARAM_OUT_OF_RANGE;
    return qb_ack_byte(si, code, uint8_t(level));
}

int32_t qb_read_llc(sysInfo *si, uint16_t *level)
{
    uint8_t buffer[UR_FRAME_BYTES];
    if (int32_t status =
            qb_query_codes(si, {QB1_LLC_READ_CMD, QB2_LLC_READ_CMD, TRU_LLC_READ_CMD, TFX_LLC_READ_CMD}, buffer))
        return status;
    uint16_t top = 0;
    *level = inverted(si, &top) ? uint16_t(top - qb_u16(buffer + 1)) : buffer[1];
    return NO_ERROR;
}

int32_t qb_write_llcMode(sysInfo *si, int32_t mode, uint16_t level)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_LLC_MODE_SET_CMD, QB2_LLC_MODE_SET_CMD, -1, -1}, ERR_WRONG_INSTR_BOARD,
                                 &code))
        return status;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code, uint8_t(mode & 0xFF)};
    if (si->instrBdType == IB_VOVE)
        qb_put_u16(frame + 3, level);
    else
        frame[3] = uint8_t(level & 0xFF);
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}

int32_t qb_read_llcMode(sysInfo *si, int32_t *mode)
{
    uint8_t value = 0;
    int32_t status = qb_read_byte_codes(si, {QB1_LLC_MODE_READ_CMD, QB2_LLC_MODE_READ_CMD, -1, -1}, &value);
    if (status == NO_ERROR)
        *mode = value;
    return status;
}

int32_t qb_llc_stable(sysInfo *si, uint8_t *stable)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, {-1, QB2_LLC_STABLE_CMD, TRU_LLC_STABLE_CMD, -1}, QB_NOTHING, &code))
        return qb_unsent(pick);
    return qb_read_byte(si, code, stable);
}
