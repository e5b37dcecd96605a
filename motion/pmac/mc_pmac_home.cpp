// Homing on the PMAC board: the axes' joysticks switched off through the queue, the find-home
// mask handed to the board program (action 14), its home-done mask polled, the home-OK mask
// checked in up to three tries, and the joysticks and user zeros restored.
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_vars.h"

namespace {

constexpr int32_t kPollMs = 500;
constexpr int32_t kPolls = 100, kPollsWithZ = 240;

bool aborted()
{
    return u_abort_requested() != 0;
}

// Polls the home-done mask until it holds every find-home bit.
int32_t wait_home_done(motionCtrlInfo *mci, uint32_t find, int32_t limit)
{
    int32_t polls = 0;
    for (;;) {
        ++polls;
        int32_t done = 0;
        if (int32_t st = mc_pmac_get_general_var_long(mci, PG_HOME_DONE, &done))
            return st;
        if (aborted()) {
            mc_note_stop(mci, MC_ALL_AXES);   // moves of other statements are cut short too
            mc_stop_pmac(mci, MC_ALL_AXES);
            u_sleep_ms(250);
            return ERR_WEXHAVEN_ABORTED;
        }
        uint16_t error = 0;
        if (int32_t st = mc_get_error_pmac(mci, MC_CONTROLLER, &error))
            return st;
        if (error == PMAC_KILL_SWITCH)
            return ERR_MC_KILL_SWITCH;
        u_sleep_ms(kPollMs);
        // The limit counts before the mask: a run that completes only on the last poll has run out.
        if (polls >= limit) {
            mc_note_stop(mci, MC_ALL_AXES);   // moves of other statements are cut short too
            mc_stop_pmac(mci, MC_ALL_AXES);
            u_sleep_ms(250);
            return ERR_MC_CANT_FIND_HOME;
        }
        if ((uint32_t(done) & find) == find)
            return 0;
    }
}

// The home-OK check in up to three tries; the third rebuilds the mask from the motors' home bits.
int32_t check_home_ok(motionCtrlInfo *mci, uint32_t find, uint32_t *ok)
{
    int32_t value = 0;
    if (int32_t st = mc_pmac_get_general_var_long(mci, PG_HOME_OK, &value))
        return st;
    *ok = uint32_t(value);
    if ((*ok & find) == find)
        return 0;
    u_print_hook("mc_find_home_pmac after try #1: find_home_bits 0x%08X, home_ok_bits 0x%08X\n", find, *ok);
    if (int32_t st = mc_pmac_get_general_var_long(mci, PG_HOME_OK, &value))
        return st;
    *ok = uint32_t(value);
    if ((*ok & find) == find)
        return 0;
    u_print_hook("mc_find_home_pmac after try #2: find_home_bits 0x%08X, home_ok_bits 0x%08X\n", find, *ok);
    uint16_t status[MC_N_AXES] = {}, error[MC_N_AXES] = {};
    if (mc_get_status_pmac(mci, MC_ALL_AXES, status) != 0) {
        u_print_hook("mc_find_home_pmac failed to get the status of the motors\n");
        return ERR_MC_CANT_GET_STATUS;
    }
    if (mc_get_error_pmac(mci, MC_ALL_AXES, error) != 0) {
        u_print_hook("mc_find_home_pmac failed to get the error of the motors\n");
        return ERR_MC_CANT_GET_STATUS;
    }
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (find & mc_pmac_motor_bit(mci, i))
            u_print_hook("\tAxis %c status: %s\n", mci->axis[i].label, mc_axis_status_str(status[i], error[i]));
    }
    *ok = 0;
    for (uint16_t motor = 1; motor <= 32; ++motor) {
        if (!(find & (1u << (motor - 1))))
            continue;
        int32_t complete = 0;
        if (int32_t st = mc_pmac_get_motor_var_long(mci, PM_HOME_COMPLETE, motor, &complete))
            return st;
        if (complete == 0 && (mc_pmac_get_motor_var_long(mci, PM_HOME_COMPLETE, motor, &complete) != 0))
            return ERR_MC_CANT_GET_STATUS;
        if (complete != 0)
            *ok |= 1u << (motor - 1);
    }
    u_print_hook("mc_find_home_pmac after try #3: find_home_bits 0x%08X, home_ok_bits 0x%08X\n", find, *ok);
    return 0;
}

}  // namespace

int32_t mc_find_home_pmac(motionCtrlInfo *mci, uint16_t axis)
{
    int32_t st = mc_dispatch.home_multiple_axes(mci, &axis, 1, 0);
    if (st != 0)
        u_print_hook("mc_find_home_pmac failed: %s\n", err_name(st));
    return st;
}

int32_t mc_z_home_pmac(motionCtrlInfo *mci, uint32_t parameter)
{
    const uint16_t z = mci ? mci->z_axis : MC_AXIS_NOT_FOUND;
    int32_t st = mci ? mc_dispatch.home_multiple_axes(mci, &z, 1, parameter) : ERR_MC_NOT_AVAIL;
    if (st != 0)
        u_print_hook("mc_z_home_pmac failed: %s\n", err_name(st));
    return st;
}

