// PIFOC measurements: the leakage current at the bipolar offset and the compensation gain of a
// compensated ramp, each leaving its line in the diagnostic log.
#include <cmath>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/pifoc/pifoc_line.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/ramp_records.h"

namespace {

// Reads the leakage and compensation currents from the board, checks them against limits and logs
// the outcome. The leakage is measured before the ramp is played and the gain after it, because
// the gain subtracts the stored leakage and completes the log line which the leakage left open.
// Both work on the ramp at si->rampIndex, so the caller must select it first.
constexpr double kEarlySec = 600.0;   // the wider gain range holds this long after initialisation

// The selected list entry, or null.
rampInfo *selected_ramp(sysInfo *si)
{
    if (si->rampInfo == nullptr || si->rampIndex < 0 || si->rampIndex >= si->nRamps)
        return nullptr;
    return &si->rampInfo[si->rampIndex];
}

bool leakage_in_range(double ua)
{
    // Both limits are included; they correspond to about -31.25 million counts and 0.
    return ua >= PIFOC_LEAKAGE_MIN_UA && ua <= PIFOC_LEAKAGE_MAX_UA;
}

}  // namespace

bool xr_ramp_uses_pifoc_comp(sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_CAN || !si->expansionBd)
        return false;
    const rampInfo *entry = selected_ramp(si);
    return entry != nullptr && entry->rh.compFilter != 0;
}

// With log_always set, a good result leaves the log line open for the gain measurement. Without it
// the line is written at once, or not at all when no reading was due. A board without the
// expansion board returns 0 with nothing done.
int32_t xr_update_pifoc_leakage(sysInfo *si, uint8_t log_always)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (!si->expansionBd || si->pifocInfo == nullptr)
        return 0;
    pifocInfo *pi = si->pifocInfo;
    double now = u_time_sec();
    // A reading is due only with the instrument on and the bipolar offset held for more than 60 s;
    // at exactly 60 s it is not. Otherwise the stored leakage stays in use and the status is 0.
    bool measured = si->instrumentOn && pi->currentOffset == pi->bipolarOffset &&
                    now - xr_pifoc_offset_time(si) > PIFOC_LEAKAGE_QUIET_SEC;
    int32_t status = 0;
    bool valid = false;
    // This marker stands for a failed board read; a value out of range replaces it with its own
    // text.
    std::string marker = "### INVALID LEAKAGE MEASUREMENT\n";
    if (measured) {
        const rampInfo *entry = selected_ramp(si);
        int32_t counts = 0;
        status = qb_pifoc_leakage(si, entry ? &entry->rh : nullptr, &counts);
        if (status == 0) {
            double ua = PIFOC_UA_PER_COUNT * counts;
            if (leakage_in_range(ua)) {
                // Stored only after the range check, so a bad reading leaves the previous leakage
                // for later gain calculations.
                pi->leakage = counts;
                valid = true;
            } else {
                char m[96];
                std::snprintf(m, sizeof m, "### LEAKAGE IS OUT OF RANGE [%g,%g] uA\n", PIFOC_LEAKAGE_MIN_UA,
                              PIFOC_LEAKAGE_MAX_UA);
                marker = m;
                u_print_hook("xr_update_pifoc_leakage: leakage = %g uA is out of range [%g,%g]\n", ua,
                             PIFOC_LEAKAGE_MIN_UA, PIFOC_LEAKAGE_MAX_UA);
                status = ERR_PIFOC_LEAKAGE;
            }
        }
    }
    if (!log_always && !measured)
        return 0;
    // With log_always the line shows the stored leakage, even an older one; otherwise a failed
    // reading is logged as 0.
    int32_t logged = valid || log_always ? pi->leakage : 0;
    PifocLine &line = pifoc_line_in_progress();
    line.p1 = pifoc_part1(now, logged, measured);
    line.p3 = pifoc_part3(now);
    line.open = true;
    // Both ways into this block imply that a reading was made, so !valid here means a failed one
    // and not a skipped one. The line is closed because no gain will follow.
    if (!log_always || status != 0) {
        std::string text = pifoc_line(line.p1, pifoc_part2(0, 0, 0, 0, 0), line.p3);
        if (!valid)
            text += marker;
        line.open = false;
        xr_log_pifoc_diagnostic(si, text.c_str());
    }
    return status;
}

