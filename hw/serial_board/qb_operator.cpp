// The commands HVT and TRU boards share: the operator's wands and motion lock, the align/view mode
// and the video print (nothing on VOVE and TFX boards).
#include "hw/serial_board/qb_family.h"

#include "core/err.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

int32_t send_byte(sysInfo *si, const QbCodes &codes, uint8_t byte)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, codes, QB_NOTHING, &code))
        return qb_unsent(pick);
    return qb_ack_byte(si, code, byte);
}

int32_t read_byte(sysInfo *si, const QbCodes &codes, uint8_t *out)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, codes, QB_NOTHING, &code))
        return qb_unsent(pick);
    return qb_read_byte(si, code, out);
}

}  // namespace

int32_t qb_wand_enable(sysInfo *si, uint8_t on)
{
    return send_byte(si, {-1, QB2_WAND_CMD, TRU_WAND_CMD, -1}, on);
}

int32_t qb_motion_enable(sysInfo *si, uint8_t mode)
{
    return send_byte(si, {-1, QB2_LOCK_POS_CMD, TRU_LOCK_POS_CMD, -1}, mode);
}

int32_t qb_motion(sysInfo *si, uint8_t *motion)
{
    return read_byte(si, {-1, QB2_WAND_MOTION_CMD, TRU_WAND_MOTION_CMD, -1}, motion);
}

int32_t qb_av_mode(sysInfo *si, uint8_t *mode)
{
    return read_byte(si, {-1, QB2_WAND_MODE_CMD, TRU_WAND_MODE_CMD, -1}, mode);
}

int32_t qb_video_print(sysInfo *si)
{
    uint8_t code = 0;
    if (int32_t pick = qb_pick(si, {-1, QB2_VIDEO_PR_CMD, TRU_VIDEO_PR_CMD, -1}, QB_NOTHING, &code))
        return qb_unsent(pick);
    return qb_ack(si, code);
}
