// Position reports and events of the PMAC board: the report switches, the event poll (the board's
// unsolicited characters with state reporting, its event word without, through a repeat filter),
// the function-key number and the reported positions.
#include <cmath>

#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Switches position reports on and off and turns what the board signals into one event per poll,
// from drained characters or from an event word, depending on a feature test. A caller asking for
// an event then gets the key number or fresh axis positions read in the same call. The repeat
// filter and the time reports were switched on are shared by all controllers in the process, and
// mc_pmac_reset_process_state() puts them back to their start.
constexpr double kRepeatSec = 0.5, kReportSettleSec = 3.0;
constexpr double kNoPosition = -2147483648.0;

double report_time = 0;           // when position reports were last switched on
uint32_t last_event = 0;          // the repeat filter: the last event reported and when
double last_event_time = 0;
bool filter_started = false;

// Values 1 to 5 are also the codes of the board's event word, which is cast straight to this type,
// so they can't be renumbered.
enum : uint32_t { EV_NONE = 0, EV_POSITION = 1, EV_FKEY = 2, EV_RESET = 3, EV_OTHER = 4, EV_ESTOP = 5 };

// Returns the event so far for a character it doesn't know, so in a batch the last known one wins.
// The state changes for 3 and 5 stay even if a later character replaces the event. The
// function-key character depends on the firmware: 2 below major version 2, 14 from there on.
uint32_t event_of_character(motionCtrlInfo *mci, char c, uint32_t event)
{
    switch (c) {
    case 1: return EV_POSITION;
    case 2: return mci->fw_major < 2 ? EV_FKEY : event;
    case 3: mci->mcState = MC_STATE_RESET; return EV_RESET;
    case 4: return EV_OTHER;
    case 5: mci->mcState = MC_STATE_ESTOP; return EV_ESTOP;
    case 14: return mci->fw_major >= 2 ? EV_FKEY : event;
    default: return event;
    }
}

// A reported position: the largest float where the board gives none or a count no 32-bit number
// holds.
float reported(const motionCtrlInfo *mci, uint16_t axis, double steps)
{
    // The range is tested before the cast, since converting a double that doesn't fit is
    // undefined. Truncating first lets 2147483647.9 through as 2147483647, and the finite test
    // catches NaN, which passes both comparisons.
    const double t = std::trunc(steps);
    if (steps == kNoPosition || !std::isfinite(steps) || t < -2147483648.0 || t > 2147483647.0)
        return MC_NO_POS;
    return mc_steps_to_pos(mci, axis, int32_t(t));
}

}  // namespace

void mc_pmac_reset_process_state()
{
    report_time = 0;
    last_event = 0;
    last_event_time = 0;
    filter_started = false;
    mc_pmac_reset_joystick_queue();
}

int32_t mc_enable_pos_report_pmac(motionCtrlInfo *mci)
{
    int32_t st = mc_check_status(mci);
    // Reports already on return here, so the settling time isn't started again.
    if (st == 0 && mci->pos_report == 1)
        return 0;
    if (st == 0 && !mc_feature_supported(0, mci, 0))
        st = ERR_NOT_IMPLEMENTED;
    if (st == 0)
        st = mc_pmac_put_interrupt_var_long(mci, PI_POS_REPORT, 1);
    if (st != 0)
        return mc_pmac_failed("mc_enable_pos_report_pmac() failed - %s\n", st);
    // Starts the three seconds in which mc_get_event_pmac() leaves positions unread.
    report_time = u_time_sec();
    mci->pos_report = 1;
    dev_set_event_state(mci->handle, 1);
    return 0;
}

int32_t mc_disable_pos_report_pmac(motionCtrlInfo *mci)
{
    int32_t st = mc_check_status(mci);
    // The board program takes the same value for the switch-off.
    if (st == 0)
        st = mc_pmac_put_interrupt_var_long(mci, PI_POS_REPORT, 1);
    if (st != 0)
        return mc_pmac_failed("mc_disable_pos_report_pmac() failed - %s\n", st);
    mci->pos_report = 0;
    dev_set_event_state(mci->handle, 0);
    return 0;
}

