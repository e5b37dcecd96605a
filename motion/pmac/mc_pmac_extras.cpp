// The board's optional mechanics: vector and delayed motion, clamping (parking) with its
// verification, the automatic clamp and focus switches and queries, and the external closed-loop
// answers (the board has none).
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Drives the board's optional mechanics by writing numbered variables and, where the board program
// has to act, running an action and reading the outcome back. Clamping and releasing share
// clamp(), which sets up the masks, runs the action and then has verify_park() compare each
// motor's park state with what was asked. Plain switches go through put_general(), and the queries
// through switch_value() or focus_status_bit(). Errors travel as return codes: once a step fails,
// the later steps are skipped and the first code is returned. The settings live on the board, so
// nothing is remembered here between calls.
constexpr int32_t kParkEnabled = 0x400, kReleased = 2;

int32_t put_general(motionCtrlInfo *mci, uint32_t index, int32_t value, const char *line)
{
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_put_general_var_long(mci, index, value);
    return mc_pmac_failed(line, st);
}

// The bit argument is a mask, not a bit number. The callers pass 1 and 4, so a status of 5 answers
// 1 to both, and a status of 4 answers 0 to the first and 1 to the second. A null out is accepted,
// and *out stays as it was when the check or the read fails.
int32_t focus_status_bit(motionCtrlInfo *mci, int32_t bit, uint8_t *out, const char *line)
{
    int32_t value = 0;
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_get_general_var_long(mci, PG_FOCUS_STATUS, &value);
    if (st == 0 && out)
        *out = (value & bit) ? 1 : 0;
    return mc_pmac_failed(line, st);
}

int32_t switch_value(motionCtrlInfo *mci, uint32_t index, uint8_t *out, const char *line)
{
    int32_t value = 0;
    int32_t st = mc_pmac_get_general_var_long(mci, index, &value);
    // Any non-zero value becomes 1. *out is written only after a good read, so the caller's
    // earlier value survives a failure.
    if (st == 0 && out)
        *out = value != 0;
    return mc_pmac_failed(line, st);
}

// One axis's park state after a clamp or release: 0, a read error, or ERR_MC_CLAMP_STAGE; *stop
// when the firmware has no park configuration.
int32_t verify_park(motionCtrlInfo *mci, uint16_t axis, bool clamp, bool *stop)
{
    const mc_axis_t &a = mci->axis[axis];
    int32_t config = 0;
    int32_t st = mc_pmac_get_motor_config_var_long(mci, PMC_PARK_CONFIG, a.motor_num, &config);
    // This answer is about the firmware, not the axis. It counts as success, and *stop ends the
    // caller's loop over the other axes.
    if (st == ERR_MC_WRONG_VERSION) {
        *stop = true;
        return 0;
    }
    if (st != 0) {
        u_print_hook("mc_clamp_stage() failed getting park enable for %c - %s\n", a.label, err_name(st));
        return st;
    }
    // Without the 0x400 bit the axis takes no part in parking, so its park state is not read and
    // it passes.
    if (!(config & kParkEnabled))
        return 0;
    int32_t state = 0;
    if ((st = mc_pmac_get_motor_var_long(mci, PM_PARK_STATE, a.motor_num, &state)) != 0) {
        u_print_hook("mc_clamp_stage() failed getting park stage for %c - %s\n", a.label, err_name(st));
        return st;
    }
    // The bit means released, so a clamp needs it clear and a release needs it set. State 3 fails
    // a clamp and passes a release, and state 1 does the opposite.
    const bool released = (state & kReleased) != 0;
    if (clamp && released) {
        u_print_hook("Axis %c failed to clamp\n", a.label);
        return ERR_MC_CLAMP_STAGE;
    }
    if (!clamp && !released) {
        u_print_hook("Axis %c failed to unclamp\n", a.label);
        return ERR_MC_CLAMP_STAGE;
    }
    return 0;
}

