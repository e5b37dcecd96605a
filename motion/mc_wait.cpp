// Waiting until axes have stopped: the controller polled for the kill switch and every moving
// axis's status, axis errors turned into their codes (and the other axes of the same move stopped),
// CAN closed-loop amplifiers checked and settled, the user's abort request honoured, an axis that a
// stop cut short said; the stops that forget where the axes were sent and mark the moves they cut
// short; and the waits of the named axes.
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

namespace {

constexpr uint32_t kAmpFault = 0x0008;          // amplifier status word: fault
constexpr uint32_t kAmpTargetReached = 0x0400;  // amplifier status word: target reached
constexpr int64_t kStopPauseMs = 250;           // a stopped axis comes to rest

// An axis that stopped with an error: the code of the error, after the amplifier is asked where
// the axis is closed through one.
int32_t stopped_with_error(motionCtrlInfo *mci, uint16_t axis, uint16_t status)
{
    uint16_t error = 0;
    if (int32_t st = mc_dispatch.get_error(mci, axis, &error))
        return st;
    switch (error) {
    case MC_ERR_LIMIT:
        return ERR_MC_AXIS_AT_LIMIT;
    case MC_ERR_Z_STOP:
        return ERR_MC_Z_AXIS_HIT_Z_STOP;
    case MC_ERR_KILL_SWITCH:
        return ERR_MC_KILL_SWITCH;
    default:
        break;
    }
    uint8_t supported = 0, fault = 0;
    if (int32_t st = mc_dispatch.get_supports_external_closed_loop(mci, axis, &supported))
        return st;
    if (supported) {
        if (int32_t st = mc_dispatch.get_external_closed_loop_amp_fault(mci, axis, &fault))
            return st;
        if (fault)
            return ERR_MC_CAN_AMPLIFIER_FAULT;
    }
    u_print_hook("mc_wait_for_stop: axis %d  err = %d\n", axis, error);
    u_print_hook("status = %s\n", mc_axis_status_str(status, error));
    return ERR_MC_MISC;
}

// An axis that reports it stands: *settled once its closed loop (if any) has settled too.
int32_t stopped(motionCtrlInfo *mci, uint16_t axis, int64_t *settle_time, bool *settled)
{
    *settled = true;
    uint8_t supported = 0;
    if (int32_t st = mc_dispatch.get_supports_external_closed_loop(mci, axis, &supported))
        return st;
    if (!supported || mc_dispatch.get_type() != MC_KIND_TESSIL)
        return 0;
    uint32_t word = 0, reg = 0;
    if (int32_t st = mc_ccl_get_amplifier_status(mci, axis, &word, &reg))
        return st;
    if (word & kAmpFault) {
        mci->axis[axis].home_ok = 0;
        return ERR_MC_CAN_AMPLIFIER_FAULT;
    }
    if (word & kAmpTargetReached)
        return 0;
    uint8_t ok = 0;
    int32_t st = mc_ccl_check_settled(mci, axis, settle_time, &ok);
    *settled = ok != 0;
    return st;
}

// Marks the axes a stop cuts short: of axis (8: every axis), each that a move set going and that was
// not yet seen to stand, whose status, when the caller has it, says it still runs.
void mark_cut_short(motionCtrlInfo *mci, uint16_t axis, const uint16_t *status)
{
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        mc_axis_t &a = mci->axis[i];
        if ((axis == MC_ALL_AXES || axis == i) && a.exists && a.moved && (status == nullptr || status[i] == MC_ST_MOVING))
            a.halted = 1;
    }
}

// The stop itself: the command, a moment to come to rest, the step cache emptied.
int32_t stop_axes(motionCtrlInfo *mci, uint16_t axis)
{
    const int32_t st = mc_dispatch.stop(mci, axis);
    u_sleep_ms(kStopPauseMs);
    mc_forget_position(mci, axis);
    return st;
}

// An axis that stopped on an error ends the wait: the other axes of its move (moved and not seen to
// stop since) are stopped too, so that none of them runs on unwatched after the wait has given up
// (and the joysticks the move's frame switches back on find them standing). An axis another move set
// going is none of this move's: it runs on to its target, which its own wait watches. The kill
// switch has stopped every axis already, each move cut short.
void stop_the_others(motionCtrlInfo *mci, uint16_t failed, int32_t error, const uint16_t *status)
{
    if (error == ERR_MC_KILL_SWITCH)
        mark_cut_short(mci, MC_ALL_AXES, nullptr);
    const uint32_t move = mci->axis[failed].move_id;
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        const mc_axis_t &a = mci->axis[i];
        if (i != failed && a.exists && a.moved && !a.joy_on && a.move_id == move) {
            mark_cut_short(mci, i, status);
            stop_axes(mci, i);
        }
    }
}

int32_t named_wait(motionCtrlInfo *mci, uint16_t axis, const char *name)
{
    int32_t st = axis >= MC_N_AXES ? ERR_MC_INVALID_AXIS : mci->axis[axis].exists ? 0 : ERR_MC_AXIS_INACTIVE;
    if (st == 0)
        st = mc_wait_for_stop(mci, axis);
    if (st != 0)
        u_print_hook("%s failed: %s\n", name, err_name(st));
    return st;
}