int32_t mc_axis_pos_report_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t on)
{
    int32_t st = mc_check_status(mci);
    if (st != 0)
        return mc_pmac_failed("mc_axis_pos_report_pmac() failed - %s\n", st);
    // A controller without this feature reports success, with the axis records untouched.
    if (!mc_feature_supported(3, mci, 0))
        return 0;
    if (axis > MC_ALL_AXES) {
        u_print_hook("axis %d\n", int(axis));
        return mc_pmac_failed("mc_axis_pos_report_pmac() failed - %s\n", ERR_MC_INVALID_AXIS);
    }
    const bool all = axis == MC_ALL_AXES;
    for (uint16_t i = all ? 0 : axis; st == 0 && i <= (all ? MC_N_AXES - 1 : axis); ++i) {
        mc_axis_t &a = mci->axis[i];
        // Nothing goes to the board for an axis without a motor. Asked for by itself it still
        // stores the switch, while a call for all axes records it as off.
        if (a.motor_num < 1) {
            a.pos_rep_on = all ? 0 : on;
            continue;
        }
        st = mc_pmac_put_motor_var_long(mci, PM_POS_REPORT, a.motor_num, on ? 1 : 0);
        if (st == 0)
            a.pos_rep_on = on;
    }
    return mc_pmac_failed("mc_axis_pos_report_pmac() failed - %s\n", st);
}

int32_t mc_pmac_poll_event(motionCtrlInfo *mci, uint32_t *event)
{
    *event = EV_NONE;
    uint32_t device = 0;
    if (int32_t st = mc_pmac_get_device(mci, &device))
        return st;
    if (mc_feature_supported(5, mci, 0)) {
        char buffer[PMAC_DRAIN_CAPACITY + 3];
        const int32_t got = pmac_drain_responses(device, buffer, PMAC_DRAIN_CAPACITY);
        // The whole batch folds into one event: characters 1 then 4 give EV_OTHER. An empty drain
        // leaves EV_NONE. The repeat filter plays no part on this path.
        for (int32_t i = 0; i < got; ++i)
            *event = event_of_character(mci, buffer[i], *event);
        // The flag is reset only after the drain, and only where the firmware version has such a
        // variable.
        if (mc_pmac_lookup_interrupt_var(PI_INTR_FLAG, mci->fw_major, mci->fw_minor, nullptr, nullptr, nullptr) == 0)
            return mc_pmac_put_interrupt_var_long(mci, PI_INTR_FLAG, 0);
        return 0;
    }
    const double now = u_time_sec();
    if (!filter_started) {
        filter_started = true;
        last_event_time = now;
    }
    int32_t code = 0;
    if (int32_t st = mc_pmac_get_interrupt_var_long(mci, PI_EVENT, &code))
        return st;
    if (code >= 1 && code <= 5) {
        *event = uint32_t(code);
        // The controller state is set before the filter, so an event suppressed as a repeat still
        // updates it.
        if (code == 5)
            mci->mcState = MC_STATE_ESTOP;
        if (code == 3)
            mci->mcState = MC_STATE_RESET;
    }
    // Drops an event equal to the last one within half a second of its report. A dropped repeat
    // doesn't move the time: reported at 10.0, the event is dropped at 10.2 and reported again at
    // 10.6. A poll that finds no event in between becomes the last event, so the next one passes
    // at once.
    if (*event == last_event && now - last_event_time < kRepeatSec) {
        *event = EV_NONE;
    } else {
        last_event = *event;
        last_event_time = now;
    }
    return 0;
}

int32_t mc_get_event_pmac(motionCtrlInfo *mci, uint32_t *event, uint32_t *value)
{
    if (event == nullptr || value == nullptr)
        return ERR_INVALID_PARAM;
    *event = 0;
    *value = 0;
    // Taken before the poll. While it holds, a position event is still returned, but the stored
    // positions keep their earlier values.
    const bool settling = u_time_sec() - report_time < kReportSettleSec;
    if (int32_t st = mc_pmac_poll_event(mci, event))
        return st;
    if (*event == EV_FKEY) {
        int32_t key = 0;
        if (int32_t st = mc_pmac_get_interrupt_var_long(mci, PI_FKEY_NUMBER, &key))
            return st;
        *value = uint32_t(key);
        // A key number outside 1 to 6 is an error, though the event and the number have already
        // been handed to the caller.
        return key >= 1 && key <= 6 ? 0 : ERR_MC_RECV_FAILED;
    }
    if (*event == EV_POSITION && !settling) {
        for (uint16_t i = 0; i < MC_N_AXES; ++i) {
            mc_axis_t &a = mci->axis[i];
            if (a.motor_num < 1) {
                a.pos_rep = MC_NO_POS;
                continue;
            }
            // Preset to the no-position mark, so an untouched value would be reported as no
            // position. A failed read ends the loop with the earlier axes already updated.
            double steps = kNoPosition;
            if (int32_t st = mc_pmac_get_motor_var_double(mci, PM_POSITION, a.motor_num, &steps))
                return st;
            a.pos_rep = reported(mci, i, steps);
        }
    }
    return 0;
}

// Polls once and discards the event. The poll's other effects remain: a reset or emergency-stop
// state, the interrupt flag reset or the filter's memory of the event.
int32_t mc_drain_events_pmac(motionCtrlInfo *mci)
{
    uint32_t event = 0;
    return mc_pmac_poll_event(mci, &event);
}
