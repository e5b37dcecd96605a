// Homing on the Tessil controller: an axis's home switch found (the controller answers when it
// gets there), Z homed against its limit switch by stage family, and a list of axes homed in turn
// with joysticks and reports kept off.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/tessil/mc_tessil.h"
#include "motion/tessil/mc_tessil_proto.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kHomeRounds = 100;
constexpr int64_t kHomeRoundMs = 500;
constexpr int64_t kZRoundMs = 1000;
constexpr int64_t kStopPauseMs = 250;
constexpr int32_t kAwayFromLimit = 16777215;   // a relative move that ends at the limit switch
constexpr int64_t kHomeCentre = 0x7FFFFF;
constexpr const char *kZHome = "mc_z_home_tessil";

void stop_axis(motionCtrlInfo *mci, uint16_t axis)
{
    mc_stop_tessil(mci, axis);
    pl_sleep_ms(kStopPauseMs);
}

// How a stage family homes Z.
struct ZFamily {
    bool known;
    int32_t home_type;     // the Z home type it needs; -1 any
    bool mismatch_is_error;// a different home type is refused (else the plain home switch)
    double distance_mm;
    bool up;
    int32_t rounds;
};

ZFamily z_family(uint32_t serial)
{
    if (mc_serial_series_50(serial))
        return {true, 5, true, 56.584576, false, 120};
    if (mc_serial_series_59(serial) || mc_serial_series_73(serial) || mc_serial_series_71(serial))
        return {true, 5, true, 50.0, true, 120};
    if (mc_serial_series_65(serial))
        return {true, 1, false, 812.7616, true, 200};
    if (mc_serial_series_68(serial))
        return {true, -1, false, 150.0, false, 120};
    return {false, -1, false, 0, false, 0};
}

// The count the controller gives Z at its limit switch: the centre of its 24-bit range shifted by
// the family's distance; ERR_MC_INVALID_CONFIG when that is no 32-bit count.
int32_t z_home_count(const mc_axis_t &z, const ZFamily &f, int32_t *count)
{
    const double steps_per_mm = double(float(z.steps) * z.pitch * float(z.microsteps)) * 0.03937007874015748;
    const double distance = z.home_limit_pos == FLT_MAX ? f.distance_mm : double(z.home_limit_pos);
    const double steps = std::trunc(distance * steps_per_mm);
    if (!std::isfinite(steps) || steps < double(INT32_MIN) || steps > double(INT32_MAX))
        return ERR_MC_INVALID_CONFIG;
    const int64_t home = f.up ? kHomeCentre + int64_t(steps) : kHomeCentre - int64_t(steps);
    if (home < INT32_MIN || home > INT32_MAX)
        return ERR_MC_INVALID_CONFIG;
    *count = int32_t(home);
    return 0;
}

