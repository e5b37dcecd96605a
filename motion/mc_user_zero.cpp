// User zeros: setting, clearing and asking them per axis, and the focus and tilt zeros that make the
// present Z, roll and pitch read 0.
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"

namespace {

// Makes the present position of an axis read 0: user zero 0, read, user zero := the reading.
int32_t zero_here(motionCtrlInfo *mci, uint16_t axis)
{
    // The old zero must go before the read: at 5.0 with a zero of 2.0 the axis reads 3.0, and
    // storing that 3.0 would leave it reading 2.0. This first call also refuses an axis that is
    // missing, inactive or not homed, so the read below is never reached for one.
    if (int32_t st = mc_set_user_zero(mci, axis, 0.0f))
        return st;
    float position = MC_NO_POS;
    if (int32_t st = mc_get_pos(mci, axis, &position))
        return st;
    return mc_set_user_zero(mci, axis, position);
}

// Tests only the indexes, so that axis[] can be subscripted; callers look at the exists flags
// themselves. The record must not be null.
bool both_exist(const motionCtrlInfo *mci)
{
    return mci->r_axis < MC_N_AXES && mci->p_axis < MC_N_AXES;
}

}  // namespace

int32_t mc_set_user_zero(motionCtrlInfo *mci, uint16_t axis, float value)
{
    if (axis >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    mc_axis_t &a = mci->axis[axis];
    if (!a.exists)
        return ERR_MC_AXIS_INACTIVE;
    // Tested before the home flag, so an axis that has no home to find is told apart from one that
    // has yet to find it.
    if (a.home_type == 0)
        return ERR_MC_NO_HOME;
    if (!a.home)
        return ERR_MC_AXIS_NOT_HOMED;
    a.user_zero = value;
    // The flag is separate from the value: a user zero of 0.0 still counts as set until
    // mc_clear_user_zero.
    a.user_zero_set = 1;
    return 0;
}

int32_t mc_clear_user_zero(motionCtrlInfo *mci, uint16_t axis)
{
    if (axis >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    mc_axis_t &a = mci->axis[axis];
    if (!a.exists)
        return ERR_MC_AXIS_INACTIVE;
    // Unlike setting, clearing asks nothing about the home, so it also works on an axis that is
    // not homed.
    a.user_zero = 0.0f;
    a.user_zero_set = 0;
    return 0;
}

uint8_t mc_user_zero_is_set(const motionCtrlInfo *mci, uint16_t axis)
{
    // A null record, a bad index and an inactive axis all answer 0, the same as a zero that is not
    // set.
    return mci && axis < MC_N_AXES && mci->axis[axis].exists ? mci->axis[axis].user_zero_set : 0;
}

int32_t mc_set_z_user_zero(motionCtrlInfo *mci, float value)
{
    // An absent Z axis is caught by the index check in the callee, but the record is read here
    // first and must not be null.
    return mc_set_user_zero(mci, mci->z_axis, value);
}

int32_t mc_clear_z_user_zero(motionCtrlInfo *mci)
{
    return mc_clear_user_zero(mci, mci->z_axis);
}

uint8_t mc_z_user_zero_is_set(const motionCtrlInfo *mci)
{
    return mci ? mc_user_zero_is_set(mci, mci->z_axis) : 0;
}

uint8_t mc_pitch_user_zero_is_set(const motionCtrlInfo *mci)
{
    return mci ? mc_user_zero_is_set(mci, mci->p_axis) : 0;
}

uint8_t mc_roll_user_zero_is_set(const motionCtrlInfo *mci)
{
    return mci ? mc_user_zero_is_set(mci, mci->r_axis) : 0;
}

int32_t mc_set_focus_zero(motionCtrlInfo *mci)
{
    // Also covers a null record, which returns ERR_MC_NOT_AVAIL before z_axis is read.
    if (int32_t st = mc_check_status(mci))
        return st;
    const uint16_t z = mci->z_axis;
    if (z >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    const mc_axis_t &a = mci->axis[z];
    if (!a.exists)
        return ERR_MC_AXIS_INACTIVE;
    if (a.home_type == 0) {
        u_print_hook("mc_set_focus_zero: Z axis does not have a home\n");
        return ERR_MC_NO_HOME;
    }
    if (!a.home) {
        u_print_hook("mc_set_focus_zero: Z has not found home\n");
        return ERR_MC_AXIS_NOT_HOMED;
    }
    if (int32_t st = mc_push_joystick(mci, 0))
        return st;
    int32_t st = zero_here(mci, z);
    // Popped whether or not the zeroing worked, to balance the push; the zeroing's error takes
    // precedence over one from the pop.
    int32_t popped = mc_pop_joystick(mci);
    return st ? st : popped;
}

int32_t mc_set_tilt_zero(motionCtrlInfo *mci)
{
    int32_t st = mc_check_status(mci);
    // One tilt axis is enough here: only when both are absent is it an error, while
    // mc_set_tilt_zero_to needs the pair.
    if (st == 0 && mci->r_axis >= MC_N_AXES && mci->p_axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    // Built even after a failed status check, hence the null tests on the record.
    const struct {
        uint16_t axis;
        const char *name;
    } tilt[] = {{mci ? mci->r_axis : MC_AXIS_NOT_FOUND, "Roll"}, {mci ? mci->p_axis : MC_AXIS_NOT_FOUND, "Pitch"}};
    // Both axes are checked before either zero changes, and the first failure ends the checking.
    for (const auto &t : tilt) {
        if (st != 0 || t.axis >= MC_N_AXES)
            continue;
        const mc_axis_t &a = mci->axis[t.axis];
        if (a.home_type == 0) {
            u_print_hook("mc_set_tilt_zero: %s axis does not have a home\n", t.name);
            st = ERR_MC_SET_ZERO;
        } else if (!a.exists) {
            u_print_hook("mc_set_tilt_zero: %s axis is inactive\n", t.name);
            st = ERR_MC_AXIS_INACTIVE;
        } else if (!a.home) {
            st = ERR_MC_AXIS_NOT_HOMED;
        }
    }
    if (st == 0) {
        st = mc_push_joystick(mci, 0);
        // Remembered because st is reused below, and a push that failed must not be popped.
        const bool pushed = st == 0;
        for (const auto &t : tilt) {
            if (st == 0 && t.axis < MC_N_AXES)
                st = zero_here(mci, t.axis);
        }
        if (pushed) {
            int32_t popped = mc_pop_joystick(mci);
            st = st ? st : popped;
        }
    }
    if (st != 0)
        u_print_hook("mc_set_tilt_zero failed: %s\n", err_name(st));
    return st;
}

int32_t mc_set_tilt_zero_to(motionCtrlInfo *mci, float pitch, float roll)
{
    if (!both_exist(mci)) {
        u_print_hook("mc_set_tilt_zero_to: The Roll and/or Pitch axis does not exist\n");
        return ERR_MC_INVALID_AXIS;
    }
    mc_axis_t &p = mci->axis[mci->p_axis];
    mc_axis_t &r = mci->axis[mci->r_axis];
    if (!p.exists || !r.exists) {
        u_print_hook("mc_set_tilt_zero_to: The Roll and/or Pitch axis does is not active\n");
        return ERR_MC_AXIS_INACTIVE;
    }
    if (p.home_type == 0 || r.home_type == 0) {
        u_print_hook("mc_set_tilt_zero_to: The Roll and/or Pitch axis does not have a home\n");
        return ERR_MC_NO_HOME;
    }
    if (!p.home || !r.home) {
        u_print_hook("mc_set_tilt_zero_to: The Roll and/or Pitch axis has not been homed\n");
        return ERR_MC_AXIS_NOT_HOMED;
    }
    // The results can be dropped: the checks above already cover each reason mc_set_user_zero has
    // to refuse.
    mc_set_user_zero(mci, mci->p_axis, pitch);
    mc_set_user_zero(mci, mci->r_axis, roll);
    return 0;
}

int32_t mc_unset_tilt_zero(motionCtrlInfo *mci)
{
    if (!both_exist(mci)) {
        u_print_hook("mc_unset_tilt_zero: The Roll and/or Pitch axis does not exist\n");
        return ERR_MC_INVALID_AXIS;
    }
    if (!mci->axis[mci->r_axis].exists || !mci->axis[mci->p_axis].exists) {
        u_print_hook("mc_unset_tilt_zero: The Roll and/or Pitch axis does is not active\n");
        return ERR_MC_AXIS_INACTIVE;
    }
    mc_clear_user_zero(mci, mci->p_axis);
    return mc_clear_user_zero(mci, mci->r_axis);
}
