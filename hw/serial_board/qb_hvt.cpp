// The commands of HVT boards alone: the ring/spot mode, the moving flags and the changes of the
// align/view and ring/spot mechanisms, the Ostrel encoder, the triple PZT, the radius slide and the
// diffuser (nothing on other boards).
#include "hw/serial_board/qb_family.h"

#include "config/si_enums.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"

namespace {

constexpr uint8_t kMovingFlagVersion = 13;  // board software that reports and changes the mechanisms
constexpr int32_t kPollMs = 250;
constexpr int32_t kPolls = 501;

// Whether the command goes to the board: 0 on an HVT board, QB_NOTHING on another serial board,
// ERR_WRONG_INSTR_BOARD off the serial boards.
int32_t hvt(const sysInfo *si)
{
    uint8_t code = 0;
    return qb_pick(si, {-1, 0, -1, -1}, QB_NOTHING, &code);
}

int32_t read_byte(sysInfo *si, uint8_t code, uint8_t *out)
{
    int32_t verdict = hvt(si);
    return verdict != NO_ERROR ? qb_unsent(verdict) : qb_read_byte(si, code, out);
}

// A mechanism the board moves: its change command, its moving flag, the status of a wait that never
// ends, and whether it is there only with the record's RingSpot flag.
struct Mechanism {
    uint8_t code;
    int32_t (*moving)(sysInfo *, uint8_t *);
    int32_t timeout;
    bool ring_spot;
};

// Checks the mode and the board, sends the change and, with wait, polls the moving flag until it is 0.
int32_t change(sysInfo *si, const Mechanism &m, int32_t mode, int32_t wait)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    if (mode != 0 && mode != 1)
        return ERR_INVALID_PARAM;
    if (si->instrBdSwVers < kMovingFlagVersion)
        return ERR_NOT_IMPLEMENTED;
    if (m.ring_spot && !si->ringSpot)
        return NO_ERROR;
    if (int32_t status = qb_ack_byte(si, m.code, uint8_t(mode)))
        return status;
    if (!wait)
        return NO_ERROR;
    for (int32_t poll = 0; poll < kPolls; ++poll) {
        if (int32_t stopped = u_wait_ms(kPollMs))
            return stopped;
        uint8_t flag = 1;
        if (int32_t status = m.moving(si, &flag))
            return status;
        if (flag == 0)
            return NO_ERROR;
    }
    return m.timeout;
}

}  // namespace

int32_t qb_wand_mode2(sysInfo *si, uint8_t *mode)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    return si->ringSpot ? qb_read_byte(si, QB2_WAND_MODE2_CMD, mode) : NO_ERROR;
}

int32_t qb_align_view_moving(sysInfo *si, uint8_t *moving)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    if (si->instrBdSwVers < kMovingFlagVersion)
        return ERR_NOT_IMPLEMENTED;
    return qb_read_byte(si, QB2_AV_MOVING_CMD, moving);
}

int32_t qb_ring_spot_moving(sysInfo *si, uint8_t *moving)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    *moving = 0;
    if (si->instrBdSwVers < kMovingFlagVersion)
        return ERR_NOT_IMPLEMENTED;
    if (!si->ringSpot)
        return NO_ERROR;
    return qb_read_byte(si, QB2_RS_MOVING_CMD, moving);
}

int32_t qb_change_align_view(sysInfo *si, int32_t mode, int32_t wait)
{
    return change(si, {QB2_CHANGE_ALIGNVIEW_CMD, qb_align_view_moving, ERR_AV_TIMEOUT, false}, mode, wait);
}

int32_t qb_change_ring_spot(sysInfo *si, int32_t mode, int32_t wait)
{
    return change(si, {QB2_CHANGE_RINGSPOT_CMD, qb_ring_spot_moving, ERR_RS_TIMEOUT, true}, mode, wait);
}

int32_t qb_ostrel_init(sysInfo *si)
{
    uint8_t answer = 0;
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    if (int32_t status = qb_read_byte(si, QB2_OSTREL_INIT_CMD, &answer))
        return status;
    return answer != 0 ? ERR_OSTREL_INIT : NO_ERROR;
}

int32_t qb_ostrel_read(sysInfo *si, int32_t *position, uint8_t *stable, uint8_t *error)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    uint8_t buffer[UR_FRAME_BYTES];
    int32_t status = qb_query(si, QB2_OSTREL_POS_CMD, buffer, qb_len(si, QB2_OSTREL_POS_CMD));
    if (status != NO_ERROR)
        return status;
    *position = int32_t(qb_u32(buffer + 1));
    *stable = buffer[5];
    *error = buffer[6];
    return NO_ERROR;
}

int32_t qb_triple_pzt(sysInfo *si, uint8_t *present)
{
    return read_byte(si, QB2_PZT3_CMD, present);
}

int32_t qb_triple_reset(sysInfo *si)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    return qb_ack(si, QB2_PZT3_RESET_CMD);
}

int32_t qb_triple_status(sysInfo *si, uint8_t *status)
{
    return read_byte(si, QB2_PZT3_STATUS_CMD, status);
}

int32_t qb_triple_powerChk(sysInfo *si, uint8_t *on)
{
    return read_byte(si, QB2_PZT3_PWRCHK_CMD, on);
}

int32_t qb_radiusSlide(sysInfo *si, uint8_t *position)
{
    return read_byte(si, QB2_OSTREL_CMD, position);
}

int32_t qb_diffuserVolt(sysInfo *si, uint8_t *code)
{
    if (int32_t verdict = hvt(si))
        return qb_unsent(verdict);
    return si->systemType == SYSTEM_RDX_HVT ? NO_ERROR : qb_read_byte(si, QB2_DD_VOLTCHK_CMD, code);
}