// Moves Z to its limit switch, waits for it to stop there and tells the controller the count of
// that place.
int32_t z_against_limit(motionCtrlInfo *mci, uint16_t z, int32_t home, int32_t rounds, bool *moved)
{
    char text[40];
    std::snprintf(text, sizeof text, "%2s %hu %d", "MV", z, kAwayFromLimit);
    if (int32_t st = mc_tessil_exchange(mci, text, nullptr, nullptr))
        return st;
    mci->axis[z].moved = 1;
    *moved = true;
    uint16_t status = MC_ST_MOVING;
    int32_t st = 0;
    int32_t round = 0;
    for (; round < rounds; ++round) {
        st = mc_get_status_tessil(mci, z, &status);
        if (st != 0 || status != MC_ST_MOVING)
            break;
        pl_sleep_ms(kZRoundMs);
        if (u_abort_requested()) {
            stop_axis(mci, z);
            return ERR_WEXHAVEN_ABORTED;
        }
    }
    if (round == rounds) {
        u_print_hook("%s: timeout\n", kZHome);
        st = ERR_MC_CANT_FIND_Z_HOME;
    } else if (st != 0) {
        u_print_hook("%s failed: %s\n", kZHome, err_name(st));
        st = ERR_MC_CANT_FIND_Z_HOME;
    } else if (status != MC_ST_STOPPED_ERROR) {
        st = ERR_MC_CANT_FIND_Z_HOME;
    } else {
        uint16_t error = 0;
        st = mc_get_error_tessil(mci, z, &error);
        if (st == 0 && error != MC_ERR_LIMIT) {
            u_print_hook("%s: mcErr != MC_ERR_LIMIT_SIGNAL\n", kZHome);
            st = ERR_MC_CANT_FIND_Z_HOME;
        }
        std::string reply;
        int64_t number = 0;
        if (st == 0) {
            std::snprintf(text, sizeof text, "%2s %d", "ZH", home);
            st = mc_tessil_exchange(mci, text, "ZH", &reply);
        }
        if (st == 0 && !mc_tessil_numbers(reply, 1, INT32_MIN, INT32_MAX, &number))
            st = ERR_MC_RECV_FAILED;
        if (st == 0 && number != MC_ERR_NONE) {
            u_print_hook("%s: mcErr != MC_ERR_NO_ERROR\n", kZHome);
            st = ERR_MC_CANT_FIND_Z_HOME;
        }
    }
    if (st != 0)
        stop_axis(mci, z);
    return st;
}

// Waits for the answer to FH, which the controller sends when the axis is home, seconds after the
// command: one read a round (up to the port's time-out), the abort hook, a pause. A round that times
// out reads nothing away, since the answer is still to come.
int32_t await_home(motionCtrlInfo *mci, std::string *reply)
{
    for (int32_t round = 0; round < kHomeRounds; ++round) {
        char line[MC_TESSIL_LINE_MAX + 1];
        int32_t length = 0;
        char code[3] = "FH";
        if (int32_t st = mc_tessil_line_usable(mci))
            return st;
        int32_t st = mc_tessil_keep(
            mci, mc_tessil_await_reply(&mci->handle, line, &length, MC_TESSIL_WAIT_REPLY, code, &mci->mcState));
        if (st != ERR_MC_RECV_TIMEOUT) {
            if (st == 0)
                reply->assign(line, size_t(length));
            return st;
        }
        if (u_abort_requested())
            return ERR_WEXHAVEN_ABORTED;
        pl_sleep_ms(kHomeRoundMs);
    }
    return ERR_MC_CANT_FIND_HOME;
}

int32_t find_home(motionCtrlInfo *mci, uint16_t axis)
{
    mc_axis_t &a = mci->axis[axis];
    float zero = MC_NO_POS, position = MC_NO_POS;
    if (a.home_type == MC_HOME_BY_POS_INSTR && a.home && mc_user_zero_is_set(mci, axis)) {
        zero = mc_get_user_zero(mci, axis);
        if (int32_t st = mc_get_pos(mci, axis, &position))
            return st;
        position += zero;
    }
    a.home = 0;
    char text[16];
    std::snprintf(text, sizeof text, "%2s %hu ", "FH", axis);
    if (int32_t st = mc_tessil_exchange(mci, text, nullptr, nullptr))
        return st;
    std::string reply;
    int32_t st = await_home(mci, &reply);
    const bool given_up = st == ERR_MC_CANT_FIND_HOME;   // no answer in all the rounds
    int64_t v[2] = {};
    if (st == 0 && !mc_tessil_numbers(reply, 2, 0, 65535, v))
        st = ERR_MC_RECV_FAILED;
    if (st == 0 && v[0] != axis) {
        mc_flush_tessil(mci);
        u_print_hook("mc_find_home_tessil failed\n");
        st = ERR_MC_MISC;
    } else if (st == 0 && v[1] == 0) {
        st = ERR_MC_CANT_FIND_HOME;
    }
    if (st != 0) {
        stop_axis(mci, axis);   // a homing that failed leaves no axis moving
        if (given_up && mc_tessil_line_usable(mci) == 0)   // an answer that comes after all is no reply to what follows
            mc_tessil_keep(mci, mc_tessil_drain(&mci->handle, &mci->mcState));
        return st;
    }
    a.home = 1;
    if (position < MC_NO_POS)
        st = mc_set_user_zero(mci, axis, position - zero);
    if (a.home_type == MC_HOME_BY_POS_INSTR)
        mc_free_axis_tables(mci, axis);
    return st;
}

}  // namespace

