// The PMAC backend's axis set-up and moves: axis configuration, acceleration, rate, move mode, the
// move with its correction table, and the stop (with the clean-up of a stopped homing run).
#include <cmath>
#include <cstdio>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Sets up axes, starts moves and stops them, keeping the axis records in step with the board. The
// setters check status, axis and value in that order, each check guarded so that the first error
// is the one returned, and they store a setting in the record only after the board took it. A move
// depends on that stored mode to tell a position from a distance. A stop aborts motion first and
// then looks at the board's current action, because an interrupted homing run needs its masks and
// busy word settled as well.
bool has_motor(const motionCtrlInfo *mci, uint16_t axis)
{
    return axis < MC_N_AXES && mci->axis[axis].exists && mci->axis[axis].motor_num >= 1;
}

// Writes one motor's double (acceleration or rate) on one axis or every axis with a motor.
int32_t per_axis_double(motionCtrlInfo *mci, uint16_t axis, uint32_t index, double (*value)(const mc_axis_t &, uint16_t),
                        uint16_t setting, uint16_t mc_axis_t::*field)
{
    auto one = [&](uint16_t i) -> int32_t {
        mc_axis_t &a = mci->axis[i];
        if (int32_t st = mc_pmac_put_motor_var_double(mci, index, a.motor_num, value(a, setting)))
            return st;
        // Stored only after a successful write, so the record never claims a value the board
        // refused.
        a.*field = setting;
        return 0;
    };
    // A single axis without a motor is an error, whereas the loop for all axes passes over such
    // axes. A failure in that loop leaves the earlier axes already changed, on the board and in
    // the record.
    if (axis != MC_ALL_AXES)
        return has_motor(mci, axis) ? one(axis) : ERR_MC_AXIS_INACTIVE;
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (has_motor(mci, i)) {
            if (int32_t st = one(i))
                return st;
        }
    }
    return 0;
}

// The board's value falls as the setting rises: with mult 2 and accel 100 it is 977 / 200 = 4.885.
// The caller's lower limit of 1 keeps accel from being a zero divisor.
double accel_value(const mc_axis_t &a, uint16_t accel)
{
    return 977.0 / (double(a.mult) * accel);
}

// Proportional to the rate and divided by mult: rate 4096 gives 1000 with mult 1 and 500 with mult
// 2. The double operands keep the products from overflowing an integer.
double rate_value(const mc_axis_t &a, uint16_t rate)
{
    return rate * 8000.0 / (double(a.mult) * 32768);
}

}  // namespace

int32_t mc_get_axis_config_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && !has_motor(mci, axis))
        st = ERR_MC_AXIS_INACTIVE;
    int32_t value = 0;
    if (st == 0)
        st = mc_pmac_get_motor_config_var_long(mci, PMC_AXIS_CONFIG, mci->axis[axis].motor_num, &value);
    // The caller's variable is written only on success and receives the low 16 bits; null is
    // accepted.
    if (st == 0 && out)
        *out = uint16_t(value);
    return mc_pmac_failed("mc_get_axis_config_pmac() failed - %s\n", st);
}

int32_t mc_set_accel_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    int32_t st = mc_check_status(mci);
    // MC_ALL_AXES itself passes here. An index without a motor is turned down later, by
    // per_axis_double().
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && (value < 1 || value > 32767))
        st = ERR_PARAM_OUT_OF_RANGE;
    if (st == 0)
        st = per_axis_double(mci, axis, PM_ACCEL, accel_value, value, &mc_axis_t::accel);
    return mc_pmac_failed("mc_set_accel_pmac() failed - %s\n", st);
}

int32_t mc_set_velocity_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t value)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && (value < 1 || value > 16383))
        st = ERR_PARAM_OUT_OF_RANGE;
    if (st == 0)
        st = per_axis_double(mci, axis, PM_VELOCITY, rate_value, value, &mc_axis_t::velocity);
    return mc_pmac_failed("mc_set_velocity_pmac() failed - %s\n", st);
}

// Nothing is sent or stored: both arguments are ignored and the result is just the controller
// status.
int32_t mc_set_ss_vel_pmac(motionCtrlInfo *mci, uint16_t, uint16_t)
{
    return mc_check_status(mci);
}

