// The joysticks of the QSX controller switched on and off, each switch checked against the state
// the library then reports; the record changes only when every check agrees.
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"

namespace {

struct JoySwitch {
    bool on;
    const char *name;          // the operation's name in its failure line
    const char *check_name;    // the name in the check's lines
};

const JoySwitch kOn{true, "mc_enable_joystick_qsx", "mc_enable_joy"};
const JoySwitch kOff{false, "mc_disable_joystick_qsx", "mc_disable_joy"};

// The library's state of one axis against the expected one: 0, the query's code or
// ERR_MC_JOYSTICK_ENABLE, each failure said.
int32_t verify(motionCtrlInfo *mci, uint16_t axis, const JoySwitch &s)
{
    uint8_t on = 0;
    const char letter = mci->axis[axis].label;
    if (int32_t st = mc_qsx_map_error(mc_qsx.GetIsJoystickEnabled_BHW(mci->handle, axis, &on))) {
        u_print_hook("%s() failed getting joystick state for %c - %s\n", s.check_name, letter, err_name(st));
        u_print_hook("%s() error string: %s\n", s.check_name, mc_qsx_error_text(mci->handle));
        return st;
    }
    if ((on != 0) != s.on) {
        u_print_hook(s.on ? "Axis %c failed to enable joystick\n" : "Axis %c failed to disable joystick\n", letter);
        return ERR_MC_JOYSTICK_ENABLE;
    }
    return 0;
}

void record(motionCtrlInfo *mci, uint16_t axis, const JoySwitch &s)
{
    mc_axis_t &a = mci->axis[axis];
    a.joy_on = s.on ? 1 : 0;
    if (s.on) {
        a.position = MC_EMPTY_STEPS;   // the joystick may move it
        mci->joy_mask = uint8_t(mci->joy_mask | (1u << axis));
    } else {
        mci->joy_mask = uint8_t(mci->joy_mask & ~(1u << axis));
    }
}

int32_t switch_joystick(motionCtrlInfo *mci, uint16_t axis, const JoySwitch &s)
{
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(s.name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    uint16_t first = 0, last = 0;
    bool all = false;
    if (!mc_qsx_axes(axis, &first, &last, &all))
        return mc_qsx_failed(s.name, ERR_MC_INVALID_AXIS, mci->handle);
    if (!all && (mci->axis[axis].joy_on != 0) == s.on) {
        if (s.on)
            mci->joy_mask = uint8_t(mci->joy_mask | (1u << axis));
        else
            mci->joy_mask = uint8_t(mci->joy_mask & ~(1u << axis));
        return 0;
    }
    const int32_t n = all ? (s.on ? mc_qsx.EnableJoystick_BHW(mci->handle) : mc_qsx.DisableJoystick_BHW(mci->handle))
                          : (s.on ? mc_qsx.EnableAxisJoystick_BHW(mci->handle, axis)
                                  : mc_qsx.DisableAxisJoystick_BHW(mci->handle, axis));
    if (int32_t st = mc_qsx_map_error(n))
        return mc_qsx_failed(s.name, st, mci->handle);
    int32_t st = 0;
    for (uint16_t i = first; i <= last; ++i) {
        if (all && !mci->axis[i].exists)
            continue;
        const int32_t check = verify(mci, i, s);
        if (st == 0)
            st = check;
    }
    if (st != 0)
        return mc_qsx_failed(s.name, st, mci->handle);
    for (uint16_t i = first; i <= last; ++i) {
        if (!all || mci->axis[i].exists)
            record(mci, i, s);
    }
    if (all)
        mci->joy_mask = s.on ? MC_JOY_ALL : 0;
    return 0;
}

}  // namespace

int32_t mc_enable_joystick_qsx(motionCtrlInfo *mci, uint16_t axis)
{
    return switch_joystick(mci, axis, kOn);
}

int32_t mc_disable_joystick_qsx(motionCtrlInfo *mci, uint16_t axis)
{
    return switch_joystick(mci, axis, kOff);
}
