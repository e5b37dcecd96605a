// The QSX backend's simple axis operations: configuration, rates, modes, position reports, stop,
// revision and configuration, per-axis reports and the joystick queue.
#include <cmath>
#include <cstdio>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/clock.h"

namespace {

// Carries out axis operations by checking the controller state, resolving the axis argument,
// calling the wrapper library through the mc_qsx table and mapping its result to an error code.
// The motionCtrlInfo record mirrors what was sent: a field changes only after the related library
// call succeeded. Acceleration, velocity and mode share one routine that takes a sender and the
// field to update. The register conversions are the inverse of the two rate senders, so both
// directions must use the same constants.
constexpr double kAccelScale = 9.77e8;
constexpr double kVelocityClock = 8e6;
constexpr double kVelocityRange = 32768.0;
// These are both the upper limits the setters accept and the ceilings of the register conversions.
constexpr uint16_t kAccelMax = 32767, kVelocityMax = 16383;

// The controller state check every operation starts with.
int32_t checked(const char *name, motionCtrlInfo *mci)
{
    // The callers dereference mci as soon as this returns 0, so it has to come first in them; a
    // null mci is only guarded here for the handle.
    const int32_t st = mc_check_status(mci);
    return st != 0 ? mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED) : 0;
}

// Sends a value to the axis (all: each existing axis) and keeps it in the field on success.
int32_t per_axis(const char *name, motionCtrlInfo *mci, uint16_t axis, uint16_t value, uint16_t lo, uint16_t hi,
                 int32_t (*send)(motionCtrlInfo *, uint16_t, uint16_t), uint16_t mc_axis_t::*field)
{
    // Nothing is sent until axis, range and presence have been checked, in that order. The range
    // test applies to all axes too, but the inactive error is only for a single axis.
    if (int32_t st = checked(name, mci))
        return st;
    uint16_t first = 0, last = 0;
    bool all = false;
    int32_t st = 0;
    if (!mc_qsx_axes(axis, &first, &last, &all))
        st = ERR_MC_INVALID_AXIS;
    else if (value < lo || value > hi)
        st = ERR_PARAM_OUT_OF_RANGE;
    else if (!all && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    // A nonzero st from the checks keeps the loop from starting, which matters because first and
    // last are not set for an invalid axis. For all axes the first failure ends the loop, and axes
    // already done keep the new value in both controller and record.
    for (uint16_t i = first; st == 0 && i <= last; ++i) {
        if (!mci->axis[i].exists)
            continue;
        st = send(mci, i, value);
        if (st == 0)
            mci->axis[i].*field = value;
    }
    return st != 0 ? mc_qsx_failed(name, st, mci->handle) : 0;
}

// The register is a divisor, so a larger value means a slower acceleration: with mult 1, 977 gives
// 9.77e8 / 977 = 1,000,000 steps/s^2 and 1954 gives 500,000. The lower limit of 1 in per_axis
// keeps value from being 0 here.
int32_t send_accel(motionCtrlInfo *mci, uint16_t i, uint16_t value)
{
    const double rate = kAccelScale / (double(mci->axis[i].mult) * double(value));
    return mc_qsx_map_error(mc_qsx.SetAcceleration_BHW(mci->handle, i, rate));
}

// Here the rate grows with the register: with mult 1, 4096 gives 4096 * 8e6 / 32768 = 1,000,000
// steps/s, and with mult 2 half of that.
int32_t send_velocity(motionCtrlInfo *mci, uint16_t i, uint16_t value)
{
    const double rate = double(value) * kVelocityClock / (double(mci->axis[i].mult) * kVelocityRange);
    return mc_qsx_map_error(mc_qsx.SetVelocity_BHW(mci->handle, i, rate));
}

int32_t send_mode(motionCtrlInfo *mci, uint16_t i, uint16_t mode)
{
    return mc_qsx_map_error(mc_qsx.SetMoveMode_BHW(mci->handle, i, mode));
}

// A register from a rate: clamped before the integer part is taken, so an acceleration of 0 or a
// rate that is not finite still gives a register the controller takes.
uint16_t clamp_register(double value, uint16_t max)
{
    // Comparing with max + 1 lets a fraction above max be cut off normally: 32767.4 still becomes
    // 32767. The cast below is only defined for values that fit in 16 bits, so both limits must be
    // tested before it.
    if (!std::isfinite(value) || value >= double(max) + 1.0)
        return max;
    if (value < 1.0)
        return 1;
    return uint16_t(value);
}

}  // namespace