int32_t mc_home_multiple_axes_pmac(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t)
{
    int32_t st = mc_check_status(mci);
    if (st != 0)
        return mc_pmac_failed("mc_home_multiple_axes_pmac() failed - %s\n", st);
    if (count > MC_N_AXES)
        count = MC_N_AXES;
    int32_t limit = kPolls;
    uint32_t find = 0;
    float zero[MC_N_AXES], place[MC_N_AXES];
    bool queued = false, joysticks_off = false;
    // The joysticks the record has on: the homing switches them back on at its end, and only them. An
    // axis whose joystick was off (a move without waiting leaves every joystick off) stays off, as the
    // record says; switched on behind the record's back it would leave every later wait reading
    // "Axis under joystick control" and failing a move that arrived.
    bool was_on[MC_N_AXES] = {};
    for (uint16_t i = 0; st == 0 && i < count; ++i) {
        zero[i] = place[i] = MC_NO_POS;
        const uint16_t axis = axes[i];
        if (axis >= MC_N_AXES)
            continue;
        mc_axis_t &a = mci->axis[axis];
        if (!a.exists || a.motor_num < 1) {
            st = ERR_MC_AXIS_INACTIVE;
            break;
        }
        if ((st = mc_dispatch.queue_joystick(mci, axis, 1)) != 0) {
            u_print_hook("mc_home_multiple_axes_pmac: error queuing joysticks, axis %d\n", int(axis));
            break;
        }
        queued = true;
        was_on[i] = a.joy_on != 0;
        if (a.home_type == MC_HOME_BY_POS_INSTR && a.home && mc_user_zero_is_set(mci, axis)) {
            float p = 0;
            zero[i] = mc_get_user_zero(mci, axis);
            if ((st = mc_get_pos(mci, axis, &p)) != 0)
                break;
            place[i] = p + zero[i];
        }
        find |= mc_pmac_motor_bit(mci, axis);
        a.home = 0;
        if (axis == mci->z_axis)
            limit = kPollsWithZ;
    }
    bool executed = false;
    if (st == 0 && queued) {
        if ((st = mc_dispatch.queue_joystick(mci, 0, 2)) != 0) {
            u_print_hook("mc_home_multiple_axes_pmac: error executing queue_joystick\n");
            executed = true;   // a failed execution has emptied the queue
        } else {
            executed = joysticks_off = true;
        }
    }
    if (st == 0)
        st = mc_pmac_put_general_var_long(mci, PG_FIND_HOME, int32_t(find));
    if (st == 0)
        st = mc_pmac_run_action(mci, PMAC_ACT_HOME, 1, 0, PMAC_ACTION_TIMEOUT_MS);
    if (st == 0)
        st = wait_home_done(mci, find, limit);
    uint32_t ok = 0;
    if (st == 0)
        st = check_home_ok(mci, find, &ok);
    if (st == 0 && (ok & find) == find) {
        for (uint16_t i = 0; st == 0 && i < count; ++i) {
            const uint16_t axis = axes[i];
            if (axis >= MC_N_AXES)
                continue;
            mci->axis[axis].home = 1;
            if (mci->axis[axis].home_type == MC_HOME_BY_POS_INSTR)
                mc_free_axis_tables(mci, axis);
            if (zero[i] != MC_NO_POS)
                st = mc_set_user_zero(mci, axis, zero[i] - place[i]);
        }
    } else if (st == 0) {
        u_print_hook("mc_find_home_pmac failed: find_home_bits 0x%08X, home_ok_bits 0x%08X\n", find, ok);
        st = ERR_MC_CANT_FIND_HOME;
    }
    if (joysticks_off && st != ERR_MC_KILL_SWITCH) {
        executed = false;
        int32_t back = 0;
        bool any_on = false;
        for (uint16_t i = 0; back == 0 && i < count; ++i) {
            if (axes[i] >= MC_N_AXES || !was_on[i])
                continue;
            any_on = true;
            if ((back = mc_dispatch.queue_joystick(mci, axes[i], 0)) != 0)
                u_print_hook("mc_home_multiple_axes_pmac: error queuing joysticks, axis %d\n", int(axes[i]));
        }
        executed = false;
        if (back == 0 && !any_on) {
            executed = true;   // nothing to switch back on: nothing queued
        } else if (back == 0) {
            executed = true;   // done or failed, the execution empties the queue
            if ((back = mc_dispatch.queue_joystick(mci, 0, 2)) != 0)
                u_print_hook("mc_home_multiple_axes_pmac: error executing queue_joystick\n");
        }
        queued = true;
        if (st == 0)
            st = back;
    }
    if (queued && !executed) {
        int32_t cleared = mc_dispatch.queue_joystick(mci, 0, 3);
        if (cleared != 0) {
            u_print_hook("mc_push_joystick() failed clearing joystick queue - %s\n", err_name(cleared));
            if (st == 0)
                st = cleared;
        }
    }
    return mc_pmac_failed("mc_home_multiple_axes_pmac() failed - %s\n", st);
}
