// Homing on the QSX controller: a list of axes sent to their home switches together, polled until
// none moves (longer when Z is among them), their home states checked, user zeros of instrument-
// homed axes kept, and the joysticks put back as the homing found them.
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/clock.h"

namespace {

constexpr const char *kName = "mc_home_multiple_axes_qsx";
constexpr int32_t kRounds = 100, kZRounds = 240;
constexpr int64_t kRoundMs = 500, kStopPauseMs = 250;

struct Homing {
    uint16_t axis;
    float zero;       // the remembered user zero, MC_NO_POS none
    float position;   // the remembered position plus that zero
};

// Every axis stopped: the moves of other statements still running are cut short too.
void stop_all(motionCtrlInfo *mci)
{
    mc_note_stop(mci, MC_ALL_AXES);
    mc_stop_qsx(mci, MC_QSX_ALL);
    pl_sleep_ms(kStopPauseMs);
}

// Polls until no listed axis moves: 0, ERR_WEXHAVEN_ABORTED or ERR_MC_CANT_FIND_HOME.
int32_t poll(motionCtrlInfo *mci, const std::vector<Homing> &list, int32_t rounds)
{
    for (int32_t round = 0; round < rounds; ++round) {
        bool moving = false;
        for (const Homing &h : list) {
            uint16_t status = 0;
            if (int32_t st = mc_qsx_map_error(mc_qsx.GetAxisStatus_BHW(mci->handle, h.axis, &status)))
                return st;
            if (status == MC_ST_MOVING) {
                moving = true;
                break;
            }
        }
        if (!moving)
            return 0;
        if (u_abort_requested()) {
            stop_all(mci);
            return ERR_WEXHAVEN_ABORTED;
        }
        pl_sleep_ms(kRoundMs);
    }
    stop_all(mci);
    return ERR_MC_CANT_FIND_HOME;
}

// Every listed axis's home state: 0, or the first failure (all are checked and said).
int32_t check_homes(motionCtrlInfo *mci, const std::vector<Homing> &list)
{
    int32_t result = 0;
    for (const Homing &h : list) {
        const char letter = mci->axis[h.axis].label;
        uint16_t state = 0;
        int32_t st = mc_qsx_map_error(mc_qsx.GetHomeState_BHW(mci->handle, h.axis, &state));
        if (st != 0) {
            u_print_hook("mc_home_multiple_axes_qsx() failed getting home state for %c - %s\n", letter, err_name(st));
            u_print_hook("mc_home_multiple_axes_qsx() error string: %s\n", mc_qsx_error_text(mci->handle));
        } else if (state == 0) {
            u_print_hook("mc_home_multiple_axes_qsx() failed to home axis %c\n", letter);
            st = ERR_MC_CANT_FIND_HOME;
        }
        if (result == 0)
            result = st;
    }
    return result;
}

int32_t home_list(motionCtrlInfo *mci, const std::vector<Homing> &list, int32_t rounds)
{
    for (const Homing &h : list) {
        if (int32_t st = mc_qsx_map_error(mc_qsx.FindHome_BHW(mci->handle, h.axis)))
            return st;
    }
    if (int32_t st = poll(mci, list, rounds))
        return st;
    return check_homes(mci, list);
}

}  // namespace

int32_t mc_home_multiple_axes_qsx(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t)
{
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(kName, st, mci != nullptr ? mci->handle : MC_CLOSED);
    int32_t rounds = kRounds;
    std::vector<Homing> list;
    for (uint16_t k = 0; k < count; ++k) {
        const uint16_t i = axes[k];
        if (i >= MC_QSX_AXES)
            continue;
        mc_axis_t &a = mci->axis[i];
        if (!a.exists || a.motor_num == 0)
            return mc_qsx_failed(kName, ERR_MC_AXIS_INACTIVE, mci->handle);
        Homing h{i, MC_NO_POS, MC_NO_POS};
        if (a.home_type == MC_HOME_BY_POS_INSTR && a.home && mc_user_zero_is_set(mci, i)) {
            float pos = 0;
            h.zero = mc_get_user_zero(mci, i);
            if (mc_get_pos(mci, i, &pos) == 0 && pos != MC_NO_POS)
                h.position = pos + h.zero;
            else
                h.zero = MC_NO_POS;
        }
        list.push_back(h);
        a.home = 0;
        if (i == mci->z_axis)
            rounds = kZRounds;
    }
    if (list.empty())
        return 0;
    // The joysticks are put back as the homing found them: all on, some, or none (a move without
    // waiting leaves them all off, and the user's joyoff stands through a homing).
    bool was_on[MC_QSX_AXES] = {};
    bool all_on = true;
    for (uint16_t i = 0; i < MC_QSX_AXES; ++i) {
        was_on[i] = mci->axis[i].exists && mci->axis[i].joy_on;
        all_on = all_on && (was_on[i] || !mci->axis[i].exists);
    }
    if (int32_t st = mc_disable_joystick_qsx(mci, MC_QSX_ALL)) {
        u_print_hook("mc_home_multiple_axes_qsx: error executing mc_disable_joystick\n");
        u_print_hook("mc_home_multiple_axes_qsx() error string: %s\n", mc_qsx_error_text(mci->handle));
        return st;
    }
    int32_t st = home_list(mci, list, rounds);
    if (st == 0) {
        for (uint16_t k = 0; k < count; ++k) {
            const uint16_t i = axes[k];
            if (i >= MC_QSX_AXES)
                continue;
            mci->axis[i].home = 1;
            if (mci->axis[i].home_type == MC_HOME_BY_POS_INSTR)
                mc_free_axis_tables(mci, i);
            for (const Homing &h : list) {
                if (h.axis == i && h.zero != MC_NO_POS)
                    mc_set_user_zero(mci, i, h.position - h.zero);
            }
        }
    }
    int32_t on = 0;
    if (all_on) {
        on = mc_enable_joystick_qsx(mci, MC_QSX_ALL);
    } else {
        for (uint16_t i = 0; on == 0 && i < MC_QSX_AXES; ++i) {
            if (was_on[i])
                on = mc_enable_joystick_qsx(mci, i);
        }
    }
    if (on != 0) {
        u_print_hook("mc_home_multiple_axes_qsx: error executing mc_enable_joystick\n%s\n",
                     mc_qsx_error_text(mci->handle));
        if (st == 0)
            st = on;
    }
    if (st != 0) {
        mc_qsx_failed(kName, st, mci->handle);
        // The library's stop reaches every axis: the moves of other statements it cuts are marked.
        mc_note_stop(mci, MC_ALL_AXES);
        mc_qsx.Stop_BHW(mci->handle);
    }
    return st;
}

int32_t mc_z_home_qsx(motionCtrlInfo *mci, uint32_t)
{
    if (mci == nullptr)
        return ERR_MC_NOT_AVAIL;
    const uint16_t z = mci->z_axis;
    return mc_home_multiple_axes_qsx(mci, &z, 1, 0);
}

int32_t mc_find_home_qsx(motionCtrlInfo *mci, uint16_t axis)
{
    return mc_home_multiple_axes_qsx(mci, &axis, 1, 0);
}
