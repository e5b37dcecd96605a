// The PIFOC part of a serial board's power-on: offsets from the ramp list, the information file,
// the log, the cook, and the compensation deglitch.
#include <cmath>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/pifoc/pifoc.h"
#include "instrument/pifoc/pifoc_line.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"

namespace {

// The bipolar and unipolar offsets of the first ramps of each polarity; false with neither.
bool take_offsets(sysInfo *si, pifocInfo *pi)
{
    pi->bipolarOffset = 0;
    pi->unipolarOffset = 0;
    bool bipolar = false, unipolar = false;
    // The loop ends once one ramp of each polarity is found, so later ramps cannot change the
    // offsets. With ramps u/30000, b/20000, b/21000 it stores unipolar 30000 and bipolar 20000 and
    // does not reach the third.
    for (int32_t i = 0; i < si->nRamps && !(bipolar && unipolar); ++i) {
        const rr_ramp_hdr_t &h = si->rampInfo[i].rh;
        if (h.polar == 'b' && !bipolar) {
            pi->bipolarOffset = h.offset;
            bipolar = true;
        } else if (h.polar == 'u' && !unipolar) {
            pi->unipolarOffset = h.offset;
            unipolar = true;
        }
    }
    // Bipolar wins when both polarities are present. With neither, scanType and currentOffset keep
    // their old values and the caller gives up.
    if (bipolar) {
        pi->scanType = SCAN_BIPOLAR;
        pi->currentOffset = pi->bipolarOffset;
    } else if (unipolar) {
        pi->scanType = SCAN_UNIPOLAR;
        pi->currentOffset = pi->unipolarOffset;
    }
    return bipolar || unipolar;
}

// The time-on from the file (recovery counted since it was saved), else a fresh start.
void start_time_on(sysInfo *si, pifocInfo *pi, double now)
{
    if (xr_load_pifoc_info(si) != 0) {
        // te starts at 1, not 0, because xr_init_pifoc takes te == 0 as "not started yet" and
        // would come here again.
        pi->te = 1;
        pi->t1 = int32_t(now);
        pi->leakage = 0;
    } else {
        // Mode -1 must be set before the update: it makes the time since t1 count as recovery,
        // where mode 1 would add it to te as drive. The 0 makes the update read the clock itself.
        pi->mode = -1;
        xr_update_pifoc_time_on(si, 0);
    }
    if (si->expansionBd) {
        xr_log_pifoc_diagnostic(si, nullptr);
        std::string text = pifoc_line(pifoc_part1(now, pi->leakage, false), pifoc_part2(0, 0, 0, 0, 0), pifoc_part3(now));
        xr_log_pifoc_diagnostic(si, text.c_str());
    }
}

}  // namespace

int32_t xr_init_pifoc(sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    if (si->rampInfo == nullptr || si->nRamps < 1)
        return ERR_NO_RAMP_INFO;
    pifocInfo *pi = si->pifocInfo;
    // With alpha 1 and beta 0 the log model gives 1 + 0 * log10(t) = 1 at any time on, so there is
    // nothing to track; the file, the time-on and the cook are then skipped.
    pi->noTimeModel = !si->expansionBd && pi->alpha == 1.0 && pi->beta == 0.0 ? 1 : 0;
    if (!take_offsets(si, pi))
        return ERR_NO_RAMP_INFO;
    double now = u_time_sec();
    // Set once per process and before start_time_on, whose log line counts its seconds from it.
    // pifocInitTime is renewed at each call, which reopens the wider gain range.
    if (pifocStartTime == 0)
        pifocStartTime = now;
    pifocInitTime = now;
    if (!pi->noTimeModel) {
        if (pi->te == 0)
            start_time_on(si, pi, now);
        else if (si->expansionBd)
            xr_log_pifoc_diagnostic(si, "### RESET\n");
        // A failed cook ends the initialisation before the offset is set; a disabled cook only
        // prints a message and goes on.
        if (!pi->cooked) {
            if (pifocCookEnabled) {
                if (int32_t status = xr_cook_pifoc(si, nullptr, nullptr))
                    return status;
            } else {
                u_print_hook("xr_init_pifoc: skipped pifoc cook\n");
            }
        }
    }
    pi->mode = pi->currentOffset == pi->bipolarOffset ? 1 : -1;
    if (int32_t status = xr_set_pifoc_offset(si, pi->currentOffset, 0))
        return status;
    // The offset was set without waiting, so the settle time is waited out here before the ramp. A
    // deglitch error is printed but does not fail the power-on.
    if (si->expansionBd && si->instrBdSwVers < 6 && pifocDeglitchEnabled) {
        xr_wait_pifoc_settle(si);
        if (int32_t status = xr_pifoc_comp_deglitch(si))
            u_print_hook("xr_init_pifoc: xr_pifoc_comp_deglitch error: %s\n", err_name(status));
    }
    return 0;
}

// Measures the leakage, plays one compensated ramp and then reads the gain. The order matters: the
// leakage opens the log line and supplies the value that the gain calculation subtracts.
int32_t xr_pifoc_comp_deglitch(sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->pifocInfo == nullptr || !si->expansionBd)
        return ERR_INVALID_PARAM;
    int32_t index = rr_get_ramp_index(si, RAMP_SWLI, -1, 10.2, -1, -1.0, 0);
    if (index < 0)
        return ERR_NO_RAMP_INFO;
    rampInfo *entry = &si->rampInfo[index];
    if (entry->rh.compFilter == 0)
        return ERR_RAMP_NOT_COMP;
    if (entry->slot == RAMP_SLOT_NONE) {
        if (int32_t status = rr_load_ramp(si, index))
            return status;
    }
    // Milliseconds rounded to whole seconds, halves upward: 65400 gives 65 and 65500 gives 66.
    int64_t seconds = int64_t(std::floor(entry->rampDuration / 1000.0 + 0.5));
    // The leakage and gain functions take their ramp from rampIndex, not from a parameter. The
    // ramp stays selected after the return.
    si->rampIndex = index;
    if (int32_t status = xr_measure_pifoc_leakage(si))
        return status;
    if (int32_t status = xr_pifoc_ramp_start(si, index))
        return status;
    // The ramp plays its length; the user's stop ends the wait and the ramp.
    const int32_t stopped = u_wait_ms(seconds * 1000);
    xr_pifoc_ramp_stop(si, 0);
    if (stopped != 0)
        return stopped;
    double gain = 0;
    // The gain value is dropped; the call serves for its log line and its range check, whose
    // status is returned.
    return xr_get_pifoc_comp_gain(si, &gain);
}
