// Ramp transfer to serial boards, the board's ramp selection, and the CAN PIFOC offset and readiness.
#include "instrument/ramps/rr_transfer.h"

#include <algorithm>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_ramps.h"
#include "hw/serial_board/qb_cmds.h"

namespace {

constexpr int READY_POLLS = 20;
constexpr int READY_POLL_MS = 100;

// One load of the slot: the load command, the points in blocks and, once the load command was taken,
// the completion. *failed_block is the block whose transfer failed (-1 when none did).
int32_t load_once(sysInfo *si, uint8_t slot, const rr_ramp_hdr_t *header, const uint16_t *points,
                  int32_t *failed_block)
{
    *failed_block = -1;
    int32_t status = qb_ramp_load(si, slot, header);
    if (status != 0)
        return status;
    for (int32_t first = 0; first < header->nPoints && status == 0; first += RR_BLOCK_POINTS) {
        const int32_t count = std::min(header->nPoints - first, RR_BLOCK_POINTS);
        uint8_t ack = 0;
        status = qb_ramp_data(si, count, points + first, &ack);
        if (status != 0)
            *failed_block = first / RR_BLOCK_POINTS;
    }
    const int32_t complete = qb_ramp_complete(si);
    return status != 0 ? status : complete;
}

}  // namespace

int32_t rr_download_ramp(sysInfo *si, int32_t slot, const rr_ramp_hdr_t *header, const uint16_t *points)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    if (header == nullptr || points == nullptr || header->nPoints < 0)
        return ERR_INVALID_PARAM;
    const auto s = static_cast<uint8_t>(slot);
    int32_t failed_block = -1;
    int32_t status = load_once(si, s, header, points, &failed_block);
    if (failed_block >= 0) {
        // The board appends the points of every block it takes, and may have taken the block whose
        // answer failed: sent again on its own it would be stored twice. The ramp is loaded anew.
        const int64_t blocks = (int64_t(header->nPoints) + RR_BLOCK_POINTS - 1) / RR_BLOCK_POINTS;
        u_print_hook("rr_download_ramp: block %d of %lld failed, loading the ramp again\n", failed_block + 1,
                     static_cast<long long>(blocks));
        qb_ramp_delete(si, s);
        if (load_once(si, s, header, points, &failed_block) == 0)
            status = 0;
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
