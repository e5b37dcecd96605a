// Relative moves: one axis with backlash take-up, roll and pitch, both tilt axes together, and Z by
// micro-inches.
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

namespace {

// The backlash that is taken up: the given one when it has the delta's sign, else none.
double take_up(double delta, double backlash)
{
    // With a backlash of 0.02, a delta of 0.1 gives 0.02 and a delta of -0.1 gives 0. A move
    // against the backlash's sign already arrives from the wanted side and needs no extra travel.
    return (delta > 0 && backlash > 0) || (delta < 0 && backlash < 0) ? backlash : 0.0;
}

bool usable_delta(double delta)
{
    // MC_NO_POS and anything above it means that the axis is not to move, as does 0. A NaN fails
    // the first comparison and is left out too.
    return delta < double(MC_NO_POS) && delta != 0;
}

int32_t adjust_named(motionCtrlInfo *mci, uint16_t axis, double delta, double backlash, uint8_t wait, const char *name)
{
    int32_t st = mc_adjust_axis(mci, axis, delta, backlash, wait);
    if (st != 0)
        u_print_hook("%s failed: %s\n", name, err_name(st));
    return st;
}

}  // namespace

int32_t mc_adjust_axis(motionCtrlInfo *mci, uint16_t axis, double delta, double backlash, uint8_t wait)
{
    if (axis >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    if (!mci->axis[axis].exists)
        return ERR_MC_AXIS_INACTIVE;
    // A zero delta returns before the move frame is opened, so it causes no mode change and no
    // wait.
    if (delta == 0)
        return 0;
    McMoveFrame frame;
    int32_t st = mc_move_frame_begin(mci, wait, &frame);
    if (st == 0)
        st = mc_ensure_mode(mci, axis, MC_MODE_RELATIVE);
    const double b = take_up(delta, backlash);
    if (st == 0) {
        mc_begin_move(mci);
        // The move overshoots by the backlash and the second move returns it: delta 0.1 with
        // backlash 0.02 travels 0.12 and then -0.02, ending 0.1 from the start.
        st = mc_issue_move(mci, axis, float(delta + b));
    }
    // With backlash the first move is waited for even when wait is 0, since the return move may
    // only start once the axis stands.
    if (st == 0 && (b != 0 || wait)) {
        mc_settle(mci);
        st = mc_wait_for_stop(mci, axis);
    }
    if (st == 0 && b != 0) {
        st = mc_issue_move(mci, axis, float(-b));
        // Without wait, the call returns while the take-back may still be running.
        if (st == 0 && wait) {
            mc_settle(mci);
            st = mc_wait_for_stop(mci, axis);
        }
    }
    return mc_move_frame_end(mci, frame, st);
}

int32_t mc_adjust_roll(motionCtrlInfo *mci, double delta, double backlash, uint8_t wait)
{
    return adjust_named(mci, mci->r_axis, delta, backlash, wait, "mc_adjust_roll");
}

int32_t mc_adjust_pitch(motionCtrlInfo *mci, double delta, double backlash, uint8_t wait)
{
    return adjust_named(mci, mci->p_axis, delta, backlash, wait, "mc_adjust_pitch");
}

int32_t mc_adjust_tilt(motionCtrlInfo *mci, double roll_delta, double pitch_delta, double roll_backlash,
                       double pitch_backlash, uint8_t wait)
{
    // One entry for roll and one for pitch, so every stage below handles both in the same loop.
    // The backlash is filled in afterwards, already reduced to 0 where it does not apply.
    struct Tilt {
        bool use;
        uint16_t axis;
        double delta, backlash;
    } axes[2] = {{usable_delta(roll_delta), mci ? mci->r_axis : MC_AXIS_NOT_FOUND, roll_delta, 0},
                 {usable_delta(pitch_delta), mci ? mci->p_axis : MC_AXIS_NOT_FOUND, pitch_delta, 0}};
    axes[0].backlash = take_up(roll_delta, roll_backlash);
    axes[1].backlash = take_up(pitch_delta, pitch_backlash);
    int32_t st = mc_check_status(mci);
    // Both axes are checked before anything is started, so a missing pitch axis also keeps roll
    // from moving. An axis that is not used is not checked.
    for (const Tilt &t : axes) {
        if (st == 0 && t.use)
            st = t.axis >= MC_N_AXES ? ERR_MC_INVALID_AXIS : mci->axis[t.axis].exists ? 0 : ERR_MC_AXIS_INACTIVE;
    }
    McMoveFrame frame;
    // held tells whether moves are still being kept back, and framed whether a frame was begun;
    // the clean-up at the end acts on these two.
    bool held = false, framed = false;
    if (st == 0) {
        st = mc_move_frame_begin(mci, wait, &frame);
        framed = true;
    }
    // The moves by delta and backlash, released together.
    if (st == 0) {
        mc_begin_move(mci);
        st = mc_dispatch.delay_motion(mci, 1);
        held = st == 0;
    }
    for (const Tilt &t : axes) {
        if (st != 0 || !t.use)
            continue;
        st = mc_ensure_mode(mci, t.axis, MC_MODE_RELATIVE);
        if (st == 0)
            st = mc_issue_move(mci, t.axis, float(t.delta + t.backlash));
    }
    if (st == 0) {
        st = mc_dispatch.delay_motion(mci, 0);
        // A failed release leaves held true, so the clean-up still cancels the waiting moves. A
        // successful one clears it.
        held = held && st != 0;
        mc_settle(mci);
    }
    // An axis with backlash has to stand before its take-back is issued, whatever wait says; one
    // without is waited for here only on request.
    for (const Tilt &t : axes) {
        if (st == 0 && t.use && (t.backlash != 0 || wait))
            st = mc_wait_for_stop(mci, t.axis);
    }
    // The backlash taken back, released together.
    if (st == 0) {
        st = mc_dispatch.delay_motion(mci, 1);
        held = st == 0;
    }
    for (const Tilt &t : axes) {
        if (st == 0 && t.use && t.backlash != 0)
            st = mc_issue_move(mci, t.axis, float(-t.backlash));
    }
    if (st == 0) {
        st = mc_dispatch.delay_motion(mci, 0);
        held = held && st != 0;
        mc_settle(mci);
    }
    for (const Tilt &t : axes) {
        if (st == 0 && wait && t.use && t.backlash != 0)
            st = mc_wait_for_stop(mci, t.axis);
    }
    // After an error between hold and release, the moves already issued are still waiting in the
    // controller and are cancelled before the frame is closed.
    if (st != 0 && held)
        mc_dispatch.cancel_delayed_motion(mci);
    if (framed)
        st = mc_move_frame_end(mci, frame, st);
    if (st != 0)
        u_print_hook("mc_adjust_tilt failed: %s\n", err_name(st));
    return st;
}

int32_t mc_adjust_focus(motionCtrlInfo *mci, double delta_uin)
{
    int32_t st = 0;
    // Here MC_NO_POS is an error, whereas mc_adjust_tilt takes it as leaving the axis out.
    if (delta_uin >= double(MC_NO_POS)) {
        u_print_hook("mc_adjust_focus: Z delta value is invalid\n");
        st = ERR_PARAM_OUT_OF_RANGE;
    } else if (mci->z_axis >= MC_N_AXES) {
        st = ERR_MC_INVALID_AXIS;
    } else if (!mci->axis[mci->z_axis].exists) {
        st = ERR_MC_AXIS_INACTIVE;
    }
    // The zero test comes after the axis checks, so a missing Z axis is reported even for a delta
    // of 0.
    if (st == 0 && delta_uin == 0)
        return 0;
    McMoveFrame frame;
    if (st == 0)
        st = mc_move_frame_begin(mci, 1, &frame);   // always saved and switched off
    if (st == 0)
        st = mc_ensure_mode(mci, mci->z_axis, MC_MODE_RELATIVE);
    if (st == 0) {
        mc_begin_move(mci);
        // Micro-inches become inches: a delta of 250 is issued as 0.00025.
        st = mc_issue_move(mci, mci->z_axis, float(delta_uin * 1e-6));
    }
    if (st == 0) {
        mc_settle(mci);
        st = mc_wait_for_stop(mci, mci->z_axis);
    }
    st = mc_move_frame_end(mci, frame, st);
    if (st != 0)
        u_print_hook("mc_adjust_focus failed: %s\n", err_name(st));
    return st;
}
