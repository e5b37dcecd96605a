// Joysticks on the PMAC board: switching them on and off per motor (action 9, then each motor's
// joystick state verified), the queue of switch-ons and switch-offs executed at once, and the
// function-key switch.
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// The two masks of the joystick queue: the motors queued, and those of them to be switched on.
uint32_t queued_mask = 0, on_mask = 0;

// Label text sent when joysticks are switched off. Switching them on sends blanks in its place.
const char kHostControl[] = "************* HOST CONTROL ************************** HOST CONTROL *************";

// States 2 and 3 both count as on, and any other value as off.
bool state_on(int32_t state)
{
    return state == 2 || state == 3;
}

// Asks the board program to switch the joysticks of the selected motors on (enable) or off.
int32_t change(motionCtrlInfo *mci, uint32_t enable, uint32_t select)
{
    // A status left from an earlier action would look like a failure of this one, so it is cleared
    // first.
    int32_t st = mc_pmac_put_general_var_long(mci, PG_STATUS, 0);
    if (st == 0)
        st = mc_pmac_put_joy_var_long(mci, PJ_ENABLE, int32_t(enable));
    // A motor selected here but missing from the enable mask is switched off. For motor 3 alone
    // the selection is 4, with enable 4 for on and 0 for off.
    if (st == 0)
        st = mc_pmac_put_joy_var_long(mci, PJ_SELECT, int32_t(select));
    if (st == 0)
        st = mc_pmac_run_action(mci, PMAC_ACT_JOYSTICK, 1, 1, PMAC_ACTION_TIMEOUT_MS);
    int32_t status = 0;
    if (st == 0)
        st = mc_pmac_get_general_var_long(mci, PG_STATUS, &status);
    if (st == 0 && status != 0)
        st = ERR_MC_JOYSTICK_ENABLE;
    return st;
}

// Verifies one axis's joystick state: its read error, ERR_MC_JOYSTICK_ENABLE or 0.
int32_t verify(motionCtrlInfo *mci, uint16_t axis, bool on, const char *read_line)
{
    int32_t state = 0;
    if (int32_t st = mc_pmac_get_motor_var_long(mci, PM_JOYSTICK, mci->axis[axis].motor_num, &state)) {
        u_print_hook(read_line, mci->axis[axis].label, err_name(st));
        return st;
    }
    if (state_on(state) != on) {
        u_print_hook(on ? "Axis %c failed to enable joystick\n" : "Axis %c failed to disable joystick\n",
                     mci->axis[axis].label);
        return ERR_MC_JOYSTICK_ENABLE;
    }
    return 0;
}

int32_t switch_joysticks(motionCtrlInfo *mci, uint16_t axis, bool on)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return st;
    const bool all = axis == MC_ALL_AXES;
    // When the record already shows the wanted state, only joy_mask is brought into line and the
    // board is not contacted. A request for all axes has no single flag to compare, so it goes on
    // to the board.
    if (!all && bool(mci->axis[axis].joy_on) == on) {
        if (on)
            mci->joy_mask = uint8_t(mci->joy_mask | (1u << axis));
        else
            mci->joy_mask = uint8_t(mci->joy_mask & ~(1u << axis));
        return 0;
    }
    const uint32_t mask = all ? 0xFFFFFFFFu : mc_pmac_motor_bit(mci, axis);
    if ((st = change(mci, on ? mask : 0, mask)) != 0)
        return st;
    if (!all) {
        st = verify(mci, axis, on,
                    on ? "mc_enable_joy() failed getting joystick state for %c - %s\n"
                       : "mc_disble_joy() failed getting joystick state for %c - %s\n");
    } else {
        // Each axis with a motor is read even after one has failed, so that each failure is
        // printed. The first error is the one returned.
        for (uint16_t i = 0; i < MC_N_AXES; ++i) {
            if (!mci->axis[i].exists || mci->axis[i].motor_num < 1)
                continue;
            int32_t one = verify(mci, i, on,
                                 on ? "mc_enable_joy() failed getting joystick state for %c - %s\n"
                                    : "mc_disable_joy() failed getting joystick state for %c - %s\n");
            if (st == 0)
                st = one;
        }
    }
    // The record is changed only after the action and the verification have succeeded, so a
    // failure leaves joy_on and joy_mask as they were.
    if (st != 0)
        return st;
    for (uint16_t i = all ? 0 : axis; i <= (all ? MC_N_AXES - 1 : axis); ++i) {
        mci->axis[i].joy_on = on ? 1 : 0;
        // With the joystick on, the axis can be moved by hand, so the stored position can no
        // longer be relied on and is emptied.
        if (on)
            mci->axis[i].position = MC_EMPTY_STEPS;
    }
    // All axes on sets the six low bits. A single axis changes only its own: with a mask of 0x05,
    // switching axis 1 on gives 0x07, and switching it off again gives 0x05.
    if (all)
        mci->joy_mask = on ? 0x3F : 0;
    else if (on)
        mci->joy_mask = uint8_t(mci->joy_mask | (1u << axis));
    else
        mci->joy_mask = uint8_t(mci->joy_mask & ~(1u << axis));
    if (on) {
        char blanks[81];
        std::memset(blanks, ' ', 80);
        blanks[80] = 0;
        mc_dispatch.fkey_label(mci, blanks);
    } else {
        mc_dispatch.fkey_label(mci, kHostControl);
    }
    return 0;
}