bool mc_qsx_axes(uint16_t axis, uint16_t *first, uint16_t *last, bool *all)
{
    *all = axis == MC_QSX_ALL || axis == MC_ALL_AXES;
    // Axis 7 falls between the two values for all and is rejected here. Then *all is false, but
    // *first and *last stay untouched.
    if (!*all && axis >= MC_QSX_AXES)
        return false;
    *first = *all ? 0 : axis;
    *last = *all ? MC_QSX_AXES - 1 : axis;
    return true;
}

uint16_t mc_qsx_accel_register(double accel, uint16_t mult)
{
    // Adding 0.5 makes the later cut round to nearest: 1,000,000 steps/s^2 with mult 1 gives
    // 977.5, so 977. An acceleration of 0 divides to infinity and ends as 32767, the slowest
    // register.
    return clamp_register(kAccelScale / (accel * double(mult)) + 0.5, kAccelMax);
}

uint16_t mc_qsx_velocity_register(double velocity, uint16_t mult)
{
    // Undoes send_velocity: 1,000,000 steps/s with mult 1 gives 4096.5, cut to 4096. A velocity of
    // 0 gives 0.5 and is raised to 1.
    return clamp_register(velocity * double(mult) * kVelocityRange / kVelocityClock + 0.5, kVelocityMax);
}

int32_t mc_get_axis_config_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    const char *name = "mc_get_axis_config_qsx";
    if (int32_t st = checked(name, mci))
        return st;
    // The value for all axes is refused as well, since the answer is for one axis; *out is written
    // only on success.
    if (axis >= MC_QSX_AXES)
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    if (!mci->axis[axis].exists)
        return mc_qsx_failed(name, ERR_MC_AXIS_INACTIVE, mci->handle);
    *out = 1;
    return 0;
}

int32_t mc_set_accel_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    return per_axis("mc_set_accel_qsx", mci, axis, value, 1, kAccelMax, send_accel, &mc_axis_t::accel);
}

int32_t mc_set_velocity_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    return per_axis("mc_set_velocity_qsx", mci, axis, value, 1, kVelocityMax, send_velocity, &mc_axis_t::velocity);
}

int32_t mc_set_mode_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t mode)
{
    // A single axis already in the mode needs nothing; all axes always get it.
    if (axis < MC_QSX_AXES && mci != nullptr && mci->axis[axis].exists && mci->axis[axis].mode == mode &&
        mode <= MC_MODE_ABSOLUTE && mc_check_status(mci) == 0)
        return 0;
    // Also reached when the shortcut's own state check fails, so that per_axis reports the failure
    // under this operation's name.
    return per_axis("mc_set_mode_qsx", mci, axis, mode, MC_MODE_RELATIVE, MC_MODE_ABSOLUTE, send_mode,
                    &mc_axis_t::mode);
}

int32_t mc_enable_pos_report_qsx(motionCtrlInfo *mci)
{
    const char *name = "mc_enable_pos_report_qsx";
    if (int32_t st = checked(name, mci))
        return st;
    // When reports are already on, neither the library call nor the time stamp below is repeated.
    // Disabling has no such shortcut and is always sent.
    if (mci->pos_report == 1)
        return 0;
    if (int32_t st = mc_qsx_map_error(mc_qsx.EnablePositionReports_BHW(mci->handle)))
        return mc_qsx_failed(name, st, mci->handle);
    mc_pos_report_time_ms = pl_clock_ms();
    mci->pos_report = 1;
    return 0;
}

int32_t mc_disable_pos_report_qsx(motionCtrlInfo *mci)
{
    const char *name = "mc_disable_pos_report_qsx";
    if (int32_t st = checked(name, mci))
        return st;
    if (int32_t st = mc_qsx_map_error(mc_qsx.DisablePositionReports_BHW(mci->handle)))
        return mc_qsx_failed(name, st, mci->handle);
    mci->pos_report = 0;
    return 0;
}

