// Axis positions: conversion between step counts and user positions, the step cache, the position
// readers and their checks, and the user zeros as the conversions take them.
#include "motion/mc_position.h"

#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

namespace {

// These axes turn and have positions in degrees, so their steps per revolution are divided by 360;
// the others are used per unit directly.
bool is_rotary(char label)
{
    return label == 'R' || label == 'P' || label == 'T';
}

bool usable(const motionCtrlInfo *mci, uint16_t axis)
{
    return mci && axis < MC_N_AXES && mci->axis[axis].exists;
}

// A named axis reader: the axis must exist, be active and have found its home.
struct Reader {
    const char *name;      // "mc_get_x_pos"
    const char *axis;      // "X", "Pitch"
    bool own_missing_line; // prints its own line for a missing axis
};

// The output is set to MC_NO_POS before any check, so a caller that ignores the status does not
// see an old value. Each refusal has its own message, followed by the common failure line.
int32_t read_named(motionCtrlInfo *mci, uint16_t index, const Reader &who, float *out)
{
    *out = MC_NO_POS;
    int32_t st = mc_check_status(mci);
    if (st == 0) {
        if (index >= MC_N_AXES) {
            // Roll and pitch leave this line out and report a missing axis only through the
            // failure line at the end.
            if (who.own_missing_line)
                u_print_hook("%s: %s axis does not exist\n", who.name, who.axis);
            st = ERR_MC_INVALID_AXIS;
        } else if (!mci->axis[index].exists) {
            u_print_hook("%s: %s axis is inactive\n", who.name, who.axis);
            st = ERR_MC_AXIS_INACTIVE;
        } else if (!mci->axis[index].home) {
            u_print_hook("%s: %s axis does not have a home position\n", who.name, who.axis);
            st = ERR_MC_NO_HOME;
        } else {
            st = mc_get_pos(mci, index, out);
        }
    }
    if (st != 0)
        u_print_hook("%s() failed: %s\n", who.name, err_name(st));
    return st;
}

}  // namespace

// Does not check the index or the pointer; callers must. With 2000 steps, pitch 18 and 10
// microsteps the product is 360000, which is 1000 steps per degree for a rotary axis and 360000
// per unit for a linear one.
double mc_steps_per_unit(const motionCtrlInfo *mci, uint16_t axis)
{
    const mc_axis_t &a = mci->axis[axis];
    float factor = float(a.steps) * a.pitch * float(a.microsteps);
    return is_rotary(a.label) ? double(factor) / 360.0 : double(factor);
}

int32_t mc_pos_to_steps_checked(const motionCtrlInfo *mci, uint16_t axis, float position, int32_t *steps)
{
    *steps = 0;
    if (mci == nullptr || axis >= MC_N_AXES)
        return ERR_MC_INVALID_AXIS;
    if (!mci->axis[axis].exists)
        return ERR_MC_AXIS_INACTIVE;
    double product = double(position) * mc_steps_per_unit(mci, axis);
    // Rounds to the nearest step with halves away from zero, the same in both directions: 2.5
    // becomes 3 and -2.5 becomes -3.
    double rounded = product >= 0 ? std::trunc(product + 0.5) : std::trunc(product - 0.5);
    // Has to precede the cast, since converting a double outside the int32_t range is undefined. A
    // NaN position also ends here.
    if (!std::isfinite(rounded) || rounded < double(INT32_MIN) || rounded > double(INT32_MAX))
        return ERR_MC_RANGE;   // a count the controller cannot be given
    *steps = int32_t(rounded);
    return 0;
}

// Returns 0 for a failed conversion as well as for a real step 0; a caller that must tell them
// apart uses the checked form.
int32_t mc_pos_to_steps(const motionCtrlInfo *mci, uint16_t axis, float position)
{
    int32_t steps = 0;
    mc_pos_to_steps_checked(mci, axis, position, &steps);
    return steps;
}

// Keeps the step cache in line with a commanded move: an absolute move replaces the cached count,
// a relative one adds to it. An empty cache stays empty after a relative move, because there is no
// start to add to.
void mc_note_move(mc_axis_t *a, int32_t steps)
{
    a->moved = 1;
    if (a->mode == MC_MODE_ABSOLUTE) {
        a->position = steps;
    } else if (a->position != MC_EMPTY_STEPS) {
        // Summed in 64 bits so that it cannot overflow: 2147483000 plus 1000 exceeds the int32_t
        // maximum. Such a sum, or one equal to the empty marker, empties the cache, and the next
        // reading asks the controller.
        const int64_t sum = int64_t(a->position) + steps;
        a->position = sum >= INT32_MIN && sum <= INT32_MAX && sum != MC_EMPTY_STEPS ? int32_t(sum) : MC_EMPTY_STEPS;
    }
}

void mc_forget_position(motionCtrlInfo *mci, uint16_t axis)
{
    if (mci == nullptr)
        return;
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (axis == MC_ALL_AXES || axis == i)
            mci->axis[i].position = MC_EMPTY_STEPS;
    }
}

