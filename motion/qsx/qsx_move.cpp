// Moves of the QSX controller through the correction tables, and its status, errors and step
// positions.
#include <cfloat>

#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"

namespace {

// Selector values of the axis argument of query(): 8 fills eight outputs in one call, 9 asks about
// the controller itself.
constexpr uint16_t kAllOfEight = 8, kController = 9;
// The first two are answers for an axis without a motor number, given without asking the library;
// the third fills the last two slots of an error query over all eight.
constexpr uint16_t kNoNodeStatus = MC_ST_UNAVAILABLE, kNoNodeError = 267, kAllErrorRest = 255;

// A corrected target (absolute) or distance (relative) through the axis's move table.
int32_t corrected(motionCtrlInfo *mci, uint16_t axis, float value, float *out)
{
    const mc_axis_t &a = mci->axis[axis];
    *out = value;
    // With no table the value goes through unchanged, as *out already holds it.
    if (a.move_table == nullptr)
        return 0;
    double y = 0;
    if (a.mode == MC_MODE_ABSOLUTE) {
        if (mc_interp_table(a.move_table, value, &y) != 0)
            return ERR_MC_RANGE;
        *out = float(y);
        return 0;
    }
    // The table maps positions, not distances, so a relative move is the difference between the
    // corrected destination and the corrected current position. At 10 with a distance of 5, table
    // values of 15.2 for 15 and 10.1 for 10 give 5.1. A position that can't be read is reported as
    // ERR_MC_RANGE too.
    float p = 0;
    double y0 = 0;
    if (mc_get_pos(mci, axis, &p) != 0 || mc_interp_table(a.move_table, double(p) + value, &y) != 0 ||
        mc_interp_table(a.move_table, p, &y0) != 0)
        return ERR_MC_RANGE;
    *out = float(y - y0);
    return 0;
}

// A status or error query of one axis, of all eight or of the controller.
int32_t query(motionCtrlInfo *mci, uint16_t axis, uint16_t *out, bool errors)
{
    const char *name = errors ? "mc_get_error_qsx" : "mc_get_status_qsx";
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    const qsx_handle_t h = mci->handle;
    auto one = [&](uint16_t i, uint16_t *o) -> int32_t {
        if (i >= MC_QSX_AXES || mci->axis[i].motor_num == 0) {
            *o = errors ? kNoNodeError : kNoNodeStatus;
            return 0;
        }
        return mc_qsx_map_error(errors ? mc_qsx.GetAxisError_BHW(h, i, o) : mc_qsx.GetAxisStatus_BHW(h, i, o));
    };
    int32_t st = 0;
    if (axis < MC_N_AXES) {
        // A missing axis is an answer rather than a failure: the marker is written and the result
        // is 0.
        if (!mci->axis[axis].exists) {
            *out = MC_ST_NO_AXIS;
            return 0;
        }
        st = one(axis, out);
    } else if (axis == kAllOfEight) {
        // The first failure ends the loop, so the slots after it are not filled by it. The
        // caller's array needs room for eight values.
        for (uint16_t i = 0; st == 0 && i < MC_QSX_AXES; ++i)
            st = one(i, &out[i]);
        out[6] = out[7] = errors ? kAllErrorRest : kNoNodeStatus;
    } else if (axis == kController) {
        st = mc_qsx_map_error(errors ? mc_qsx.GetError_BHW(h, out) : mc_qsx.GetStatus_BHW(h, out));
    } else {
        st = ERR_MC_INVALID_AXIS;
    }
    return st != 0 ? mc_qsx_failed(name, st, h) : 0;
}

}  // namespace

int32_t mc_move_qsx(motionCtrlInfo *mci, uint16_t axis, float value)
{
    const char *name = "mc_move_qsx";
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    if (axis >= MC_QSX_AXES)
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    mc_axis_t &a = mci->axis[axis];
    // load_axis sets joy_on, so a freshly loaded axis refuses moves until that flag is cleared.
    if (a.joy_on) {
        u_print_hook("mc_move_qsx failed: joy_on\n");
        return ERR_MC_MISC;
    }
    float target = value;
    if (int32_t st = corrected(mci, axis, value, &target))
        return mc_qsx_failed(name, st, mci->handle);
    int32_t steps = 0;
    if (int32_t st = mc_pos_to_steps_checked(mci, axis, target, &steps)) {
        // Never a wrapped or zero count in its place; the library was not asked, so no text of its.
        u_log_stamped("%s failed: %s\n", name, err_name(st));
        return st;
    }
    // A double holds every 32-bit count exactly, so the conversion loses nothing.
    if (int32_t st = mc_qsx_map_error(mc_qsx.Move_BHW(mci->handle, axis, double(steps))))
        return mc_qsx_failed(name, st, mci->handle);
    // Reached only once the library has accepted the move, so a refused one is not noted.
    mc_note_move(&a, steps);
    return 0;
}

int32_t mc_get_status_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    return query(mci, axis, out, false);
}

int32_t mc_get_error_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out)
{
    return query(mci, axis, out, true);
}

// For MC_ALL_AXES the caller's array must hold MC_N_AXES counts; for one axis a single count is
// enough.
int32_t mc_get_ipos_qsx(motionCtrlInfo *mci, uint16_t axis, int32_t *out)
{
    const char *name = "mc_get_ipos_qsx";
    if (int32_t st = mc_check_status(mci))
        return mc_qsx_failed(name, st, mci != nullptr ? mci->handle : MC_CLOSED);
    const bool all = axis == MC_ALL_AXES;
    if (!all && axis > MC_QSX_AXES)
        return mc_qsx_failed(name, ERR_MC_INVALID_AXIS, mci->handle);
    const uint16_t outputs = all ? MC_N_AXES : 1;
    // Filled before anything is read, so an axis skipped below gives MC_EMPTY_STEPS instead of
    // whatever the caller's memory held.
    for (uint16_t i = 0; i < outputs; ++i)
        out[i] = MC_EMPTY_STEPS;
    // Only a query of one axis insists that it exists and is homed; the query of all axes does not
    // check either.
    if (!all) {
        if (!mci->axis[axis].exists)
            return mc_qsx_failed(name, ERR_MC_AXIS_INACTIVE, mci->handle);
        if (!mci->axis[axis].home)
            return mc_qsx_failed(name, ERR_MC_NO_HOME, mci->handle);
    }
    const uint16_t first = all ? 0 : axis;
    const uint16_t last = all ? MC_QSX_AXES - 1 : axis;
    for (uint16_t i = first; i <= last && i < MC_QSX_AXES; ++i) {
        if (mci->axis[i].motor_num == 0)
            continue;
        double steps = 0;
        // A failed read ends the query of all axes at once, with the counts of earlier axes left
        // in out.
        if (int32_t st = mc_qsx_read_position(mci->handle, i, &steps))
            return mc_qsx_failed(name, st, mci->handle);
        // DBL_MAX stands for no position: the slot stays at MC_EMPTY_STEPS and the query still
        // succeeds.
        if (steps == DBL_MAX)
            continue;
        int32_t count = 0;
        if (!mc_qsx_steps(steps, &count)) {
            // No 32-bit count holds it: nothing is given rather than a wrapped number.
            for (uint16_t k = 0; k < outputs; ++k)
                out[k] = MC_EMPTY_STEPS;
            return mc_qsx_failed(name, ERR_MC_GET_POS, mci->handle);
        }
        // Axis 3 asked alone lands in out[0], but in out[3] when all are asked.
        out[all ? i : 0] = count;
    }
    return 0;
}
