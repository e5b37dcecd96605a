// The QSX controller's state and events, and what the device poller asks of it.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/err.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"
#include "motion/poll_ready.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/clock.h"

namespace {

// Reads the controller's state from the library and turns it into the record's state and, for a
// position event, into reported axis positions. mc_get_state_qsx does the read and notes an estop
// or reset in the record; mc_poll_state_qsx calls it for that effect alone, and mc_get_event_qsx
// builds the caller's event on it.
constexpr int64_t kReportSettleMs = 3000;
constexpr uint32_t kStatePositions = 1, kStateNone = 2, kStateReset = 3, kStateEstop = 5;

}  // namespace

// The open bounds admit each value whose truncation fits: 2147483647.9 gives 2147483647 and
// -2147483648.9 gives -2147483648. Beyond them the cast would be undefined, so count stays
// untouched.
bool mc_qsx_steps(double position, int32_t *count)
{
    // Truncation toward zero of a value that fits; anything else has no count.
    if (!std::isfinite(position) || position <= -2147483649.0 || position >= 2147483648.0)
        return false;
    *count = int32_t(position);
    return true;
}

int32_t mc_get_state_qsx(motionCtrlInfo *mci, uint32_t *state)
{
    if (mc_qsx.GetEvent_BHW == nullptr)
        return ERR_MC_NOT_AVAIL;
    if (int32_t st = mc_qsx_map_error(mc_qsx.GetEvent_BHW(mci->handle, state)))
        return st;
    // Other states leave mcState as it was, so an estop or reset noted earlier is not cleared
    // here.
    if (*state == kStateEstop)
        mci->mcState = MC_STATE_ESTOP;
    else if (*state == kStateReset)
        mci->mcState = MC_STATE_RESET;
    return 0;
}

int32_t mc_poll_state_qsx(motionCtrlInfo *mci)
{
    uint32_t state = 0;
    return mc_get_state_qsx(mci, &state);
}

int32_t mc_get_event_qsx(motionCtrlInfo *mci, uint32_t *state, uint32_t *value)
{
    *state = 0;
    *value = 0;
    const int32_t check = mc_check_status(mci);
    // These two codes let the read go on, so an estop or reset state can still reach the caller.
    if (check != 0 && check != ERR_MC_KILL_SWITCH && check != ERR_MC_NEEDS_RESET)
        return check;
    // Within 3000 ms of the last report time a position event is still returned, but pos_rep is
    // not refreshed: at 2999 ms the axes are skipped, at 3000 they are read.
    const bool recent = pl_clock_ms() - mc_pos_report_time_ms < kReportSettleMs;
    uint32_t read = 0;
    if (int32_t st = mc_get_state_qsx(mci, &read))
        return st;
    if (read == kStatePositions && !recent) {
        for (uint16_t i = 0; i < MC_QSX_AXES; ++i) {
            mc_axis_t &a = mci->axis[i];
            a.pos_rep = MC_NO_POS;
            if (a.motor_num == 0)
                continue;
            double steps = 0;
            // On failure the caller sees state 0, while axes earlier in the loop keep their new
            // pos_rep.
            if (int32_t st = mc_qsx_read_position(mci->handle, i, &steps))
                return st;
            int32_t count = 0;
            // A count the controller cannot have (not finite, beyond 32 bits) reports no position.
            if (steps != DBL_MAX && mc_qsx_steps(steps, &count))
                a.pos_rep = mc_steps_to_pos(mci, i, count);
        }
        mci->axis[6].pos_rep = MC_NO_POS;
        mci->axis[7].pos_rep = MC_NO_POS;
    }
    *state = read == kStateNone ? 0 : read;
    return 0;
}

uint32_t mc_get_type_qsx()
{
    return MC_KIND_QSX;
}

int32_t mc_qsx_stub()
{
    return MC_QSX_AXES;
}

int32_t mc_poll_bhw_has_event(void *, int64_t handle)
{
    return mc_qsx.HasEvent_BHW != nullptr ? mc_qsx.HasEvent_BHW(handle) : 0;
}
