// Point moves: the checks and conversion of every given coordinate, the moves held by the
// controller until all are queued, the final approach from the positive side when an axis has
// backlash; and the frame every move keeps around itself.
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"

namespace {

// A NaN compares false here and so leaves its axis alone, like MC_NO_POS.
bool given(float coordinate)
{
    return coordinate < MC_NO_POS;
}

// The checks of one coordinate and, in absolute mode, its conversion to a controller position.
int32_t check_coordinate(const motionCtrlInfo *mci, int32_t i, float *coordinate)
{
    const mc_axis_t &a = mci->axis[i];
    if (!a.exists) {
        u_print_hook("mc_points: axis %d (%c) is inactive\n", i, a.label);
        return ERR_MC_AXIS_INACTIVE;
    }
    // The move frame switches joysticks off beforehand; whoever calls mc_points without a frame
    // has to do that first.
    if (a.joy_on) {
        u_print_hook("mc_points: joystick is ON on axis %d (%c)\n", i, a.label);
        return ERR_MC_MISC;
    }
    // In relative mode neither home nor the travel limits are looked at.
    if (a.mode != MC_MODE_ABSOLUTE)
        return 0;   // a distance, used as it is
    if (!a.home) {
        u_print_hook("mc_points: no home on axis %d (%c)\n", i, a.label);
        return ERR_MC_NO_HOME;
    }
    // The limits apply to the user position, so they are tested before the zeros go in. A
    // coordinate of 1.5 with zero 0.25 and user zero 0.5 is tested as 1.5 and leaves as 2.25.
    if (!mc_pos_within_limits(mci, uint16_t(i), *coordinate)) {
        u_print_hook("mc_points: axis %d (%c) coord=%g out of range [%g,%g]\n", i, a.label, double(*coordinate),
                     double(a.min), double(a.max));
        return ERR_MC_RANGE;
    }
    *coordinate = *coordinate + a.zero + a.user_zero;
    return 0;
}

// The record keeps backlash in micrometres, while the value added to a coordinate is in inches.
float backlash_inches(const mc_axis_t &a)
{
    return float(a.backlash * MC_INCH_PER_UM);
}

int32_t issue_moves(motionCtrlInfo *mci, const float *coords, bool *held, bool *any_backlash)
{
    // From here the controller queues moves without starting them. The flag set next stays true on
    // each early return below, which tells mc_points to cancel the queue.
    if (int32_t st = mc_dispatch.delay_motion(mci, 1))
        return st;
    *held = true;
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (!given(coords[i]))
            continue;
        const mc_axis_t &a = mci->axis[i];
        *any_backlash = *any_backlash || a.backlash != 0;
        // An axis with backlash is first sent past its target: for target 1.0 and a backlash of
        // 0.002 inches it goes to 1.002, and take_up_backlash brings it back.
        float value = a.backlash != 0 ? coords[i] + backlash_inches(a) : coords[i];
        if (int32_t st = mc_issue_move(mci, i, value))
            return st;
    }
    if (int32_t st = mc_dispatch.delay_motion(mci, 0))
        return st;
    *held = false;
    mc_settle(mci);
    return 0;
}

// The final approach of the axes that overshot by their backlash.
int32_t take_up_backlash(motionCtrlInfo *mci, const float *coords)
{
    // Works axis by axis without holding: each one must have stopped at its overshoot before it is
    // sent back. The last approach is only started here; waiting for its end is left to the
    // caller.
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        const mc_axis_t &a = mci->axis[i];
        if (!given(coords[i]) || a.backlash == 0)
            continue;
        if (int32_t st = mc_wait_for_stop(mci, i))
            return st;
        // An absolute axis is sent to the true target, with its zeros already in it. A relative
        // one returns by the overshoot alone: distance 0.5 with 0.002 backlash goes out as 0.502,
        // then -0.002.
        float value = a.mode == MC_MODE_ABSOLUTE ? coords[i] : -backlash_inches(a);
        if (int32_t st = mc_issue_move(mci, i, value))
            return st;
    }
    mc_settle(mci);
    return 0;
}

}  // namespace

void mc_begin_move(motionCtrlInfo *mci)
{
    // The counter is the identity of the move; mc_issue_move copies it into each axis it sends.
    ++mci->move_count;
}

int32_t mc_issue_move(motionCtrlInfo *mci, uint16_t axis, float value)
{
    const int32_t st = mc_dispatch.move(mci, axis, value);
    // A move the controller refused changes nothing in the record: the axis keeps its earlier move
    // number and its mark of having been stopped.
    if (st == 0) {
        mc_axis_t &a = mci->axis[axis];
        a.move_id = mci->move_count;
        a.halted = 0;
    }
    return st;
}