int32_t clamp(motionCtrlInfo *mci, uint16_t axis, bool on)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_ALL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return st;
    const bool all = axis == MC_ALL_AXES;
    // The mask holds one bit per motor. For all axes every bit is set, whether or not a motor
    // stands behind it.
    const uint32_t mask = all ? 0xFFFFFFFFu : mc_pmac_motor_bit(mci, axis);
    // Clearing the status first ensures that a non-zero value read after the action comes from
    // this run. The request and the selection must both be written before the action uses them.
    // For a clamp both hold the mask. For a release the selection still names the motors, but the
    // request is 0.
    st = mc_pmac_put_general_var_long(mci, PG_STATUS, 0);
    if (st == 0)
        st = mc_pmac_put_general_var_long(mci, PG_CLAMP_REQUEST, on ? int32_t(mask) : 0);
    if (st == 0)
        st = mc_pmac_put_general_var_long(mci, PG_CLAMP_SELECT, int32_t(mask));
    if (st == 0)
        st = mc_pmac_run_action(mci, PMAC_ACT_CLAMP, 1, 1, PMAC_ACTION_TIMEOUT_MS);
    int32_t status = 0;
    if (st == 0)
        st = mc_pmac_get_general_var_long(mci, PG_STATUS, &status);
    // The action can run to its end and still report trouble here. Any non-zero status fails the
    // whole call before a single axis is verified.
    if (st == 0 && status != 0)
        st = ERR_MC_CLAMP_STAGE;
    if (st != 0)
        return st;
    bool stop = false;
    // An axis without a motor has no park state to read, so it passes once the action itself has
    // succeeded.
    if (!all)
        return mci->axis[axis].motor_num >= 1 ? verify_park(mci, axis, on, &stop) : 0;
    int32_t first = 0;
    for (uint16_t i = 0; i < MC_N_AXES && !stop; ++i) {
        if (!mci->axis[i].exists || mci->axis[i].motor_num < 1)
            continue;
        int32_t one = verify_park(mci, i, on, &stop);
        // Only the first error is returned, but the loop goes on so that each further axis that
        // failed still gets its own printed message.
        if (first == 0)
            first = one;
    }
    return first;
}

}  // namespace

int32_t mc_vect_motion_pmac(motionCtrlInfo *mci, uint8_t on)
{
    int32_t now = 0;
    int32_t st = mc_pmac_get_general_var_long(mci, PG_VECTOR, &now);
    // Both sides are reduced to on or off before they are compared, so a request of 5 matches a
    // board value of 1. The action runs only when the state really changes.
    if (st == 0 && (now != 0) != (on != 0)) {
        st = mc_pmac_put_general_var_long(mci, PG_VECTOR, on ? 1 : 0);
        if (st == 0)
            st = mc_pmac_run_action(mci, PMAC_ACT_VECTOR, 1, 1, PMAC_ACTION_TIMEOUT_MS);
    }
    return mc_pmac_failed("mc_vect_motion_pmac() failed - %s\n", st);
}

int32_t mc_get_vect_motion_pmac(motionCtrlInfo *mci, uint8_t *out)
{
    return switch_value(mci, PG_VECTOR, out, "mc_get_vect_motion_pmac() failed - %s\n");
}

int32_t mc_delay_motion_pmac(motionCtrlInfo *mci, uint8_t on)
{
    int32_t st = mc_pmac_put_general_var_long(mci, PG_DELAY, on ? 1 : 0);
    // Switching the delay off holds the caller for 100 ms. Switching it on, or a failed write,
    // returns at once.
    if (st == 0 && !on)
        u_sleep_ms(100);
    return mc_pmac_failed("mc_delay_motion_pmac() failed - %s\n", st);
}

int32_t mc_get_delay_motion_pmac(motionCtrlInfo *mci, uint8_t *out)
{
    return switch_value(mci, PG_DELAY, out, "mc_get_delay_motion_pmac() failed - %s\n");
}

int32_t mc_cancel_delayed_motion_pmac(motionCtrlInfo *mci)
{
    int32_t st = mci == nullptr ? ERR_MC_NOT_AVAIL : 0;
    for (uint16_t i = 0; st == 0 && i < MC_N_AXES; ++i) {
        // The move requests are zeroed before the delay is lifted below. In the opposite order the
        // board could start moves that were still waiting. A failed write ends the loop and leaves
        // the delay as it was.
        if (mci->axis[i].motor_num >= 1)
            st = mc_pmac_put_motor_var_long(mci, PM_MOVE, mci->axis[i].motor_num, 0);
    }
    if (st == 0)
        st = mc_pmac_put_general_var_long(mci, PG_DELAY, 0);
    return mc_pmac_failed("mc_cancel_delayed_motion_pmac() failed - %s\n", st);
}

int32_t mc_clamp_stage_pmac(motionCtrlInfo *mci, uint16_t axis)
{
    return mc_pmac_failed("mc_clamp_stage() failed - %s\n", clamp(mci, axis, true));
}

int32_t mc_unclamp_stage_pmac(motionCtrlInfo *mci, uint16_t axis)
{
    return mc_pmac_failed("mc_clamp_stage() failed - %s\n", clamp(mci, axis, false));
}