int32_t mc_set_mode_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t mode)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && mode > 1)
        st = ERR_PARAM_OUT_OF_RANGE;
    // The comparison is with the record, not the board, and a match returns before the motor is
    // looked at. The all-axes path has no such shortcut and writes every motor again.
    if (st == 0 && axis != MC_ALL_AXES && axis < MC_N_AXES && mci->axis[axis].exists && mci->axis[axis].mode == mode)
        return 0;
    if (st == 0 && axis != MC_ALL_AXES) {
        if (!has_motor(mci, axis))
            st = ERR_MC_AXIS_INACTIVE;
        if (st == 0)
            st = mc_pmac_put_motor_var_long(mci, PM_MODE, mci->axis[axis].motor_num, mode);
        if (st == 0)
            mci->axis[axis].mode = mode;
    }
    // Stops at the first failed write, so earlier axes keep the new mode while later ones stay in
    // the old one.
    for (uint16_t i = 0; st == 0 && axis == MC_ALL_AXES && i < MC_N_AXES; ++i) {
        if (!has_motor(mci, i))
            continue;
        st = mc_pmac_put_motor_var_long(mci, PM_MODE, mci->axis[i].motor_num, mode);
        if (st == 0)
            mci->axis[i].mode = mode;
    }
    return mc_pmac_failed("mc_set_mode_pmac() failed - %s\n", st);
}

int32_t mc_move_pmac(motionCtrlInfo *mci, uint16_t axis, float value)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return mc_pmac_failed("mc_move_pmac() failed - %s\n", st);
    mc_axis_t &a = mci->axis[axis];
    // An axis under joystick control refuses the move before anything is computed or written.
    if (a.joy_on) {
        u_print_hook("mc_move_pmac failed: joy_on\n");
        return ERR_MC_MISC;
    }
    const bool absolute = a.mode == MC_MODE_ABSOLUTE;
    if (a.move_table) {
        double corrected = 0;
        if (absolute) {
            if (mc_interp_table(a.move_table, value, &corrected) != 0)
                st = ERR_MC_RANGE;
        } else {
            // For a relative move the table is applied at both ends and the difference becomes the
            // distance. From 10 by 5, with a table giving 10.2 at 10 and 15.1 at 15, the motor is
            // sent 4.9. A failed position read is reported as a range error, like a failed
            // look-up.
            float p = 0;
            double from = 0, to = 0;
            if (mc_get_pos(mci, axis, &p) != 0 || mc_interp_table(a.move_table, double(p) + value, &to) != 0 ||
                mc_interp_table(a.move_table, p, &from) != 0)
                st = ERR_MC_RANGE;
            corrected = to - from;
        }
        if (st != 0)
            return mc_pmac_failed("mc_move_pmac() failed - %s\n", st);
        value = float(corrected);
    }
    int32_t steps = 0;
    st = mc_pos_to_steps_checked(mci, axis, value, &steps);   // never a wrapped or zero count in its place
    // The target must be on the board before the move variable is set to 1; if this write fails,
    // that one is never made.
    if (st == 0)
        st = mc_pmac_put_motor_var_double(mci, PM_TARGET, a.motor_num, double(steps));
    if (st == 0)
        st = mc_pmac_put_motor_var_long(mci, PM_MOVE, a.motor_num, 1);
    if (st != 0)
        return mc_pmac_failed("mc_move_pmac() failed - %s\n", st);
    // Noted only when both writes succeeded, so a refused move leaves no trace in the axis record.
    mc_note_move(&a, steps);
    return 0;
}

