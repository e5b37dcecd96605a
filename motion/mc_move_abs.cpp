// Absolute moves of the named axes (X and Y together, roll and pitch together, Z, T) and of any
// axis, each inside the frame that saves the joystick and report states while it waits.
#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"

namespace {

// The comparison is strict, so MC_NO_POS itself and anything above it mean "leave this axis
// alone". A NaN compares false and counts as not given too.
bool given(double value)
{
    return value < double(MC_NO_POS);
}

// An axis a given value needs: it must exist and be active.
int32_t check_axis(const motionCtrlInfo *mci, uint16_t axis)
{
    // The range test has to come first, because a named axis the controller lacks holds an index
    // outside the array.
    if (axis >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    return mci->axis[axis].exists ? 0 : ERR_MC_AXIS_INACTIVE;
}

// Hands the status back unchanged, so that callers can print and return in one statement.
int32_t report(const char *name, int32_t st)
{
    if (st != 0)
        u_print_hook("%s failed: %s\n", name, err_name(st));
    return st;
}

// One axis: the frame, absolute mode, the point move and the wait.
int32_t move_one(motionCtrlInfo *mci, uint16_t axis, float value, uint8_t wait)
{
    McMoveFrame frame;
    // A frame that fails halfway has flagged only what it pushed. The steps below are skipped, but
    // mc_move_frame_end still runs and undoes that part.
    int32_t st = mc_move_frame_begin(mci, wait, &frame);
    if (st == 0)
        st = mc_ensure_mode(mci, axis, MC_MODE_ABSOLUTE);
    // The mode has to be absolute before this call: mc_points looks at it to decide whether the
    // value is a position, with limits and zeros, or a plain distance.
    if (st == 0)
        st = mc_point(mci, axis, value);
    if (st == 0 && wait) {
        mc_settle(mci);
        st = mc_wait_for_stop(mci, axis);
    }
    return mc_move_frame_end(mci, frame, st);
}

}  // namespace

int32_t mc_move_xy_abs(motionCtrlInfo *mci, double x, double y, uint8_t wait)
{
    const bool has_x = given(x), has_y = given(y);
    if (!has_x && !has_y) {
        u_print_hook("mc_move_xy_abs: X and Y position values are invalid\n");
        return report("mc_move_xy_abs", ERR_PARAM_OUT_OF_RANGE);
    }
    // Only axes with a given coordinate are checked, and before the frame begins, so a refusal
    // leaves joysticks and reports untouched.
    int32_t st = has_x ? check_axis(mci, mci->x_axis) : 0;
    if (st == 0 && has_y)
        st = check_axis(mci, mci->y_axis);
    if (st != 0)
        return report("mc_move_xy_abs", st);
    McMoveFrame frame;
    st = mc_move_frame_begin(mci, wait, &frame);
    if (st == 0 && has_x)
        st = mc_ensure_mode(mci, mci->x_axis, MC_MODE_ABSOLUTE);
    if (st == 0 && has_y)
        st = mc_ensure_mode(mci, mci->y_axis, MC_MODE_ABSOLUTE);
    // Both coordinates go into one call so that the controller holds them and releases them
    // together.
    if (st == 0)
        st = mc_coordinate(mci, mci->x_axis, mci->y_axis, has_x ? float(x) : MC_NO_POS, has_y ? float(y) : MC_NO_POS);
    if (st == 0 && wait) {
        // Both axes are already moving, so waiting for one after the other takes no longer than
        // the slower of the two.
        mc_settle(mci);
        if (has_x)
            st = mc_wait_for_stop(mci, mci->x_axis);
        if (st == 0 && has_y)
            st = mc_wait_for_stop(mci, mci->y_axis);
    }
    return report("mc_move_xy_abs", mc_move_frame_end(mci, frame, st));
}

// Roll and pitch are sent here directly through mc_issue_move instead of mc_points, so this
// function does its own holding, releasing and adding of zeros.
int32_t mc_move_rp_abs(motionCtrlInfo *mci, double roll, double pitch, uint8_t wait)
{
    const bool has_r = given(roll), has_p = given(pitch);
    if (!has_r && !has_p) {
        u_print_hook("mc_move_rp_abs: Roll and Pitch position values are invalid\n");
        return report("mc_move_rp_abs", ERR_PARAM_OUT_OF_RANGE);
    }
    int32_t st = has_r ? check_axis(mci, mci->r_axis) : 0;
    if (st == 0 && has_p)
        st = check_axis(mci, mci->p_axis);
    if (st != 0)
        return report("mc_move_rp_abs", st);
    McMoveFrame frame;
    st = mc_move_frame_begin(mci, wait, &frame);
    // True while the controller may still hold queued moves that a failure would have to cancel.
    bool held = false;
    if (st == 0) {
        st = mc_dispatch.delay_motion(mci, 1);
        held = st == 0;
    }
    const struct {
        bool has;
        uint16_t axis;
        double value;
    } moves[] = {{has_r, mci->r_axis, roll}, {has_p, mci->p_axis, pitch}};
    // Begun once for both axes, so that they share a move number and an axis error of one stops
    // the other.
    if (st == 0)
        mc_begin_move(mci);
    for (const auto &m : moves) {
        if (st != 0 || !m.has)
            continue;
        const mc_axis_t &a = mci->axis[m.axis];
        st = mc_ensure_mode(mci, m.axis, MC_MODE_ABSOLUTE);
        // The controller counts from its own zero, so both offsets are added to the user position:
        // roll 2.0 with zero 0.5 and user zero -0.25 is sent as 2.25.
        if (st == 0)
            st = mc_issue_move(mci, m.axis, float(m.value + a.zero + a.user_zero));
    }
    if (st == 0) {
        st = mc_dispatch.delay_motion(mci, 0);
        // After a successful release nothing is held any more, so a later failure of the wait
        // cancels nothing. If the release itself fails, the flag stays set and the queue is
        // cancelled below.
        held = held && st != 0;
    }
    if (st == 0 && wait) {
        mc_settle(mci);
        if (has_r)
            st = mc_wait_for_stop(mci, mci->r_axis);
        if (st == 0 && has_p)
            st = mc_wait_for_stop(mci, mci->p_axis);
    }
    if (st != 0 && held)
        mc_dispatch.cancel_delayed_motion(mci);
    return report("mc_move_rp_abs", mc_move_frame_end(mci, frame, st));
}

int32_t mc_move_z_abs(motionCtrlInfo *mci, double z, uint8_t wait)
{
    int32_t st = check_axis(mci, mci->z_axis);
    if (st == 0)
        st = move_one(mci, mci->z_axis, float(z), wait);
    return report("mc_move_z_abs", st);
}

int32_t mc_move_t_abs(motionCtrlInfo *mci, double t, uint8_t wait)
{
    int32_t st = check_axis(mci, mci->t_axis);
    if (st == 0)
        st = move_one(mci, mci->t_axis, float(t), wait);
    return report("mc_move_t_abs", st);
}

int32_t mc_move_axis_abs(motionCtrlInfo *mci, int32_t axis, int32_t selector, double target, uint8_t wait)
{
    if (axis < 0 || axis >= MC_N_AXES)   // refused before the record's axis is touched
        return report("mc_move_axis_abs", ERR_MC_INVALID_AXIS);
    const uint16_t a = uint16_t(axis);
    McMoveFrame frame;
    int32_t st = mc_move_frame_begin(mci, wait, &frame);
    if (st == 0)
        st = mc_ensure_mode(mci, a, MC_MODE_ABSOLUTE);
    float value = float(target);
    if (st == 0 && selector < 0) {
        // Steps convert to a user position only once home is known. The range test is written as a
        // negation so that a NaN fails it as well, and it precedes the cast, which is undefined
        // for values outside int32_t. A target of -1500.7 becomes step -1500.
        if (!mci->axis[a].home)
            st = ERR_MC_NO_HOME;
        else if (!(std::trunc(target) >= double(INT32_MIN) && std::trunc(target) <= double(INT32_MAX)))
            st = ERR_MC_RANGE;
        else
            value = mc_steps_to_pos(mci, a, int32_t(std::trunc(target)));
    }
    // mc_point expects a user position, which is why a step target was converted: the zeros
    // mc_steps_to_pos subtracted are added again in check_coordinate.
    if (st == 0)
        st = mc_point(mci, a, value);
    if (st == 0 && wait) {
        mc_settle(mci);
        st = mc_wait_for_stop(mci, a);
    }
    return report("mc_move_axis_abs", mc_move_frame_end(mci, frame, st));
}