// The order matters: the count is divided into a position, corrected by the read table, and only
// then shifted by the zeros, so the table is looked up in the axis's own coordinates.
float mc_steps_to_pos(const motionCtrlInfo *mci, uint16_t axis, int32_t steps)
{
    if (mci == nullptr || axis >= MC_N_AXES)
        return MC_NO_POS;
    const mc_axis_t &a = mci->axis[axis];
    const double factor = double(float(a.steps) * a.pitch * float(a.microsteps));
    // Without this test the division below would give infinity or NaN instead of the agreed
    // MC_NO_POS.
    if (factor == 0)
        return MC_NO_POS;
    double position = is_rotary(a.label) ? steps / (factor / 360.0) : steps / factor;
    if (a.read_table) {
        double corrected = 0;
        if (mc_interp_table(a.read_table, position, &corrected) != 0)
            return MC_NO_POS;
        position = corrected;
    }
    // In single precision, as the zeros are kept: a user zero taken from a reading makes that
    // reading 0 exactly.
    position = double(float(position) - a.zero - mc_get_user_zero(mci, axis));
    if (a.label == 'T') {
        // fmod keeps the sign, leaving a value between -360 and 360. With a Y axis present it is
        // folded further into the half-open range above -180 up to 180: 190 becomes -170, and -190
        // becomes 170.
        position = std::fmod(position, 360.0);
        if (mci->y_axis != MC_AXIS_NOT_FOUND) {
            if (position > 180.0)
                position -= 360.0;
            else if (position <= -180.0)
                position += 360.0;
        }
    }
    return float(position);
}

// For MC_ALL_AXES the output needs room for MC_N_AXES values; for a single axis only the first is
// written. Cached counts are used where possible, and the controller is asked at most once.
int32_t mc_get_pos(motionCtrlInfo *mci, uint16_t axis, float *out)
{
    const bool all = axis == MC_ALL_AXES;
    const int32_t n = all ? MC_N_AXES : 1;
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    // This return comes before the output is filled, so the caller's values are still what they
    // were.
    if (st != 0) {
        u_print_hook("mc_get_pos() failed: %s\n", err_name(st));
        return st;
    }
    int32_t counts[MC_N_AXES];
    bool need_read = false;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = MC_NO_POS;
        const mc_axis_t &a = mci->axis[all ? i : axis];
        counts[i] = a.position;
        // In a reading of all axes, one that does not exist has no say in whether the controller
        // is asked.
        need_read = need_read || ((!all || a.exists) && a.position == MC_EMPTY_STEPS);
    }
    // Only a single-axis request is refused for a missing axis or home; with all axes a
    // nonexistent one just stays at MC_NO_POS.
    if (!all && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    else if (!all && !mci->axis[axis].home)
        st = ERR_MC_NO_HOME;
    if (st == 0 && need_read) {
        int32_t read[MC_N_AXES];
        // One empty cache entry is enough to read all requested axes again. A single axis arrives
        // in the first element, whatever its index.
        st = mc_dispatch.get_ipos(mci, axis, read);
        for (int32_t i = 0; st == 0 && i < n; ++i) {
            mc_axis_t &a = mci->axis[all ? i : axis];
            // An axis under joystick control may move: its count is converted, never cached.
            counts[i] = read[i];
            if (!a.joy_on)
                a.position = read[i];
        }
    }
    for (int32_t i = 0; st == 0 && i < n; ++i) {
        const uint16_t index = uint16_t(all ? i : axis);
        if (counts[i] != MC_EMPTY_STEPS && mci->axis[index].exists)
            out[i] = mc_steps_to_pos(mci, index, counts[i]);
    }
    // With one axis an unknown count is an error; with all of them it shows only as MC_NO_POS in
    // that axis's place.
    if (st == 0 && !all && counts[0] == MC_EMPTY_STEPS)
        st = ERR_MC_GET_POS;
    if (st != 0)
        u_print_hook("mc_get_pos() failed: %s\n", err_name(st));
    return st;
}

int32_t mc_get_x_pos(motionCtrlInfo *mci, float *out)
{
    // A null record yields MC_AXIS_NOT_FOUND, so choosing the index does not dereference it.
    return read_named(mci, mci ? mci->x_axis : MC_AXIS_NOT_FOUND, {"mc_get_x_pos", "X", true}, out);
}

int32_t mc_get_y_pos(motionCtrlInfo *mci, float *out)
{
    return read_named(mci, mci ? mci->y_axis : MC_AXIS_NOT_FOUND, {"mc_get_y_pos", "Y", true}, out);
}

int32_t mc_get_z_pos(motionCtrlInfo *mci, float *out)
{
    return read_named(mci, mci ? mci->z_axis : MC_AXIS_NOT_FOUND, {"mc_get_z_pos", "Z", true}, out);
}

int32_t mc_get_pitch_pos(motionCtrlInfo *mci, float *out)
{
    return read_named(mci, mci ? mci->p_axis : MC_AXIS_NOT_FOUND, {"mc_get_pitch_pos", "Pitch", false}, out);
}

int32_t mc_get_roll_pos(motionCtrlInfo *mci, float *out)
{
    return read_named(mci, mci ? mci->r_axis : MC_AXIS_NOT_FOUND, {"mc_get_roll_pos", "Roll", false}, out);
}

float mc_get_user_zero(const motionCtrlInfo *mci, uint16_t axis)
{
    // An axis that is missing or inactive gives 0, which leaves a position unchanged when
    // subtracted.
    return usable(mci, axis) ? mci->axis[axis].user_zero : 0.0f;
}

float mc_get_z_user_zero(const motionCtrlInfo *mci)
{
    return mci ? mc_get_user_zero(mci, mci->z_axis) : 0.0f;
}

float mc_get_pitch_user_zero(const motionCtrlInfo *mci)
{
    return mci ? mc_get_user_zero(mci, mci->p_axis) : 0.0f;
}

float mc_get_roll_user_zero(const motionCtrlInfo *mci)
{
    return mci ? mc_get_user_zero(mci, mci->r_axis) : 0.0f;
}
