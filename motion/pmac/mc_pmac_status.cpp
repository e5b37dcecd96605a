// The PMAC backend's queries: status and error codes, step positions, firmware and configuration
// identity, home states, the controller kind and axis count.
#include <cmath>
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_vars.h"

namespace {

// Answers questions about the board by reading its variables and fitting the values to the types
// callers expect. Status and error codes share status_or_error(), which validates the request and
// chooses between the controller, all axes and one axis, while axis_word() does the reading for a
// motor. Positions arrive as doubles and pass through steps_of(), which tells a missing position
// from a bad one. Some queries also update the record: the revision call stores the firmware
// numbers, and the home-state call stores the flag that mc_get_ipos_pmac() tests.
constexpr double kNoPosition = -2147483648.0;

bool has_motor(const motionCtrlInfo *mci, uint16_t axis)
{
    return mci->axis[axis].motor_num >= 1;
}

// One axis's status (read again when it first gives 0) or error word.
int32_t axis_word(motionCtrlInfo *mci, uint16_t axis, bool status, uint16_t no_motor, uint16_t *out)
{
    // A missing motor is not an error. The caller chooses the code that stands for it, and the
    // board is not asked.
    if (!has_motor(mci, axis)) {
        *out = no_motor;
        return 0;
    }
    const uint16_t motor = mci->axis[axis].motor_num;
    int32_t value = 0;
    int32_t st = mc_pmac_get_motor_var_long(mci, status ? PM_STATUS : PM_ERROR, motor, &value);
    if (st == 0 && status && value == 0)
        st = mc_pmac_get_motor_var_long(mci, PM_STATUS, motor, &value);
    if (st == 0)
        *out = uint16_t(value);
    return st;
}

int32_t status_or_error(motionCtrlInfo *mci, uint16_t axis, uint16_t *out, bool status)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis > MC_CONTROLLER)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && out == nullptr)
        st = ERR_INVALID_PARAM;
    if (st != 0)
        return st;
    // The controller has one word for both queries, so asking for its error also reads PG_STATUS.
    // The homing code finds the kill switch this way.
    if (axis == MC_CONTROLLER) {
        int32_t value = 0;
        st = mc_pmac_get_general_var_long(mci, PG_STATUS, &value);
        if (st == 0)
            *out = uint16_t(value);
        return st;
    }
    if (axis == MC_ALL_AXES) {
        // The caller's array must hold MC_N_AXES words. The loop ends at the first failed read,
        // and the later entries are then left unwritten.
        for (uint16_t i = 0; st == 0 && i < MC_N_AXES; ++i)
            st = axis_word(mci, i, status, status ? MC_ST_UNAVAILABLE : MC_ST_UNKNOWN, &out[i]);
        return st;
    }
    if (!mci->axis[axis].exists) {
        *out = MC_ST_NO_AXIS;
        return 0;
    }
    return axis_word(mci, axis, status, MC_ST_UNKNOWN, out);
}

// A step position as the board gives it: the default unchanged is none; a value that no 32-bit
// count holds (or no number at all) is a failed read.
int32_t steps_of(double value, int32_t *out)
{
    if (value == kNoPosition) {
        *out = MC_EMPTY_STEPS;
        return 0;
    }
    // Truncation comes before the range test, so 2147483647.5 passes as 2147483647 while
    // 2147483648.0 fails. The test must come before the cast, because converting a NaN or an
    // out-of-range double to an integer is undefined.
    const double t = std::trunc(value);
    if (!std::isfinite(value) || t < -2147483648.0 || t > 2147483647.0)
        return ERR_MC_GET_POS;
    *out = int32_t(t);
    return 0;
}

}  // namespace

int32_t mc_get_status_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    int32_t st = status_or_error(mci, axis, out, true);
    if (st != 0)
        u_print_hook("mc_get_status_pmac failed: %s\n", err_name(st));
    return st;
}

int32_t mc_get_error_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    return mc_pmac_failed("mc_get_error_pmac() failed - %s\n", status_or_error(mci, axis, out, false));
}