int32_t xr_measure_pifoc_leakage(sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (!si->expansionBd)
        return ERR_INVALID_PARAM;
    if (si->rampInfo == nullptr || si->nRamps < 1)
        return ERR_NO_RAMP_INFO;
    rampInfo *entry = selected_ramp(si);
    if (entry == nullptr || entry->rh.compFilter == 0)
        return ERR_INVALID_PARAM;
    // A leakage failure returns here, before the ramp's compensation load is sent to the board.
    if (int32_t status = xr_update_pifoc_leakage(si, 1))
        return status;
    return qb_pifoc_compLoad(si, entry->slot, &entry->rh);
}

int32_t xr_get_pifoc_comp_gain(sysInfo *si, double *gain)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (!si->expansionBd || si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    if (si->rampInfo == nullptr || si->nRamps < 1)
        return ERR_NO_RAMP_INFO;
    *gain = 0;
    rampInfo *entry = selected_ramp(si);
    if (entry == nullptr)
        return ERR_NO_RAMP_INFO;
    const rr_ramp_hdr_t &h = entry->rh;
    if (h.adcMid == 0)
        return ERR_INVALID_PARAM;
    if (int32_t status = qb_pc_ramp_done(si))
        return status;
    int32_t mn = 0, mx = 0, first = 0, mid = 0, last = 0, vmin = 0, vmax = 0;
    if (int32_t status = qb_pifoc_comp(si, &mn, &mx, &first, &mid, &last, &vmin, &vmax))
        return status;
    const pifocInfo *pi = si->pifocInfo;
    int64_t span = int64_t(mid) - pi->leakage;
    // The expected current rise divided by the measured one, each less its own leakage: (10000 +
    // 2000) / (8000 + 2000) = 1.2 when both leakages are -2000. A zero span would divide by zero;
    // 9.9999 stands in and lies above every upper limit below, so it is rejected.
    double g = span == 0 ? 9.9999 : double(int64_t(h.adcMid) - h.leakage) / double(span);
    double now = u_time_sec();
    PifocLine &line = pifoc_line_in_progress();
    // With no leakage line waiting, the first and last parts are made now, from the stored leakage
    // and marked as not measured.
    if (!line.open) {
        line.p1 = pifoc_part1(now, pi->leakage, false);
        line.p3 = pifoc_part3(now);
    }
    std::string p2 = pifoc_part2(entry->usrScanLen, PIFOC_UA_PER_COUNT * first, PIFOC_UA_PER_COUNT * mid,
                                 PIFOC_UA_PER_COUNT * last, g);
    std::string text = pifoc_line(line.p1, p2, line.p3);
    line.open = false;
    bool early = now - pifocInitTime <= kEarlySec;
    // The limits depend on grabSkip and on the time since initialisation. With grabSkip 0 a gain
    // of 1.4 passes after 500 s (limit 1.5) but fails after 700 s (limit 1.3).
    double lo = h.grabSkip < 3 ? 0.8 : 0.2;
    double hi = h.grabSkip < 3 ? (early ? 1.5 : 1.3) : (early ? 3.0 : 2.2);
    if (!(g >= lo && g <= hi)) {
        char m[96];
        std::snprintf(m, sizeof m, "### GAIN IS OUT OF RANGE [%g,%g]\n", lo, hi);
        xr_log_pifoc_diagnostic(si, (text + m).c_str());
        u_print_hook("xr_get_pifoc_comp_gain: gain = %g is out of range [%g,%g]\n", g, lo, hi);
        return ERR_PIFOC_GAIN;
    }
    // The log keeps the raw ratio, while the caller gets it divided by a positive scanCal: 1.2
    // with scanCal 1.5 returns 0.8.
    xr_log_pifoc_diagnostic(si, text.c_str());
    *gain = h.scanCal > 0 ? g / h.scanCal : g;
    return 0;
}