void mc_settle(const motionCtrlInfo *mci)
{
    u_sleep_ms(mci->settle_ms);
}

int32_t mc_ensure_mode(motionCtrlInfo *mci, uint16_t axis, uint16_t mode)
{
    return mci->axis[axis].mode == mode ? 0 : mc_dispatch.set_mode(mci, axis, mode);
}

// Each flag is set right after its own push, so when the second push fails, mc_move_frame_end pops
// just the joystick state.
int32_t mc_move_frame_save(motionCtrlInfo *mci, uint8_t joystick_mask, McMoveFrame *frame)
{
    if (int32_t st = mc_push_joystick(mci, joystick_mask))
        return st;
    frame->joystick_pushed = true;
    if (int32_t st = mc_push_pos_report(mci, 0))
        return st;
    frame->report_pushed = true;
    return 0;
}

int32_t mc_move_frame_begin(motionCtrlInfo *mci, uint8_t wait, McMoveFrame *frame)
{
    if (wait)
        return mc_move_frame_save(mci, 0, frame);
    // Nothing is pushed on this path, so mc_move_frame_end has nothing to restore and joysticks
    // and reports stay off after the move.
    if (int32_t st = mc_dispatch.disable_joystick(mci, MC_ALL_AXES))
        return st;
    return mc_dispatch.disable_pos_report(mci);
}

// Pops in the reverse order of the pushes and tries both even when one fails. An error the move
// already had takes precedence over a restore failure.
int32_t mc_move_frame_end(motionCtrlInfo *mci, const McMoveFrame &frame, int32_t result)
{
    if (frame.report_pushed) {
        int32_t st = mc_pop_pos_report(mci);
        result = result ? result : st;
    }
    if (frame.joystick_pushed) {
        int32_t st = mc_pop_joystick(mci);
        result = result ? result : st;
    }
    return result;
}

int32_t mc_points(motionCtrlInfo *mci, const float coords_in[8])
{
    float coords[MC_N_AXES];
    int32_t st = 0;
    // All coordinates are checked before anything is sent, so one bad coordinate keeps every axis
    // still. The conversion works on a copy, leaving the caller's array alone.
    for (int32_t i = 0; i < MC_N_AXES; ++i) {
        coords[i] = coords_in[i];
        if (st == 0 && given(coords[i]))
            st = check_coordinate(mci, i, &coords[i]);
    }
    bool held = false, any_backlash = false;
    if (st == 0) {
        // The approach that takes up backlash belongs to this same move, since no new one is begun
        // for it.
        mc_begin_move(mci);
        st = issue_moves(mci, coords, &held, &any_backlash);
    }
    if (st == 0 && any_backlash)
        st = take_up_backlash(mci, coords);
    if (st != 0) {
        u_print_hook("mc_points: %s\n", err_name(st));
        if (held)
            mc_dispatch.cancel_delayed_motion(mci);
    }
    return st;
}

int32_t mc_point(motionCtrlInfo *mci, uint16_t axis, float value)
{
    int32_t st = ERR_MC_INVALID_AXIS;
    if (axis < MC_N_AXES) {
        float coords[MC_N_AXES];
        // Filling with MC_NO_POS first leaves every other axis out; a zero would be a real
        // coordinate.
        for (float &c : coords)
            c = MC_NO_POS;
        coords[axis] = value;
        st = mc_points(mci, coords);
    }
    if (st != 0)
        u_print_hook("mc_point() failed - %s\n", err_name(st));
    return st;
}

int32_t mc_coordinate(motionCtrlInfo *mci, uint16_t axis1, uint16_t axis2, float value1, float value2)
{
    int32_t st = 0;
    if (axis1 >= MC_N_AXES) {
        u_print_hook("mc_coordinate: axis1=%d does not exist\n", axis1);
        st = ERR_MC_INVALID_AXIS;
    } else if (axis2 >= MC_N_AXES) {
        u_print_hook("mc_coordinate: axis2=%d does not exist\n", axis2);
        st = ERR_MC_INVALID_AXIS;
    } else {
        float coords[MC_N_AXES];
        for (float &c : coords)
            c = MC_NO_POS;
        coords[axis1] = value1;
        // When both indexes name the same axis, the second value replaces the first.
        coords[axis2] = value2;
        st = mc_points(mci, coords);
    }
    if (st != 0)
        u_print_hook("mc_coordinate() failed - %s\n", err_name(st));
    return st;
}
