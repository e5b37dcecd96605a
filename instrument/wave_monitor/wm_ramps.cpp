// The ramp list and sweeps of the wave-monitor systems, their tuning limits and their waits.
#include "instrument/wave_monitor/wm_ramps.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_registry.h"
#include "instrument/wave_monitor/wm_cmds.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_grab.h"

namespace {

// At power-on the ramp list is either marked in place or, on TFXSI systems, set aside and replaced
// by a two-entry table built in memory. The table's second entry is chosen from wmFlags, so the
// monitor's flags must be in the record before the list is prepared. A sweep is waited for by
// pairs of query and answer on the monitor's handle, and stopping one ends in that same wait.
constexpr int64_t kPollMs = 50;
constexpr int32_t kResetWaitS = 90;
constexpr const char *kTableName = "wave monitor sweep %d";

// Entries own their data, which must be freed before the array that holds the pointers; a null
// list skips the loop whatever the count.
void free_list(rampInfo *list, int32_t count)
{
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        u_free_hook(list[i].data);
    u_free_hook(list);
}

}  // namespace

void wm_select_ramp_list(sysInfo *si)
{
    const bool looped = !(si->systemType == SYSTEM_WSHVT || si->systemType == SYSTEM_WSHVT_CAN ||
                          si->systemType == SYSTEM_TRU_CAN);
    for (int32_t i = 0; si->rampInfo != nullptr && i < si->nRamps; ++i) {
        rampInfo &e = si->rampInfo[i];
        // The slot is one byte: entry 254 still gets its index, entries from 255 on get
        // RAMP_SLOT_NONE.
        e.slot = i < 255 ? uint8_t(i) : RAMP_SLOT_NONE;
        e.rh.wmLoopStatus = looped ? 1 : 0;
        e.rh.wmExtTimed = 1;
    }
}

void wm_tfxsi_ramp_record(const sysInfo *si, int32_t index, wm_ramp_t *r)
{
    *r = wm_ramp_t{};
    // The calibration-block flag wins when both flags are set. With neither, entry 1 stays all
    // zero: type 0 and no buckets, which the limit check refuses.
    if (index == 0) {
        *r = {1, 1, 1, 0, 0, 0, 0};
    } else if (index == 1 && (si->wmFlags & WM_FLAG_CAL_BLOCK)) {
        *r = {2, 1, 1, 80, 19000, 4000, 1250};
    } else if (index == 1 && (si->wmFlags & WM_FLAG_240_BUCKETS)) {
        *r = {2, 1, 1, 240, 30000, 1000, 1.625};
    }
}

bool wm_list_is_tfxsi_table(const sysInfo *si)
{
    // The table carries no mark of its own; a list of two ramps read from files is told from it by
    // the generated name of entry 0, so building and testing must share kTableName.
    if (!wm_is_tfxsi_system(si) || si->rampInfo == nullptr || si->nRamps != 2)
        return false;
    char name[RAMP_FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, kTableName, 0);
    return std::strcmp(si->rampInfo[0].fileName, name) == 0;
}

int32_t wm_build_ramp_table(sysInfo *si)
{
    // Two real list entries, so that whatever reads the list as ramps (acquire, the ramp statements,
    // the gains) finds two entries of the list's own kind; their headers carry the sweeps.
    auto *list = static_cast<rampInfo *>(u_calloc_hook(2, sizeof(rampInfo)));
    if (list == nullptr)
        return ERR_NO_MEM;
    for (int32_t i = 0; i < 2; ++i) {
        wm_ramp_t r{};
        wm_tfxsi_ramp_record(si, i, &r);
        rampInfo &e = list[i];
        std::snprintf(e.fileName, sizeof e.fileName, kTableName, i);
        e.rh.rampType = RAMP_PMI;
        e.rh.rampID = i;
        e.rh.nBuckets = r.n_buckets;
        e.rh.wmLoopStatus = int32_t(r.loop_status);
        e.rh.wmExtTimed = int32_t(r.ext_timed);
        // The sweep runs at the camera's frame rate on this board, as a ramp file made for it would.
        e.rh.cameraRate = si->grabCameraSel < SI_CAMERA_MODES ? float(si->cameraRates[si->grabCameraSel]) : 0.0f;
        e.rh.instrBdType = si->instrBdType;
        e.data = nullptr;
        e.slot = uint8_t(i);
        e.rampDuration = 1;
        e.scanDir = 1;
        // 80 buckets give 0.8 and 240 give 2.4.
        e.usrScanLen = r.n_buckets / 100.0;
        e.rampGain = 1000;
    }
    // This overwrites the list pointer without freeing the old list, so the caller must have moved
    // or freed it. A failed allocation returns earlier and changes nothing in the record.
    si->rampInfo = list;
    si->nRamps = 2;
    si->nPmiRamps = 2;
    return NO_ERROR;
}

int32_t wm_init_ramp_info(sysInfo *si)
{
    if (!wm_system_has_wave_monitor(si)) {
        u_print_hook("%s: invalid system type\n", "wm_init_ramp_info");
        return ERR_UNKNOWN;
    }
    if (!wm_is_tfxsi_system(si)) {
        wm_select_ramp_list(si);
        return NO_ERROR;
    }
    if (si->rampInfo != nullptr) {
        // The headers are marked before the move, because the marking works on the current list
        // and would not reach the kept one.
        wm_select_ramp_list(si);
        free_list(si->keptRampInfo, si->nKeptRamps);
        si->keptRampInfo = si->rampInfo;
        si->nKeptRamps = si->nRamps;
        // Cleared before the build, so that a failed allocation leaves an empty list and not two
        // pointers to the same array.
        si->rampInfo = nullptr;
        si->nRamps = 0;
        si->nPmiRamps = 0;
    }
    return wm_build_ramp_table(si);
}

int32_t wm_wait_ramp_done(sysInfo *si, int32_t seconds)
{
    // 90 s makes 1800 polls. Zero or negative seconds still ask once, and the 64-bit product
    // cannot overflow.
    int64_t polls = int64_t(seconds) * 20;
    if (polls < 1)
        polls = 1;
    uint8_t byte = 0;
    for (int64_t i = 0; i < polls; ++i) {
        if (int32_t status = wm_send_ramp_status(si->wmHandle))
            return status;
        if (int32_t status = wm_read_ramp_status(si->wmHandle, &byte))
            return status;
        // Tested before the abort request, so a sweep that has ended counts as done even then. An
        // abort returns without stopping the sweep.
        if (byte & WM_RAMP_DONE)
            return NO_ERROR;
        if (u_abort_requested())
            return ERR_WEXHAVEN_ABORTED;
        u_sleep_ms(kPollMs);
    }
    // The byte is the last poll's answer. The timeout is returned even when the stop succeeds; a
    // failed stop returns its own error instead.
    if (byte & WM_RAMP_RUNNING) {
        if (int32_t status = wm_ramp_abort(si->wmHandle))
            return status;
    }
    return ERR_RAMP_WAIT_TIMEOUT;
}

int32_t wm_reset_ramp(sysInfo *si, const wm_ramp_t *record)
{
    fg_stop_acquire(si);
    if (record == nullptr)
        return NO_ERROR;
    if (record->ext_timed)
        wm_flush_inp(si->wmHandle);
    if (int32_t status = wm_ramp_abort(si->wmHandle))
        return status;
    return wm_wait_ramp_done(si, kResetWaitS);
}
