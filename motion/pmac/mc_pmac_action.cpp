// The action protocol: the host asks the board program for an action (request flag, parameter,
// action code), waits for the acknowledge toggle to change, and, when asked, for the busy word to
// clear; with the device number and the small helpers the backend's files share.
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Runs the request and acknowledge exchange with the board program and holds the handle, axis and
// motor helpers the other backend code relies on. A run reads the toggle, writes the request and
// polls until the toggle moves; if the caller wants completion, the time left goes to polling the
// busy word. Time is counted in passes of this length, not by a clock, so the duration of the
// board reads comes on top of the timeout.
constexpr int32_t kPollMs = 250;

}  // namespace

int32_t mc_pmac_failed(const char *line, int32_t st)
{
    if (st != 0)
        u_print_hook(line, err_name(st));
    return st;
}

// Motor 1 maps to bit 0 and motor 32 to bit 31, so motor 3 gives 4. An axis out of range or a
// motor outside 1 to 32 gives 0, which changes nothing when ORed into a mask and avoids an
// undefined shift.
uint32_t mc_pmac_motor_bit(const motionCtrlInfo *mci, uint16_t axis)
{
    if (axis >= MC_N_AXES)
        return 0;
    const uint16_t motor = mci->axis[axis].motor_num;
    return motor >= 1 && motor <= 32 ? 1u << (motor - 1) : 0;
}

uint16_t mc_pmac_axis_of_motor(const motionCtrlInfo *mci, uint16_t motor)
{
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (mci->axis[i].exists && mci->axis[i].motor_num == motor)
            return i;
    }
    return MC_AXIS_NOT_FOUND;
}

int32_t mc_pmac_get_device(const motionCtrlInfo *mci, uint32_t *device)
{
    if (mci == nullptr || mci->handle == MC_CLOSED)
        return ERR_MC_NOT_AVAIL;
    if (mci->kind != MC_KIND_PMAC)
        return ERR_MC_WRONG_MC;
    // The handle is the device number XORed with the tag, so the same XOR gives the number back. A
    // null pointer makes the call a pure check of the record.
    if (device)
        *device = uint32_t(uint64_t(mci->handle) & 0xFFFFFFFFu) ^ PMAC_HANDLE_TAG;
    return 0;
}

int32_t mc_pmac_wait_for_action(motionCtrlInfo *mci, int32_t timeout_ms)
{
    // Whole passes only: 600 ms gives two reads, and anything under 250 ms gives none and times
    // out at once.
    const int32_t passes = timeout_ms / kPollMs;
    int32_t busy = 1;
    for (int32_t i = 0; i < passes; ++i) {
        if (int32_t st = mc_check_status(mci))
            return st;
        busy = 0;
        if (int32_t st = mc_pmac_get_action_var_long(mci, PA_BUSY, &busy))
            return st;
        if (busy == 0)
            return 0;
        u_sleep_ms(kPollMs);
    }
    u_print_hook("mc_pmac_wait_for_action() failed - %s\n\t%d msec\n", err_name(ERR_MC_RECV_TIMEOUT), timeout_ms);
    return ERR_MC_RECV_TIMEOUT;
}

int32_t mc_pmac_run_action(motionCtrlInfo *mci, uint32_t action, uint8_t parameter, uint8_t wait, uint32_t timeout_ms)
{
    int32_t old_value = 0, last = 0;
    bool toggle_line = false;
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_get_action_var_long(mci, PA_TOGGLE, &old_value);
    if (st == 0 && old_value == 0) {
        // A toggle at 0 before the request means the board program does not run the protocol:
        // nothing is asked, and that is no success.
        last = old_value;
        toggle_line = true;
        st = ERR_MC_RECV_TIMEOUT;
    } else if (st == 0) {
        // The action code goes last, when the request flag and the parameter are already in place;
        // a failed write skips the rest.
        st = mc_pmac_put_action_var_long(mci, PA_REQUEST, 1);
        if (st == 0)
            st = mc_pmac_put_action_var_long(mci, PA_PARAMETER, parameter ? 1 : 0);
        if (st == 0)
            st = mc_pmac_put_action_var_long(mci, PA_ACTION, int32_t(action));
        const int32_t reads = int32_t(timeout_ms / kPollMs);
        int32_t same = 0;
        bool changed = false, accepted_at_zero = false;
        for (int32_t i = 0; st == 0 && i < reads; ++i) {
            last = old_value;
            st = mc_pmac_get_action_var_long(mci, PA_TOGGLE, &last);
            if (st != 0)
                break;
            // A toggle that falls to 0 counts as accepted, but the busy wait below is then skipped
            // even if it was asked for.
            if (last == 0) {
                accepted_at_zero = true;
                break;
            }
            if (last != old_value) {
                changed = true;
                break;
            }
            ++same;
            u_sleep_ms(kPollMs);
        }
        if (st == 0 && !changed && !accepted_at_zero) {
            toggle_line = true;
            st = ERR_MC_RECV_TIMEOUT;
        }
        // The wait gets only what the toggle polling left: with 2000 ms and a change seen on the
        // fourth read, three sleeps are deducted and 1250 ms remain, which is five passes.
        if (st == 0 && changed && wait)
            st = mc_pmac_wait_for_action(mci, int32_t(timeout_ms) - kPollMs * same);
    }
    if (st != 0) {
        u_print_hook("mc_pmac_run_action(%d) failed - %s\n\t%d msec\n", int(action), err_name(st), int(timeout_ms));
        if (toggle_line)
            u_print_hook("mc_pmac_run_action(%d) failed - Toggle Flag %d, %d\n", int(action), int(old_value),
                         int(last));
    }
    return st;
}
