// The board's ramp slots and the PZT gains they play with: load, data, complete, start, delete, idle,
// the slot request, the update rate, and the PZT and large-aperture gains.
#include "hw/serial_board/qb_cmds.h"

#include <cstring>

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

// Slot answers a VOVE or TFX board gives for a slot without a ramp.
constexpr uint8_t kVoveBadSlot = 23, kTfxBadSlot = 19;

int32_t ack_with_slot(sysInfo *si, const QbCodes &codes, uint8_t slot)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, codes, ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_ack_byte(si, code, slot);
}

}  // namespace

int32_t qb_ramp_load(sysInfo *si, uint8_t slot, const rr_ramp_hdr_t *header)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_RAMP_LOAD_CMD, QB2_RAMP_LOAD_CMD, TRU_RAMP_LOAD_CMD, TFX_RAMP_LOAD_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    if (header == nullptr)
        return ERR_INVALID_PARAM;
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code, slot, uint8_t(header->rampID), uint8_t(header->polar)};
    const int32_t words[] = {header->nPoints, header->offset, header->trigStartAddr, header->trigEndAddr,
                             header->updateRate};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
        qb_put_u16(frame + 5 + 2 * i, uint16_t(words[i] & 0xFFFF));
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}

int32_t qb_ramp_data(sysInfo *si, int32_t count, const uint16_t *points, uint8_t *ack)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_RAMP_DATA_CMD, QB2_RAMP_DATA_CMD, TRU_RAMP_DATA_CMD, TFX_RAMP_DATA_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    // The frame holds one block of points at most.
    if (count < 0 || count > QB_RAMP_BLOCK_POINTS || (count > 0 && points == nullptr))
        return ERR_PARAM_OUT_OF_RANGE;
    // [LEN][CMD][count][header checksum][points][data checksum]: LEN covers only the head.
    uint8_t frame[6 + 2 * QB_RAMP_BLOCK_POINTS];
    frame[0] = qb_len(si, code);
    frame[1] = code;
    qb_put_u16(frame + 2, uint16_t(count));
    frame[4] = ur_checksum(frame + 1, 3);
    for (int32_t i = 0; i < count; ++i)
        qb_put_u16(frame + 5 + 2 * i, points[i]);
    frame[5 + 2 * count] = ur_checksum(frame + 5, 2 * count);
    // The board appends the points of every frame it takes: a frame whose answer was spoilt is not
    // sent again here (the caller loads the ramp anew).
    int32_t status = ur_writeQB_appended(&si->instrHandle, 6 + 2 * count, frame, 1, 1);
    if (status == NO_ERROR)
        *ack = frame[1];
    return status;
}

int32_t qb_ramp_complete(sysInfo *si)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_RAMP_COMPLETE_CMD, QB2_RAMP_COMPLETE_CMD, TRU_RAMP_COMPLETE_CMD,
                                      TFX_RAMP_COMPLETE_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    return qb_ack(si, code);
}

int32_t qb_ramp_start(sysInfo *si, uint8_t slot)
{
    return ack_with_slot(si, {QB1_RAMP_START_CMD, QB2_RAMP_START_CMD, TRU_RAMP_START_CMD, TFX_RAMP_START_CMD}, slot);
}

int32_t qb_ramp_delete(sysInfo *si, uint8_t slot)
{
    return ack_with_slot(si, {QB1_RAMP_DELETE_CMD, QB2_RAMP_DELETE_CMD, TRU_RAMP_DELETE_CMD, TFX_RAMP_DELETE_CMD},
                         slot);
}

int32_t qb_ramp_idle(sysInfo *si, uint8_t *idle)
{
    return qb_read_byte_codes(si, {QB1_RAMP_IDLE_CMD, QB2_RAMP_IDLE_CMD, TRU_RAMP_IDLE_CMD, TFX_RAMP_IDLE_CMD}, idle);
}

int32_t qb_ramp_request(sysInfo *si, uint8_t ids[QB_RAMP_SLOTS])
{
    std::memset(ids, 0xFF, QB_RAMP_SLOTS);
    uint8_t buffer[UR_FRAME_BYTES];
    uint8_t code = 0;
    if (int32_t status = qb_query_codes(
            si, {QB1_RAMP_REQUEST_CMD, QB2_RAMP_REQUEST_CMD, TRU_RAMP_REQUEST_CMD, TFX_RAMP_REQUEST_CMD}, buffer, &code))
        return status;
    // VOVE and TFX boards report all twelve slots, HVT and TRU boards four.
    const int32_t reported = ur_command(si->instrBdType, code)->reply_len - 2;
    std::memcpy(ids, buffer + 1, size_t(reported < QB_RAMP_SLOTS ? reported : QB_RAMP_SLOTS));
    return NO_ERROR;
}

int32_t qb_ramp_update_rate(sysInfo *si, uint8_t slot, int32_t rate)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_RAMP_UPDATERATE_CMD, -1, -1, TFX_RAMP_UPDATERATE_CMD},
                                 ERR_WRONG_INSTR_BOARD, &code))
        return status;
    uint8_t buffer[UR_FRAME_BYTES] = {qb_len(si, code), code, slot};
    qb_put_u16(buffer + 3, uint16_t(rate & 0xFFFF));
    int32_t status = ur_writeQB(&si->instrHandle, buffer[0], buffer, 1, 0);
    if (status != NO_ERROR)
        return status;
    return buffer[1] == (si->instrBdType == IB_VOVE ? kVoveBadSlot : kTfxBadSlot) ? ERR_INVALID_RAMP_INDEX : NO_ERROR;
}

int32_t qb_write_pzts(sysInfo *si, uint16_t g0, uint16_t g1, uint16_t g2)
{
    uint8_t code = 0;
    if (int32_t status = qb_pick(si, {QB1_PZT_SET_CMD, QB2_PZT_SET_CMD, TRU_PZT_SET_CMD, -1}, ERR_WRONG_INSTR_BOARD,
                                 &code))
        return status;
    // A TRU board drives one PZT: its frame carries the first gain only.
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code};
    const uint16_t gains[] = {g0, g1, g2};
    for (int i = 0; i < (frame[0] - 2) / 2; ++i)
        qb_put_u16(frame + 2 + 2 * i, gains[i]);
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}

int32_t qb_triple_ramp(sysInfo *si, uint16_t g0, uint16_t g1, uint16_t g2)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, {-1, QB2_PZT3_RAMP_CMD, -1, -1}, QB_NOTHING, &code))
        return qb_unsent(pick);
    uint8_t frame[UR_FRAME_BYTES] = {qb_len(si, code), code};
    qb_put_u16(frame + 2, g0);
    qb_put_u16(frame + 4, g1);
    qb_put_u16(frame + 6, g2);
    return ur_writeQB(&si->instrHandle, frame[0], frame, 0, 0);
}