// The PMAC board's default in-position band: 160 sixteenths of a count.
constexpr int32_t kPmacInPositionSteps = 10;

// The PMAC board's variable writes report nothing, so a refused target or move request leaves an
// axis standing (or going to its previous target) without a word: once the axes have stopped,
// each that was moved to a known target must stand within the in-position band of it.
int32_t check_targets(motionCtrlInfo *mci, const int32_t *targets, uint16_t first, uint16_t last)
{
    if (mc_dispatch.get_type() != MC_KIND_PMAC)
        return 0;
    for (uint16_t i = first; i <= last; ++i) {
        if (targets[i] == MC_EMPTY_STEPS)
            continue;
        int32_t count = MC_EMPTY_STEPS;
        if (int32_t st = mc_dispatch.get_ipos(mci, i, &count))
            return st;
        if (count == MC_EMPTY_STEPS || count < int64_t(targets[i]) - kPmacInPositionSteps ||
            count > int64_t(targets[i]) + kPmacInPositionSteps) {
            u_print_hook("mc_wait_for_stop: axis %d (%c) stopped at %d steps, not at its target %d\n", i,
                         mci->axis[i].label, count, targets[i]);
            return ERR_MC_MISC;
        }
    }
    return 0;
}

// An axis the PMAC board reports under joystick control while the record has its joystick off: the
// joystick moved it only when it does not stand at its target. At its target (within the board's
// in-position band) it has arrived and stands (*standing); away from it, it is taken as still going
// while its count changes between polls, and as moved by the joystick once it stands elsewhere.
int32_t joystick_status(motionCtrlInfo *mci, uint16_t axis, int32_t target, int32_t *last_count, bool *standing,
                        bool *moved_by_joystick)
{
    *standing = *moved_by_joystick = false;
    if (mc_dispatch.get_type() != MC_KIND_PMAC || target == MC_EMPTY_STEPS) {
        *moved_by_joystick = true;
        return 0;
    }
    int32_t count = MC_EMPTY_STEPS;
    if (int32_t st = mc_dispatch.get_ipos(mci, axis, &count))
        return st;
    if (count != MC_EMPTY_STEPS && count >= int64_t(target) - kPmacInPositionSteps &&
        count <= int64_t(target) + kPmacInPositionSteps)
        *standing = true;
    else if (count == *last_count)
        *moved_by_joystick = true;
    *last_count = count;
    return 0;
}

// Polls until every moved axis from first to last has stopped; the cause when one did not, or when
// one stood short of its target after a stop cut its move short.
int32_t wait_until_stopped(motionCtrlInfo *mci, uint16_t first, uint16_t last, const int32_t *targets)
{
    int64_t settle_time[MC_N_AXES] = {};
    int32_t joystick_count[MC_N_AXES];
    for (int32_t &c : joystick_count)
        c = MC_EMPTY_STEPS;
    uint16_t cut_short = MC_N_AXES;   // the first axis seen standing after a stop cut its move short
    for (;;) {
        if (int32_t st = mc_check_status(mci)) {
            if (st == ERR_MC_KILL_SWITCH)
                mark_cut_short(mci, MC_ALL_AXES, nullptr);
            return st;
        }
        uint16_t controller_error = 0;
        if (int32_t st = mc_dispatch.get_error(mci, MC_CONTROLLER, &controller_error))
            return st;
        if (controller_error == MC_ERR_KILL_SWITCH) {
            mark_cut_short(mci, MC_ALL_AXES, nullptr);
            return ERR_MC_KILL_SWITCH;
        }
        uint16_t status[MC_N_AXES] = {};
        if (int32_t st = mc_dispatch.get_status(mci, MC_ALL_AXES, status))
            return st;
        bool moving = false;
        for (uint16_t i = first; i <= last; ++i) {
            mc_axis_t &a = mci->axis[i];
            if (!a.exists || a.joy_on || !a.moved)
                continue;
            if (status[i] == MC_ST_JOYSTICK) {
                bool standing = false, by_joystick = false;
                if (int32_t st = joystick_status(mci, i, targets[i], &joystick_count[i], &standing, &by_joystick))
                    return st;
                if (standing)
                    status[i] = MC_ST_STOPPED;
                else if (!by_joystick)
                    status[i] = MC_ST_MOVING;
            }
            if (status[i] != MC_ST_MOVING && status[i] != MC_ST_STOPPED) {
                const int32_t st = stopped_with_error(mci, i, status[i]);
                stop_the_others(mci, i, st, status);
                return st;
            }
            if (status[i] == MC_ST_STOPPED) {
                bool settled = true;
                if (int32_t st = stopped(mci, i, &settle_time[i], &settled)) {
                    stop_the_others(mci, i, st, status);
                    return st;
                }
                if (settled) {
                    a.moved = 0;
                    if (a.halted && cut_short == MC_N_AXES)
                        cut_short = i;
                    a.halted = 0;
                }
            }
            moving = moving || a.moved;
        }
        if (!moving && cut_short < MC_N_AXES) {
            u_print_hook("mc_wait_for_stop: axis %d (%c) was stopped before it reached its target\n", cut_short,
                         mci->axis[cut_short].label);
            return ERR_MC_MISC;
        }
        if (!moving)
            return 0;
        if (u_abort_requested()) {
            mark_cut_short(mci, MC_ALL_AXES, status);
            stop_axes(mci, MC_ALL_AXES);
            return ERR_WEXHAVEN_ABORTED;
        }
        u_sleep_ms(mci->settle_ms);
    }
}

}  // namespace