// Executes the queue: the board switches the queued motors, each motor's state is verified.
int32_t execute_queue(motionCtrlInfo *mci)
{
    // An axis without a motor adds no bit, so a queue made only of such axes also ends here,
    // successfully and without board traffic.
    if (queued_mask == 0) {
        on_mask = 0;
        return 0;
    }
    // One action serves the whole queue. With motors 1 and 3 queued and only motor 3 to go on, the
    // selection is 5 and the enable mask is 4.
    int32_t st = mc_pmac_put_joy_var_long(mci, PJ_ENABLE, int32_t(on_mask));
    if (st == 0)
        st = mc_pmac_put_joy_var_long(mci, PJ_SELECT, int32_t(queued_mask));
    if (st == 0)
        st = mc_pmac_run_action(mci, PMAC_ACT_JOYSTICK, 1, 1, PMAC_ACTION_TIMEOUT_MS);
    for (uint16_t motor = 1; st == 0 && motor <= 8; ++motor) {
        const uint32_t bit = 1u << (motor - 1);
        if (!(queued_mask & bit))
            continue;
        const bool on = (on_mask & bit) != 0;
        // The axis is needed only for its label in the messages. A motor that belongs to no axis
        // is named by its number.
        const uint16_t axis = mc_pmac_axis_of_motor(mci, motor);
        int32_t state = 0;
        int32_t one = mc_pmac_get_motor_var_long(mci, PM_JOYSTICK, motor, &state);
        if (one != 0) {
            if (axis != MC_AXIS_NOT_FOUND)
                u_print_hook("mc_queue_joystick() failed getting joystick state for %c - %s\n", mci->axis[axis].label,
                             err_name(one));
            else
                u_print_hook("mc_queue_joystick() failed getting joystick state for motor #%d - %s\n", int(motor),
                             err_name(one));
        } else if (state_on(state) != on) {
            if (axis != MC_AXIS_NOT_FOUND)
                u_print_hook(on ? "Axis %c failed to enable joystick\n" : "Axis %c failed to disable joystick\n",
                             mci->axis[axis].label);
            else
                u_print_hook(on ? "Motor #%d failed to enable joystick\n" : "Motor #%d failed to disable joystick\n",
                             int(motor));
            one = ERR_MC_JOYSTICK_ENABLE;
        }
        if (st == 0)
            st = one;
    }
    // The queue is emptied after a failure too, and the homing code relies on this when it skips
    // its own clearing. joy_on and joy_mask are not updated here.
    queued_mask = on_mask = 0;
    return st;
}

}  // namespace

int32_t mc_enable_joy_pmac(motionCtrlInfo *mci, uint16_t axis)
{
    return mc_pmac_failed("mc_enable_joy() failed - %s\n", switch_joysticks(mci, axis, true));
}

int32_t mc_disable_joy_pmac(motionCtrlInfo *mci, uint16_t axis)
{
    return mc_pmac_failed("mc_disable_joy() failed - %s\n", switch_joysticks(mci, axis, false));
}

int32_t mc_queue_joystick_pmac(motionCtrlInfo *mci, uint16_t axis, int32_t operation)
{
    int32_t st = mc_check_status(mci);
    // 0 queues a switch-on, 1 queues a switch-off, 2 executes the queue and 3 empties it. The axis
    // matters only for 0 and 1, so it is not checked for the others.
    if (st == 0 && (operation < 0 || operation > 3))
        st = ERR_PARAM_OUT_OF_RANGE;
    if (st == 0 && operation <= 1 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && operation <= 1) {
        const uint32_t bit = mci->axis[axis].motor_num >= 1 ? mc_pmac_motor_bit(mci, axis) : 0;
        queued_mask |= bit;
        if (operation == 0)
            on_mask |= bit;
    } else if (st == 0 && operation == 2) {
        st = execute_queue(mci);
    } else if (st == 0) {
        queued_mask = on_mask = 0;
    }
    return mc_pmac_failed("mc_queue_joystick_pmac() failed - %s\n", st);
}

void mc_pmac_reset_joystick_queue()
{
    // Needs no record, so it works even where mc_check_status() would turn operation 3 away.
    queued_mask = on_mask = 0;
}

int32_t mc_enable_fkey_pmac(motionCtrlInfo *mci)
{
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_put_interrupt_var_long(mci, PI_FKEY_SWITCH, 1);
    return mc_pmac_failed("mc_enable_fkey_pmac() failed - %s\n", st);
}

int32_t mc_disable_fkey_pmac(motionCtrlInfo *mci)
{
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_put_interrupt_var_long(mci, PI_FKEY_SWITCH, 0);
    return mc_pmac_failed("mc_disable_fkey_pmac() failed - %s\n", st);
}
