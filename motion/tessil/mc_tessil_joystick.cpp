// The Tessil controller's joystick: switched on and off per axis or for all, checked against the
// axis status where the firmware reports it (a switch-on that fails its check taken back), and the
// queue operations (carried out at once).
#include <cstdio>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/tessil/mc_tessil.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kSwitchPauseMs = 50;

std::string command(const char *code, uint16_t axis)
{
    char text[16];
    std::snprintf(text, sizeof text, "%2s %hu ", code, axis);
    return text;
}

// Whether the axis (all: every existing axis) reports joystick control as wanted.
int32_t check_states(motionCtrlInfo *mci, uint16_t axis, bool all, bool wanted)
{
    uint16_t status[MC_N_AXES] = {};
    if (int32_t st = mc_get_status_tessil(mci, all ? MC_ALL_AXES : axis, status))
        return st;
    for (uint16_t i = 0; i < (all ? MC_TESSIL_AXES : 1); ++i) {
        if (all && !mci->axis[i].exists)
            continue;
        if ((status[i] == MC_ST_JOYSTICK) != wanted)
            return ERR_MC_JOYSTICK_ENABLE;
    }
    return 0;
}

int32_t failed(const char *line, int32_t st)
{
    u_print_hook(line, err_name(st));
    return st;
}

// A switch-on the controller took while an axis did not come under the joystick (one still moving
// takes it once it stops): switched back off, so that the controller and the record agree that the
// joysticks are off; should that fail, the record takes what the controller took. Either way the
// axes may have moved under the joystick meanwhile, so their step caches are emptied.
void take_back_enable(motionCtrlInfo *mci, uint16_t axis, uint16_t sent, bool all)
{
    const bool off = mc_tessil_exchange(mci, command("JD", sent), nullptr, nullptr) == 0;
    for (uint16_t i = 0; i < MC_TESSIL_AXES; ++i) {
        if (!all && i != axis)
            continue;
        mci->axis[i].position = MC_EMPTY_STEPS;
        mci->axis[i].joy_on = off ? 0 : 1;
        mci->joy_mask = off ? uint8_t(mci->joy_mask & ~(1u << i)) : uint8_t(mci->joy_mask | (1u << i));
    }
    if (all)
        mci->joy_mask = off ? 0 : MC_JOY_ALL;
}

}  // namespace

int32_t mc_enable_joystick_tessil(motionCtrlInfo *mci, uint16_t axis)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return failed("mc_enable_joy() failed - %s\n", st);
    const bool all = axis == MC_TESSIL_ALL || axis == MC_ALL_AXES;
    const uint16_t sent = all ? MC_TESSIL_ALL : axis;
    if (!all && axis < MC_TESSIL_AXES && mci->axis[axis].joy_on) {
        mci->joy_mask = uint8_t(mci->joy_mask | (1u << axis));
        return 0;
    }
    st = mc_tessil_exchange(mci, command("JE", sent), nullptr, nullptr);
    if (st == 0 && mc_feature_supported(6, mci, 0)) {
        st = check_states(mci, axis, all, true);
        if (st != 0)
            take_back_enable(mci, axis, sent, all);
    }
    if (st != 0)
        return failed("mc_enable_joy() failed - %s\n", st);
    if (!all) {
        mci->axis[axis].joy_on = 1;
        mci->axis[axis].position = MC_EMPTY_STEPS;
        mci->joy_mask = uint8_t(mci->joy_mask | (1u << axis));
        return 0;
    }
    for (uint16_t i = 0; i < MC_TESSIL_AXES; ++i) {
        mci->axis[i].joy_on = 1;
        mci->axis[i].position = MC_EMPTY_STEPS;   // the axes may move under the joystick
    }
    mci->joy_mask = MC_JOY_ALL;
    return 0;
}

int32_t mc_disable_joystick_tessil(motionCtrlInfo *mci, uint16_t axis)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    const bool all = axis == MC_TESSIL_ALL || axis == MC_ALL_AXES;
    if (st == 0 && !all && axis >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return failed("mc_disable_joy() failed - %s\n", st);
    const uint16_t sent = all ? MC_TESSIL_ALL : axis;
    if (!all && !mci->axis[axis].joy_on) {
        mci->joy_mask = uint8_t(mci->joy_mask & ~(1u << axis));
        return 0;
    }
    st = mc_tessil_exchange(mci, command("JD", sent), nullptr, nullptr);
    if (st == 0) {
        pl_sleep_ms(kSwitchPauseMs);
        st = check_states(mci, axis, all, false);
    }
    if (st != 0)
        return failed("mc_disable_joy() failed - %s\n", st);
    if (!all) {
        mci->axis[axis].joy_on = 0;
        mci->joy_mask = uint8_t(mci->joy_mask & ~(1u << axis));
        return 0;
    }
    for (uint16_t i = 0; i < MC_TESSIL_AXES; ++i)
        mci->axis[i].joy_on = 0;
    mci->joy_mask = 0;
    return 0;
}

int32_t mc_queue_joystick_tessil(motionCtrlInfo *mci, uint16_t axis, int32_t operation)
{
    if (operation == 0)
        return mc_enable_joystick_tessil(mci, axis);
    if (operation == 1)
        return mc_disable_joystick_tessil(mci, axis);
    return 0;   // the controller switches each axis at once: nothing is queued
}