void mc_note_stop(motionCtrlInfo *mci, uint16_t axis)
{
    bool running = false;
    for (uint16_t i = 0; i < MC_N_AXES; ++i)
        running = running || ((axis == MC_ALL_AXES || axis == i) && mci->axis[i].exists && mci->axis[i].moved);
    if (!running)
        return;
    uint16_t status[MC_N_AXES] = {};
    const bool known = mc_dispatch.get_status(mci, MC_ALL_AXES, status) == 0;
    mark_cut_short(mci, axis, known ? status : nullptr);
}

int32_t mc_stop_axis(motionCtrlInfo *mci, uint16_t axis)
{
    mc_note_stop(mci, axis);
    return stop_axes(mci, axis);
}

int32_t mc_end_move_here(motionCtrlInfo *mci, uint16_t axis)
{
    const int32_t st = stop_axes(mci, axis);
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (axis == MC_ALL_AXES || axis == i)
            mci->axis[i].halted = 0;
    }
    return st;
}

int32_t mc_wait_for_stop(motionCtrlInfo *mci, uint16_t axis)
{
    if (axis > MC_ALL_AXES)
        return ERR_MC_INVALID_AXIS;
    const bool all = axis == MC_ALL_AXES;
    if (!all && !mci->axis[axis].exists) {
        u_print_hook("mc_wait_for_stop: axis inactive\n");
        return ERR_MC_AXIS_INACTIVE;
    }
    if (!all && mci->axis[axis].joy_on) {
        u_print_hook("mc_wait_for_stop: joy on\n");
        return ERR_MC_MISC;
    }
    const uint16_t first = all ? 0 : axis, last = all ? MC_N_AXES - 1 : axis;
    int32_t targets[MC_N_AXES];
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        const mc_axis_t &a = mci->axis[i];
        const bool checked = i >= first && i <= last && a.exists && a.home && !a.joy_on && a.moved;
        targets[i] = checked ? a.position : MC_EMPTY_STEPS;
    }
    int32_t st = wait_until_stopped(mci, first, last, targets);
    if (st == 0)
        st = check_targets(mci, targets, first, last);
    // A wait that gave up: the axes may stand anywhere between where they were and their targets
    // (stopped at a limit, by the user, by the kill switch, or never started), so their step caches
    // no longer tell where they are and the next read asks the controller. The abort and the kill
    // switch stop every axis, an axis error the axes of its move: every cache is emptied (one that
    // ran on keeps no less than it knew, since its next read asks).
    if (st != 0)
        mc_forget_position(mci, MC_ALL_AXES);
    return st;
}

int32_t mc_wait_xy(motionCtrlInfo *mci)
{
    const uint16_t x = mci->x_axis, y = mci->y_axis;
    int32_t st = 0;
    if (x >= MC_N_AXES && y >= MC_N_AXES) {
        u_print_hook("mc_wait_xy: X or Y axes do not exist\n");
        st = ERR_MC_INVALID_AXIS;
    } else if (x < MC_N_AXES && !mci->axis[x].exists) {
        u_print_hook("mc_wait_xy: X axis is inactive\n");
        st = ERR_MC_AXIS_INACTIVE;
    } else if (y < MC_N_AXES && !mci->axis[y].exists) {
        u_print_hook("mc_wait_xy: Y axis is inactive\n");
        st = ERR_MC_AXIS_INACTIVE;
    }
    if (st == 0 && x < MC_N_AXES)
        st = mc_wait_for_stop(mci, x);
    if (st == 0 && y < MC_N_AXES)
        st = mc_wait_for_stop(mci, y);
    if (st != 0)
        u_print_hook("mc_wait_xy failed: %s\n", err_name(st));
    return st;
}

int32_t mc_wait_rp(motionCtrlInfo *mci)
{
    const uint16_t r = mci->r_axis, p = mci->p_axis;
    int32_t st = r >= MC_N_AXES || p >= MC_N_AXES ? ERR_MC_INVALID_AXIS
                 : !mci->axis[r].exists || !mci->axis[p].exists ? ERR_MC_AXIS_INACTIVE
                                                                : 0;
    if (st == 0)
        st = mc_wait_for_stop(mci, r);
    if (st == 0)
        st = mc_wait_for_stop(mci, p);
    if (st != 0)
        u_print_hook("mc_wait_rp failed: %s\n", err_name(st));
    return st;
}

int32_t mc_wait_z(motionCtrlInfo *mci)
{
    return named_wait(mci, mci->z_axis, "mc_wait_z");
}

int32_t mc_wait_t(motionCtrlInfo *mci)
{
    return named_wait(mci, mci->t_axis, "mc_wait_t");
}