namespace {

// Clears the limit-flag bit that a homing run sets on an axis with limit switches.
int32_t clear_home_limit_flag(motionCtrlInfo *mci, uint16_t axis)
{
    const uint16_t motor = mci->axis[axis].motor_num;
    int32_t flags = 0;
    if (int32_t st = mc_pmac_get_motor_var_long(mci, PM_LIMIT_FLAGS, motor, &flags))
        return st;
    // The mask clears bit 17 and everything above bit 23, keeping the other flags as just read:
    // 0x120001 becomes 0x100001.
    return mc_pmac_put_motor_var_long(mci, PM_LIMIT_FLAGS, motor, flags & 0xFDFFFF);
}

// A homing run stopped part-way: its axes counted as done so that the board program ends it.
int32_t end_stopped_homing(motionCtrlInfo *mci, uint16_t axis, bool all)
{
    int32_t find = 0, done = 0;
    int32_t st = mc_pmac_get_general_var_long(mci, PG_FIND_HOME, &find);
    if (st == 0 && !all) {
        if (mci->axis[axis].limit_sw)
            st = clear_home_limit_flag(mci, axis);
        if (st == 0)
            st = mc_pmac_get_general_var_long(mci, PG_HOME_DONE, &done);
        if (st == 0) {
            // Adds this axis to the finished motors without disturbing the others' bits, hence the
            // read before the write.
            done = int32_t(uint32_t(done) | mc_pmac_motor_bit(mci, axis));
            st = mc_pmac_put_general_var_long(mci, PG_HOME_DONE, done);
        }
    } else if (st == 0) {
        // With every axis stopped, only those named in the find mask have their limit flag
        // cleared; the done mask is then set equal to the find mask.
        for (uint16_t i = 0; st == 0 && i < MC_N_AXES; ++i) {
            if (mci->axis[i].limit_sw && (uint32_t(find) & mc_pmac_motor_bit(mci, i)))
                st = clear_home_limit_flag(mci, i);
        }
        done = find;
        if (st == 0)
            st = mc_pmac_put_general_var_long(mci, PG_HOME_DONE, done);
    }
    // The run is closed only when every motor it was homing is done. With find 7 and done 3,
    // stopping motor 3 makes done 7 and closes it; with done 1 the result is 5, and the run stays
    // open for motor 2.
    if (st == 0 && done == find) {
        int32_t busy = 0;
        st = mc_pmac_get_action_var_long(mci, PA_BUSY, &busy);
        // Only the 0x800 bit is dropped; the other busy bits are written back as read. This comes
        // before the end-homing action, which waits for the whole word to reach 0.
        if (st == 0)
            st = mc_pmac_put_action_var_long(mci, PA_BUSY, busy & ~0x800);
        if (st == 0)
            st = mc_pmac_put_action_var_long(mci, PA_CURRENT, 0);
        if (st == 0)
            st = mc_pmac_run_action(mci, PMAC_ACT_END_HOMING, 1, 1, PMAC_ACTION_TIMEOUT_MS);
    }
    // Sent whether or not the run was closed, and without waiting for it to complete.
    if (st == 0)
        st = mc_pmac_run_action(mci, PMAC_ACT_STOP, 1, 0, PMAC_ACTION_TIMEOUT_MS);
    return st;
}

}  // namespace

// Picks the narrowest abort it can: the axis's coordinate system when that is known and above 0,
// otherwise the whole board. Failing to read the coordinate system therefore stops more, not less.
int32_t mc_stop_pmac(motionCtrlInfo *mci, uint16_t axis)
{
    uint32_t device = 0;
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_get_device(mci, &device);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return mc_pmac_failed("mc_stop_pmac() failed - %s\n", st);
    bool all = axis == MC_ALL_AXES;
    int32_t cs = 0;
    if (!all) {
        int32_t read = mc_pmac_get_motor_var_long(mci, PM_COORD, mci->axis[axis].motor_num, &cs);
        if (read != 0) {
            u_print_hook("mc_stop_pmac() warning - Failed to get C.S. for axis %c.  Stopping all axes.  Error: %s\n",
                         mci->axis[axis].label, err_name(read));
            all = true;
        }
    }
    if (!all && cs > 0) {
        // The abort stops every motor of the coordinate system: the moves of its other axes are cut
        // short too.
        for (uint16_t i = 0; i < MC_N_AXES; ++i) {
            int32_t other = 0;
            const mc_axis_t &a = mci->axis[i];
            // Only axes marked as moved and sharing the coordinate system are noted. If another
            // axis's coordinate system can't be read, that axis is skipped and the stop goes on.
            if (i != axis && a.exists && a.moved && a.motor_num >= 1 &&
                mc_pmac_get_motor_var_long(mci, PM_COORD, a.motor_num, &other) == 0 && other == cs)
                mc_note_stop(mci, i);
        }
        char command[32];
        // Selects the coordinate system and aborts it in one command: system 2 gives "&2 A".
        std::snprintf(command, sizeof command, "&%d A", int(cs));
        st = pmac_get_response(device, command, nullptr, &mci->mcState);
    } else {
        if (axis != MC_ALL_AXES)
            mc_note_stop(mci, MC_ALL_AXES);   // one axis asked, every one stopped
        st = pmac_get_response(device, "\x01", nullptr, &mci->mcState);
        // Widens the homing clean-up below to every axis, matching what the board was just told to
        // stop.
        all = true;
    }
    int32_t current = 0;
    if (st == 0)
        st = mc_pmac_get_action_var_long(mci, PA_CURRENT, &current);
    // Any current action but a homing run needs just the stop action; a homing run goes through
    // end_stopped_homing(), which sends that same action at its end.
    if (st == 0 && current != int32_t(PMAC_HOMING_RUN))
        st = mc_pmac_run_action(mci, PMAC_ACT_STOP, 1, 0, PMAC_ACTION_TIMEOUT_MS);
    else if (st == 0)
        st = end_stopped_homing(mci, axis, all);
    return mc_pmac_failed("mc_stop_pmac() failed - %s\n", st);
}