int32_t mc_get_ipos_pmac(motionCtrlInfo *mci, uint16_t axis, int32_t *out)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && (axis > MC_ALL_AXES || out == nullptr))
        st = out == nullptr ? ERR_INVALID_PARAM : ERR_MC_INVALID_AXIS;
    // Results are stored from out[0] upwards: a single axis uses only that entry, and all axes
    // fill one entry per index.
    const uint16_t first = axis == MC_ALL_AXES ? 0 : axis, last = axis == MC_ALL_AXES ? MC_N_AXES - 1 : axis;
    if (st == 0) {
        // Filling the array first means that a refused request, or an axis without a motor, leaves
        // an empty position and not stray memory.
        for (uint16_t i = first; i <= last; ++i)
            out[i - first] = MC_EMPTY_STEPS;
    }
    // Only a request for one axis is refused for being absent or not homed. A request for all axes
    // skips both tests.
    if (st == 0 && axis != MC_ALL_AXES && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    if (st == 0 && axis != MC_ALL_AXES && !mci->axis[axis].home)
        st = ERR_MC_NO_HOME;
    for (uint16_t i = first; st == 0 && i <= last; ++i) {
        if (!has_motor(mci, i))
            continue;
        double value = kNoPosition;
        st = mc_pmac_get_motor_var_double(mci, PM_POSITION, mci->axis[i].motor_num, &value);
        if (st == 0)
            st = steps_of(value, &out[i - first]);
    }
    // One unusable position voids the whole answer, including the axes already read. Other read
    // errors keep the positions stored so far.
    if (st == ERR_MC_GET_POS) {
        for (uint16_t i = first; i <= last; ++i)
            out[i - first] = MC_EMPTY_STEPS;
    }
    if (st != 0)
        u_print_hook("mc_get_ipos_pmac() failed: %s\n", err_name(st));
    return st;
}

int32_t mc_get_revision_pmac(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor)
{
    int32_t ma = 0, mi = 0;
    int32_t st = mc_check_status(mci);
    if (st == 0)
        st = mc_pmac_get_general_var_long(mci, PG_FW_MAJOR, &ma);
    if (st == 0)
        st = mc_pmac_get_general_var_long(mci, PG_FW_MINOR, &mi);
    if (st != 0)
        return mc_pmac_failed("mc_get_revision_pmac() failed - %s\n", st);
    // The record changes only after both numbers have been read, so it never pairs a new major
    // number with an old minor one.
    mci->fw_major = uint16_t(ma);
    mci->fw_minor = uint16_t(mi);
    if (major)
        *major = mci->fw_major;
    if (minor)
        *minor = mci->fw_minor;
    u_print_hook("Motion Controller Firmware version: major = %hu\tminor = %hu\n", mci->fw_major, mci->fw_minor);
    return 0;
}

int32_t mc_get_config_pmac(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && name == nullptr)
        st = ERR_INVALID_PARAM;
    if (st == 0)
        name[0] = 0;
    // The name is joined from four consecutive variables, so the caller's buffer needs 4 * 4 + 1 =
    // 17 bytes. A failed read leaves the pieces joined so far.
    for (uint32_t i = 0; st == 0 && i < 4; ++i) {
        char text[5];
        st = mc_pmac_get_config_var_string(mci, PC_NAME + i, text);
        if (st == 0)
            std::strcat(name, text);   // four characters at most: text ends at its fifth byte
    }
    int32_t ma = 0, mi = 0;
    if (st == 0)
        st = mc_pmac_get_config_var_long(mci, PC_VERSION_MAJOR, &ma);
    if (st == 0)
        st = mc_pmac_get_config_var_long(mci, PC_VERSION_MINOR, &mi);
    if (st != 0)
        return mc_pmac_failed("mc_get_config_pmac() failed - %s\n", st);
    if (major)
        *major = uint16_t(ma);
    if (minor)
        *minor = uint16_t(mi);
    return 0;
}

int32_t mc_home_state_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    if (st == 0 && !mci->axis[axis].exists)
        st = ERR_MC_AXIS_INACTIVE;
    int32_t value = 0;
    // Without a motor the value stays 0, so such an axis is reported and recorded as not homed.
    if (st == 0 && has_motor(mci, axis))
        st = mc_pmac_get_motor_var_long(mci, PM_HOME_COMPLETE, mci->axis[axis].motor_num, &value);
    if (st != 0)
        return mc_pmac_failed("mc_home_state_pmac() failed - %s\n", st);
    if (out)
        *out = uint16_t(value);
    // The record takes over the board's answer, even when out is null. A 0 here makes
    // mc_get_ipos_pmac() refuse this axis until it counts as homed again.
    mci->axis[axis].home = uint8_t(value & 0xFF);
    return 0;
}

uint32_t mc_get_type_pmac()
{
    return MC_KIND_PMAC;
}

int32_t mc_get_num_axes_pmac()
{
    // This is the size of the axis table, not a count of the axes that exist.
    return MC_N_AXES;
}