int32_t mc_enable_auto_clamp_pmac(motionCtrlInfo *mci)
{
    return put_general(mci, PG_AUTO_CLAMP, 1, "mc_enable_auto_clamp() failed - %s\n");
}

int32_t mc_disable_auto_clamp_pmac(motionCtrlInfo *mci)
{
    return put_general(mci, PG_AUTO_CLAMP, 0, "mc_disable_auto_clamp() failed - %s\n");
}

int32_t mc_is_stage_clamped_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    int32_t st = mc_check_status(mci);
    // MC_ALL_AXES is refused here, unlike in clamp(), because the answer is a single byte for one
    // axis.
    if (st == 0 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st != 0)
        return mc_pmac_failed("mc_is_stage_clamped_pmac() failed - %s\n", st);
    // An axis that does not exist or has no motor is reported as not clamped, with success.
    uint8_t clamped = 0;
    if (mci->axis[axis].exists && mci->axis[axis].motor_num >= 1) {
        int32_t state = 0;
        st = mc_pmac_get_motor_var_long(mci, PM_PARK_STATE, mci->axis[axis].motor_num, &state);
        // Clamped is simply the absence of the released bit: state 1 gives 1 and state 2 gives 0.
        // If the read failed, the value computed here never reaches *out.
        clamped = (state & kReleased) ? 0 : 1;
    }
    if (st == 0 && out)
        *out = clamped;
    return mc_pmac_failed("mc_is_stage_clamped_pmac() failed - %s\n", st);
}

int32_t mc_enable_auto_focus_pmac(motionCtrlInfo *mci)
{
    return put_general(mci, PG_AUTO_FOCUS, 1, "mc_enable_auto_focus() failed - %s\n");
}

int32_t mc_disable_auto_focus_pmac(motionCtrlInfo *mci)
{
    return put_general(mci, PG_AUTO_FOCUS, 0, "mc_disable_auto_focus() failed - %s\n");
}

int32_t mc_auto_focus_zero_set_pmac(motionCtrlInfo *mci)
{
    return put_general(mci, PG_FOCUS_ZERO, 1, "mc_auto_focus_zero_set_pmac() failed - %s\n");
}

int32_t mc_auto_focus_zero_clear_pmac(motionCtrlInfo *mci)
{
    // Clearing is a request of its own, -1, written to the same variable that takes 1 for setting.
    // The result is read from another variable, by mc_is_auto_focus_zero_set_pmac().
    return put_general(mci, PG_FOCUS_ZERO, -1, "mc_auto_focus_zero_clear_pmac() failed - %s\n");
}

int32_t mc_is_auto_focus_enabled_pmac(motionCtrlInfo *mci, uint8_t *out)
{
    return focus_status_bit(mci, 1, out, "mc_is_auto_focus_enabled_pmac() failed - %s\n");
}

int32_t mc_is_auto_focus_zero_set_pmac(motionCtrlInfo *mci, uint8_t *out)
{
    return focus_status_bit(mci, 4, out, "mc_is_auto_focus_zero_set_pmac() failed - %s\n");
}

namespace {

int32_t closed_loop_axis(motionCtrlInfo *mci, uint16_t axis, uint8_t *out, const char *line)
{
    // The record and the axis are still checked, so a bad axis gives an error and not a plain 0.
    // The setter passes a null out and gets only this check.
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && out)
        *out = 0;
    return mc_pmac_failed(line, st);
}

}  // namespace

int32_t mc_get_supports_external_closed_loop_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    return closed_loop_axis(mci, axis, out, "mc_get_supports_external_closed_loop_pmac() failed - %s\n");
}

int32_t mc_get_external_closed_loop_enabled_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    return closed_loop_axis(mci, axis, out, "mc_get_external_closed_loop_enabled_pmac() failed - %s\n");
}

int32_t mc_set_external_closed_loop_enabled_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t)
{
    return closed_loop_axis(mci, axis, nullptr, "mc_set_external_closed_loop_enabled_pmac() failed - %s\n");
}

int32_t mc_get_external_closed_loop_amp_fault_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out)
{
    return closed_loop_axis(mci, axis, out, "mc_get_external_closed_loop_amp_fault_pmac() failed - %s\n");
}

int32_t mc_set_align_view_indicator_pmac(motionCtrlInfo *, uint8_t)
{
    // Reports success without looking at the record, so it works with any arguments.
    return 0;
}