int32_t mc_find_home_tessil(motionCtrlInfo *mci, uint16_t axis)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    const bool joystick_was_on = st == 0 && mci->axis[axis].joy_on;
    if (joystick_was_on)
        st = mc_disable_joystick_tessil(mci, axis);
    if (st == 0)
        st = find_home(mci, axis);
    if (joystick_was_on) {
        int32_t on = mc_enable_joystick_tessil(mci, axis);
        st = st ? st : on;
    }
    return mc_tessil_failed("mc_find_home_tessil", st);
}

int32_t mc_z_home_tessil(motionCtrlInfo *mci, uint32_t serial)
{
    int32_t st = mc_check_status(mci);
    const uint16_t z = mci ? mci->z_axis : MC_AXIS_NOT_FOUND;
    if (st == 0 && z >= MC_TESSIL_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && !mci->axis[z].exists)
        st = ERR_MC_AXIS_INACTIVE;
    if (st == 0 && mci->axis[z].can_closed_loop == 1) {
        uint8_t ok = 0;
        st = mc_ccl_clear_fault(mci, z, 0, &ok);
        if (st == 0 && !ok)
            st = ERR_MC_CAN_AMPLIFIER_FAULT;
    }
    const ZFamily family = z_family(serial);
    if (st == 0 && (mci->fw_major < 2 || !family.known ||
                    (!family.mismatch_is_error && family.home_type >= 0 && mci->axis[z].home_type != family.home_type)))
        return mc_find_home_tessil(mci, z);
    if (st == 0 && family.mismatch_is_error && mci->axis[z].home_type != family.home_type)
        st = ERR_MC_INVALID_CONFIG;
    int32_t home = 0;
    if (st == 0)
        st = z_home_count(mci->axis[z], family, &home);
    if (st != 0) {
        u_print_hook("%s failed: %s\n", kZHome, err_name(st));
        return st;
    }
    bool moved = false;
    McMoveFrame frame;
    st = mc_move_frame_save(mci, 0, &frame);
    if (st == 0 && mci->axis[z].mode != MC_MODE_RELATIVE)
        st = mc_set_mode_tessil(mci, z, MC_MODE_RELATIVE);
    if (st == 0)
        st = z_against_limit(mci, z, home, family.rounds, &moved);
    if (st == 0) {
        mci->axis[z].home = 1;
        if (mci->axis[z].can_closed_loop == 1)
            st = mc_ccl_set_home_ok(mci, z, 1);
        mc_free_axis_tables(mci, z);
    }
    if (moved)
        mci->axis[z].moved = 0;
    st = mc_move_frame_end(mci, frame, st);
    if (st != 0)
        u_print_hook("%s failed: %s\n", kZHome, err_name(st));
    return st;
}

int32_t mc_home_multiple_axes_tessil(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t serial)
{
    uint8_t mask = mci->joy_mask;
    for (uint16_t i = 0; i < count; ++i) {
        if (axes[i] < MC_N_AXES)
            mask = uint8_t(mask & ~(1u << axes[i]));
    }
    McMoveFrame frame;
    int32_t st = mc_move_frame_save(mci, mask, &frame);
    for (uint16_t i = 0; st == 0 && i < count; ++i) {
        const uint16_t axis = axes[i];
        if (axis < MC_TESSIL_AXES && mci->axis[axis].exists && mci->axis[axis].home_type != 0)
            st = axis == mci->z_axis ? mc_z_home_tessil(mci, serial) : mc_find_home_tessil(mci, axis);
        if (st == 0 && u_abort_requested())
            st = ERR_WEXHAVEN_ABORTED;
    }
    return mc_move_frame_end(mci, frame, st);
}
