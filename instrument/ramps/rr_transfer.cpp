// Ramp transfer to serial boards, the board's ramp selection, and the CAN PIFOC offset and readiness.
#include "instrument/ramps/rr_transfer.h"

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_ramps.h"
#include "hw/serial_board/qb_cmds.h"

namespace {

constexpr int READY_POLLS = 20;
constexpr int READY_POLL_MS = 100;

// One block, sent once more when the first attempt fails; the first failure is returned.
int32_t send_block(sysInfo *si, int32_t count, const uint16_t *points)
{
    uint8_t ack = 0;
    int32_t status = qb_ramp_data(si, count, points, &ack);
    if (status != 0 && qb_ramp_data(si, count, points, &ack) == 0)
        status = 0;
    return status;
}

}  // namespace

int32_t rr_download_ramp(sysInfo *si, int32_t slot, const rr_ramp_hdr_t *header, const uint16_t *points)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    if (header == nullptr || points == nullptr || header->nPoints < 0)
        return ERR_INVALID_PARAM;
    const auto s = static_cast<uint8_t>(slot);
    int32_t status = qb_ramp_load(si, s, header);
    if (status == 0) {
        for (int32_t first = 0; first < header->nPoints && status == 0; first += RR_BLOCK_POINTS) {
            int32_t count = header->nPoints - first < RR_BLOCK_POINTS ? header->nPoints - first : RR_BLOCK_POINTS;
            status = send_block(si, count, points + first);
        }
        int32_t complete = qb_ramp_complete(si);
        if (status == 0)
            status = complete;
    }
    if (status != 0)
        qb_ramp_delete(si, s);
    return status;
}

int32_t rr_select_board_ramp(sysInfo *si, int32_t slot)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t idle = 0;
    qb_ramp_idle(si, &idle);
    if (idle == 0)
        return ERR_RAMP_BUSY;
    return qb_ramp_start(si, static_cast<uint8_t>(slot));
}

int32_t rr_set_can_pifoc_offset(sysInfo *si)
{
    if (!sb_inst_has_pifoc(si))
        return ERR_WRONG_SYSTEM_TYPE;
    pifocInfo *pi = si->pifocInfo;
    if (pi == nullptr)
        return ERR_INVALID_PARAM;
    pi->noTimeModel = 1;
    if (si->rampInfo == nullptr)
        return ERR_NO_RAMP_INFO;
    pi->bipolarOffset = 0;
    pi->unipolarOffset = 0;
    bool bipolar = false;
    bool unipolar = false;
    for (int32_t i = 0; i < si->nRamps && !(bipolar && unipolar); ++i) {
        const rr_ramp_hdr_t &rh = si->rampInfo[i].rh;
        if (!bipolar && rh.polar == 'b') {
            pi->bipolarOffset = rh.offset;
            bipolar = true;
        } else if (!unipolar && rh.polar == 'u') {
            pi->unipolarOffset = rh.offset;
            unipolar = true;
        }
    }
    if (bipolar) {
        pi->scanType = SCAN_BIPOLAR;
        pi->currentOffset = pi->bipolarOffset;
    } else if (unipolar) {
        pi->scanType = SCAN_UNIPOLAR;
        pi->currentOffset = pi->unipolarOffset;
    } else {
        return ERR_NO_RAMP_INFO;
    }
    pi->mode = pi->currentOffset == pi->bipolarOffset ? 1 : -1;
    return can_write_pifoc_offset(si, pi->currentOffset, 1);
}

int32_t rr_wait_ramp_ready(sysInfo *si)
{
    if (!sb_inst_has_pifoc(si))
        return ERR_WRONG_SYSTEM_TYPE;
    for (int i = 0; i < READY_POLLS; ++i) {
        uint8_t status = 1;
        int32_t rc = can_read_ramp_status(si, &status);
        if (rc != 0)
            return rc;
        if (status == 0)
            return 0;
        if (int32_t stopped = u_wait_ms(READY_POLL_MS))
            return stopped;
    }
    return ERR_RAMP_WAIT_TIMEOUT;
}
