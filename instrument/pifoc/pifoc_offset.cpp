// The PIFOC offset: setting it on the board, remembering exactly when, and waiting for it to
// settle; and PIFOC ramps started and stopped.
#include <cmath>
#include <mutex>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/pifoc/pifoc_line.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"

namespace {

// The exact times of the last offset changes, one per PIFOC record (a system has at most one).
struct OffsetTimes {
    // Guards both arrays, whose entries with the same index belong together. A null record marks a
    // free entry.
    std::mutex lock;
    const pifocInfo *record[4] = {};
    double when[4] = {};
};

OffsetTimes &times()
{
    static OffsetTimes t;
    return t;
}

}  // namespace

void pifoc_note_offset_time(const sysInfo *si, double when)
{
    OffsetTimes &t = times();
    std::lock_guard<std::mutex> hold(t.lock);
    // A matching record wins; otherwise the last free entry is taken, so an empty table fills from
    // index 3 down. With four other records present, entry 0 is overwritten.
    int slot = 0;
    for (int i = 0; i < 4; ++i) {
        if (t.record[i] == si->pifocInfo) {
            slot = i;
            break;
        }
        if (t.record[i] == nullptr)
            slot = i;
    }
    t.record[slot] = si->pifocInfo;
    t.when[slot] = when;
}

double xr_pifoc_offset_time(const sysInfo *si)
{
    if (si == nullptr || si->pifocInfo == nullptr)
        return 0;
    OffsetTimes &t = times();
    std::lock_guard<std::mutex> hold(t.lock);
    for (int i = 0; i < 4; ++i) {
        // Only while the record's whole seconds still agree: a BASIC program may have set them.
        if (t.record[i] == si->pifocInfo && int64_t(t.when[i]) == si->pifocInfo->offsetTime)
            return t.when[i];
    }
    // Used when the record has no entry or its seconds were changed elsewhere; the fraction is
    // then lost.
    return double(si->pifocInfo->offsetTime);
}

// Leaves currentOffset alone: callers that mean the change to last record it themselves.
int32_t xr_set_pifoc_offset(sysInfo *si, int32_t offset, uint8_t wait)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    // Checked before the cast to 16 bits, where 65536 would wrap to 0.
    if (offset < 0 || offset > 65535)
        return ERR_PARAM_OUT_OF_RANGE;
    if (int32_t status = qb_pifoc_level(si, uint16_t(offset)))
        return status;
    // The time is taken only after the board accepted the level, so a failure keeps the old one.
    // One reading serves both stores: 1000.75 is kept as 1000 in the record and 1000.75 in the
    // table, which xr_pifoc_offset_time needs to agree.
    double now = u_time_sec();
    si->pifocInfo->offsetTime = int64_t(now);
    pifoc_note_offset_time(si, now);
    if (wait)
        xr_wait_pifoc_settle(si);
    return 0;
}

void xr_wait_pifoc_settle(sysInfo *si)
{
    // Sleeps only for what is left of the settle time: 50 ms after the change, 0.131 - 0.050
    // leaves 81 ms. An older change causes no sleep.
    double since = u_time_sec() - xr_pifoc_offset_time(si);
    if (since < PIFOC_SETTLE_SEC)
        u_sleep_ms(int64_t(std::lround((PIFOC_SETTLE_SEC - since) * 1000.0)));
}

int32_t xr_pifoc_ramp_start(sysInfo *si, int32_t index)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->rampInfo == nullptr || index < 0 || index >= si->nRamps)
        return ERR_INVALID_PARAM;
    rampInfo *entry = &si->rampInfo[index];
    // Starts whatever slot the entry holds, so the ramp must be loaded beforehand. lastUsed
    // changes only on a successful start.
    if (int32_t status = qb_ramp_start(si, entry->slot))
        return status;
    entry->lastUsed = int64_t(u_time_sec());
    return 0;
}

int32_t xr_pifoc_ramp_stop(sysInfo *si, uint8_t wait)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    // Each step runs even if an earlier one failed, so the offset is still put back after a failed
    // abort; the first failure is the one returned.
    int32_t status = qb_ramp_abort(si);
    u_sleep_ms(5);
    int32_t s = rr_wait_ramp_done(si, 3);
    if (status == 0)
        status = s;
    // Setting the offset again also renews its time, so the quiet period before a leakage reading
    // starts over after each ramp.
    s = xr_set_pifoc_offset(si, si->pifocInfo->currentOffset, wait);
    return status ? status : s;
}
