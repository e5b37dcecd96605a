// The Tessil controller's moves and step positions: a target or distance corrected by the axis's
// move table and turned into a step count the controller can take, and the counts read back.
#include <cstdio>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/tessil/mc_tessil.h"

namespace {

// The value a move table makes of a target (absolute) or distance (relative).
int32_t corrected(motionCtrlInfo *mci, uint16_t axis, float *value)
{
    // The caller has already checked the axis number and that move_table is set. On an error
    // *value keeps what it held.
    const mc_axis_t &a = mci->axis[axis];
    double result = 0;
    if (a.mode == MC_MODE_ABSOLUTE) {
        if (mc_interp_table(a.move_table, *value, &result) != 0)
            return ERR_MC_RANGE;
        *value = float(result);
        return 0;
    }
    // A distance has no place of its own in the table, so both ends of the move are looked up and
    // the difference is taken. At position 10 with distance 5, if the table gives 15.2 for 15 and
    // 10.1 for 10, the distance sent on is 5.1.
    float here = MC_NO_POS;
    double from = 0;
    if (mc_get_pos(mci, axis, &here) != 0 || mc_interp_table(a.move_table, double(here) + *value, &result) != 0 ||
        mc_interp_table(a.move_table, here, &from) != 0)
        return ERR_MC_RANGE;
    *value = float(result - from);
    return 0;
}

}  // namespace

int32_t mc_move_tessil(motionCtrlInfo *mci, uint16_t axis, float value)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    // The joystick owns the axis while joy_on is set, so the move is refused before the amplifier
    // or the line is touched.
    if (st == 0 && mci->axis[axis].joy_on) {
        u_print_hook("mc_move_tessil failed: joy_on\n");
        return ERR_MC_MISC;
    }
    // Null only when st is already an error; each use below is behind st == 0 or after the error
    // return.
    mc_axis_t *a = st == 0 ? &mci->axis[axis] : nullptr;
    if (st == 0 && a->can_closed_loop == 1) {
        uint8_t ok = 0;
        st = mc_ccl_clear_fault(mci, axis, 0, &ok);
        if (st == 0 && !ok)
            st = ERR_MC_CAN_AMPLIFIER_FAULT;
    }
    // The table works on positions, not steps, so the correction has to come before the
    // conversion.
    if (st == 0 && a->move_table)
        st = corrected(mci, axis, &value);
    int32_t steps = 0;
    if (st == 0)
        st = mc_pos_to_steps_checked(mci, axis, value, &steps);
    if (st == 0) {
        char text[40];
        std::snprintf(text, sizeof text, "%2s %hu %d", "MV", axis, steps);
        st = mc_tessil_exchange(mci, text, nullptr, nullptr);
    }
    if (st != 0)
        return mc_tessil_failed("mc_move_tessil", st);
    // The move is noted only once the command has gone out. A return of 0 means it was sent, not
    // that the axis has arrived.
    mc_note_move(a, steps);
    return 0;
}

int32_t mc_get_ipos_tessil(motionCtrlInfo *mci, uint16_t axis, int32_t *out)
{
    const bool all = axis == MC_TESSIL_ALL || axis == MC_ALL_AXES;
    // Filled before any check, so a failed call leaves empty markers and not old counts. For all
    // axes, out needs MC_N_AXES entries, and those past the Tessil's own axes stay empty.
    for (int32_t i = 0; i < (all ? MC_N_AXES : 1); ++i)
        out[i] = MC_EMPTY_STEPS;
    int32_t st = mc_check_status(mci);
    if (st == 0 && !all && axis >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && !all && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    // Only a single-axis query insists on an existing, homed axis; the query for all hands back
    // the counts as the controller reports them.
    if (st == 0 && !all && !mci->axis[axis].home)
        st = ERR_MC_NO_HOME;
    std::string reply;
    int64_t counts[MC_TESSIL_AXES] = {};
    if (st == 0)
        st = mc_tessil_exchange(mci, "RP ", "RP", &reply);
    // RP always answers for every axis, and a single axis is picked from the full set. The limits
    // make the casts to int32_t below lossless.
    if (st == 0 && !mc_tessil_numbers(reply, MC_TESSIL_AXES, INT32_MIN, INT32_MAX, counts))
        st = ERR_MC_RECV_FAILED;
    if (st != 0) {
        u_print_hook("mc_get_ipos_tessil() failed: %s\n", err_name(st));
        return st;
    }
    if (!all) {
        out[0] = int32_t(counts[axis]);
        return 0;
    }
    for (int32_t i = 0; i < MC_TESSIL_AXES; ++i)
        out[i] = int32_t(counts[i]);
    return 0;
}