int32_t mc_stop_qsx(motionCtrlInfo *mci, uint16_t axis)
{
    const char *name = "mc_stop_qsx";
    if (int32_t st = checked(name, mci))
        return st;
    uint16_t first = 0, last = 0;
    bool all = false;
    if (!mc_qsx_axes(axis, &first, &last, &all))
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    // All axes are stopped by one library call, not one by one. A single axis is passed on without
    // looking at its exists flag, so a stop is not held back by what the record says.
    const int32_t n = all ? mc_qsx.Stop_BHW(mci->handle) : mc_qsx.StopAxis_BHW(mci->handle, axis);
    if (int32_t st = mc_qsx_map_error(n))
        return mc_qsx_failed(name, st, mci->handle);
    return 0;
}

int32_t mc_get_revision_qsx(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor)
{
    // The version is the fixed 1.0, also stored in the record; the library is not asked for it.
    if (int32_t st = checked("mc_get_revision_qsx", mci))
        return st;
    *major = mci->fw_major = 1;
    *minor = mci->fw_minor = 0;
    u_print_hook("Motion Controller Firmware version: major = %hu\tminor = %hu\n", *major, *minor);
    return 0;
}

int32_t mc_get_config_qsx(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor)
{
    if (int32_t st = checked("mc_get_config_qsx", mci))
        return st;
    // The text has 8 characters, so with its terminator it fills the limit of 9 exactly; name must
    // have room for at least 9 bytes.
    std::snprintf(name, 9, "%s", "file.cfg");
    *major = 1;
    *minor = 0;
    return 0;
}

int32_t mc_home_state_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    const char *name = "mc_home_state_qsx";
    if (int32_t st = checked(name, mci))
        return st;
    if (axis >= MC_QSX_AXES)
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    mc_axis_t &a = mci->axis[axis];
    if (!a.exists)
        return mc_qsx_failed(name, ERR_MC_AXIS_INACTIVE, mci->handle);
    uint16_t state = 0;
    // An axis without a motor number reports state 0 and the library is not asked.
    if (a.motor_num > 0) {
        if (int32_t st = mc_qsx_map_error(mc_qsx.GetHomeState_BHW(mci->handle, axis, &state)))
            return mc_qsx_failed(name, st, mci->handle);
    }
    *out = state;
    // The record keeps only the low byte, while *out gets all 16 bits: 0x0102 is stored as 0x02. A
    // failed read changes neither.
    a.home = uint8_t(state & 0xFF);
    return 0;
}

int32_t mc_axis_pos_report_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t on)
{
    const char *name = "mc_axis_pos_report_qsx";
    if (int32_t st = checked(name, mci))
        return st;
    // Without this feature the request counts as done: it returns 0 before the axis is checked,
    // and the flags stay as they were.
    if (!mc_feature_supported(3, mci, 0))
        return 0;
    uint16_t first = 0, last = 0;
    bool all = false;
    if (!mc_qsx_axes(axis, &first, &last, &all)) {
        u_print_hook("axis %d\n", int(axis));
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    }
    // An error leaves before the flags below are written, so they describe only a request that
    // went through completely.
    for (uint16_t i = first; i <= last; ++i) {
        if (mci->axis[i].motor_num == 0)
            continue;
        if (int32_t st = mc_qsx_map_error(mc_qsx.SetPositionReport_BHW(mci->handle, i, on)))
            return mc_qsx_failed(name, st, mci->handle);
    }
    if (!all) {
        mci->axis[axis].pos_rep_on = on;
        return 0;
    }
    // Runs over the whole axis array, not just the six axes in use, so that entries beyond them
    // and axes without a motor end up as 0.
    for (uint16_t i = 0; i < MC_N_AXES; ++i)
        mci->axis[i].pos_rep_on = i < MC_QSX_AXES && mci->axis[i].motor_num > 0 ? on : 0;
    return 0;
}

int32_t mc_queue_joystick_qsx(motionCtrlInfo *mci, uint16_t axis, int32_t operation)
{
    // The operation runs at once in the caller: 0 enables, 1 disables, and other values return 0
    // without doing anything.
    if (operation == 0)
        return mc_enable_joystick_qsx(mci, axis);
    if (operation == 1)
        return mc_disable_joystick_qsx(mci, axis);
    return 0;
}
