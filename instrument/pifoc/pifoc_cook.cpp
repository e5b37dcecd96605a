// Driving the PIFOC hard for a while: the cook after power-on and the exercise runs.
#include <cmath>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_pifoc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"

namespace {

// Drives the PIFOC for a set time, either holding fixed levels (xr_cook_pifoc) or repeating cycles
// (xr_exercise_pifoc). The exercise runs on a ramp when rr_get_ramp_index finds one and otherwise
// switches between two offsets. Both tell the optional progress callback the estimated seconds
// left and ask the console's abort hook whether to stop. The cook and the offset exercise finish
// by setting currentOffset again, even after an error or an abort.
struct CookPhase {
    uint16_t level;
    int32_t seconds;
};
constexpr CookPhase kPhases[] = {{50000, 5}, {10000, 7}};
constexpr int32_t kAbortableSteps = 2;   // the last steps of each phase may be aborted

bool aborted()
{
    return u_abort_hook != nullptr && u_abort_hook(nullptr) != 0;
}

void tell(xr_pifoc_progress_fn progress, void *context, int32_t left)
{
    if (progress)
        progress(context, left < 0 ? 0 : left);
}

// One exercise cycle on the ramp: start it, let it run second by second, stop it.
int32_t ramp_cycle(sysInfo *si, int32_t index, int32_t seconds)
{
    if (int32_t status = xr_pifoc_ramp_start(si, index))
        return status;
    for (int32_t s = 0; s < seconds; ++s) {
        u_sleep_ms(1000);
        if (aborted()) {
            // The stop's own status is dropped here, so the caller sees the abort.
            xr_pifoc_ramp_stop(si, 0);
            return ERR_WEXHAVEN_ABORTED;
        }
    }
    return xr_pifoc_ramp_stop(si, 1);
}

}  // namespace

int32_t xr_cook_pifoc(sysInfo *si, xr_pifoc_progress_fn progress, void *context)
{
    if (si == nullptr || si->instrBdType == IB_CAN || si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    // Total of all phases, 5 + 7 = 12 seconds, counted down by one after each full second.
    int32_t left = 0;
    for (const CookPhase &p : kPhases)
        left += p.seconds;
    tell(progress, context, left);
    int32_t status = 0;
    for (const CookPhase &p : kPhases) {
        status = qb_pifoc_level(si, p.level);
        for (int32_t step = 0; status == 0 && step < p.seconds; ++step) {
            tell(progress, context, left);
            // Asked before the wait, and only when a progress callback was given; without one the
            // cook cannot be aborted. In the 5-second phase this covers steps 3 and 4, counted
            // from 0.
            if (progress && step >= p.seconds - kAbortableSteps && aborted()) {
                status = ERR_WEXHAVEN_ABORTED;
                break;
            }
            u_sleep_ms(1000);
            --left;
        }
        if (status != 0)
            break;
    }
    // An aborted or failed cook does not count as cooked.
    if (status == 0)
        si->pifocInfo->cooked = 1;
    // The PIFOC goes back to its offset on every path.
    int32_t back = xr_set_pifoc_offset(si, si->pifocInfo->currentOffset, 1);
    // The first error wins; the status of the return to the offset shows only when the cook itself
    // succeeded.
    return status ? status : back;
}

int32_t xr_exercise_pifoc(sysInfo *si, int32_t cycles, xr_pifoc_progress_fn progress, void *context)
{
    if (si == nullptr || si->instrBdType == IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->pifocInfo == nullptr)
        return ERR_INVALID_PARAM;
    int32_t index = rr_get_ramp_index(si, RAMP_SWLI, -1, 25.0, -1, -1.0, 0);
    int32_t status = 0;
    if (index >= 0) {
        // Rounded to whole seconds, since ramp_cycle waits in one-second steps: a rampDuration of
        // 2600 gives 3.
        int32_t seconds = int32_t(std::lround(si->rampInfo[index].rampDuration / 1000.0));
        double per_cycle = seconds + 2;
        // A ramp without a slot must be loaded before it can start, and the first estimate allows
        // 8 seconds for that: 3-second ramps over 4 cycles announce 5 x 4 + 8 = 28. A failed load
        // returns before any cycle runs.
        if (si->rampInfo[index].slot == RAMP_SLOT_NONE) {
            tell(progress, context, int32_t(per_cycle * cycles) + 8);
            if ((status = rr_load_ramp(si, index)) != 0)
                return status;
        }
        for (int32_t c = 0; c < cycles && status == 0; ++c) {
            tell(progress, context, int32_t(std::lround(per_cycle * (cycles - c))));
            double start = u_time_sec();
            status = ramp_cycle(si, index, seconds);
            // The measured time replaces the guess for the next report: 6.2 seconds with 3 cycles
            // left is shown as 19.
            per_cycle = u_time_sec() - start;
        }
    } else {
        const double per_cycle = 4;
        for (int32_t c = 0; c < cycles && status == 0; ++c) {
            tell(progress, context, int32_t(per_cycle * (cycles - c)));
            for (int32_t level : {40000, 20000}) {
                // After an error or an abort at the first level, the second is not set.
                if (status == 0)
                    status = xr_set_pifoc_offset(si, level, 1);
                if (status == 0 && aborted())
                    status = ERR_WEXHAVEN_ABORTED;
            }
        }
        int32_t back = xr_set_pifoc_offset(si, si->pifocInfo->currentOffset, 1);
        if (status == 0)
            status = back;
    }
    tell(progress, context, 0);
    si->pifocInfo->cooked = 1;
    return status;
}
