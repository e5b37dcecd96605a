// The CAN servo amplifier of a closed-loop axis: its node, the guard every operation starts with, the
// status and its faults, the position window and following error, the fault reset, the closed-loop
// switch. Every transfer goes through the bridge's SDO calls, refused ones as ERR_CAN_SDO_CLM_ERROR,
// each restarting the sleep-mode timer.
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_sdo.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/ccl/mc_ccl_objects.h"
#include "motion/mc_record.h"

namespace {

// The axis's amplifier node, after the guard every operation starts with.
int32_t amp_node(motionCtrlInfo *mci, uint16_t axis, const char *name, uint8_t *node)
{
    int32_t st = 0;
    // The guard runs here under the operation's own name, so the line it prints tells which
    // operation was refused. mc_ccl_axis_node guards again under its own name, but by then the
    // same tests pass and nothing more is printed.
    if (!mc_ccl_guard(mci, axis, name, &st))
        return st;
    return mc_ccl_axis_node(mci, axis, node);
}

}  // namespace

// The order of the tests matters: the record must exist and the number must be in range before the
// axis table is indexed. Only the third refusal prints a line; the first two report through
// *status alone.
bool mc_ccl_guard(motionCtrlInfo *mci, uint16_t axis, const char *name, int32_t *status)
{
    if (mci == nullptr) {
        *status = ERR_MC_NOT_AVAIL;
        return false;
    }
    if (axis >= MC_N_AXES) {
        *status = ERR_MC_INVALID_AXIS;
        return false;
    }
    if (mci->axis[axis].can_closed_loop == 0) {
        u_print_hook("%s: mci->axis[axis].can_closed_loop == FALSE\n", name);
        *status = ERR_INTERNAL_WX;
        return false;
    }
    *status = 0;
    return true;
}

int32_t mc_ccl_read(uint8_t node, uint16_t object, uint32_t size, uint32_t *value, const char *caller)
{
    *value = 0;
    return can_sdo_read_value(node, object, size, ERR_CAN_SDO_CLM_ERROR, caller, value);
}

int32_t mc_ccl_write(uint8_t node, uint16_t object, uint32_t size, uint32_t value, const char *caller)
{
    return can_sdo_write_value(node, object, size, value, ERR_CAN_SDO_CLM_ERROR, caller);
}

int32_t mc_ccl_axis_node(motionCtrlInfo *mci, uint16_t axis, uint8_t *node)
{
    int32_t st = 0;
    *node = 0;
    if (!mc_ccl_guard(mci, axis, "mc_ccl_axis_node", &st))
        return st;
    // This limit is tighter than the guard's, so axis numbers 6 and 7 pass the guard and are still
    // refused here.
    if (axis >= MC_CCL_MAX_AXIS)
        return ERR_MC_INVALID_AXIS;
    // The node follows the role the record gives the number, not the number itself: with z_axis
    // equal to 2, axis 2 yields node 20. An axis with none of the five roles is refused, and *node
    // stays 0.
    if (axis == mci->x_axis)
        *node = MC_CCL_NODE_X;
    else if (axis == mci->y_axis)
        *node = MC_CCL_NODE_Y;
    else if (axis == mci->z_axis)
        *node = MC_CCL_NODE_Z;
    else if (axis == mci->p_axis)
        *node = MC_CCL_NODE_P;
    else if (axis == mci->r_axis)
        *node = MC_CCL_NODE_R;
    else
        return ERR_MC_INVALID_AXIS;
    return 0;
}

int32_t mc_ccl_get_amplifier_status(motionCtrlInfo *mci, uint16_t axis, uint32_t *word, uint32_t *reg)
{
    static const char kName[] = "mc_ccl_get_amplifier_status";
    uint8_t node = 0;
    int32_t st = amp_node(mci, axis, kName, &node);
    if (st != 0)
        return st;
    // Both objects are read into locals first, so a failed second read leaves the record's earlier
    // word, register and time together instead of a mixed pair.
    uint32_t w = 0, r = 0;
    if ((st = mc_ccl_read(node, MC_CCL_OBJ_STATUS_WORD, 2, &w, kName)) != 0)
        return st;
    if ((st = mc_ccl_read(node, MC_CCL_OBJ_STATUS_REG, 4, &r, kName)) != 0)
        return st;
    int64_t seconds = 0, micro = 0;
    u_get_time(&seconds, &micro);
    mc_axis_t &a = mci->axis[axis];
    a.amp_status = w;
    a.amp_status_reg = r;
    a.amp_status_time = seconds;
    // Either output may be null, for a caller that wants only the other value or just the
    // refreshed record.
    if (word != nullptr)
        *word = w;
    if (reg != nullptr)
        *reg = r;
    return 0;
}

// A 4-byte object of the axis's amplifier as a signed value.
static int32_t read_signed(motionCtrlInfo *mci, uint16_t axis, uint16_t object, int32_t *out, const char *name)
{
    uint8_t node = 0;
    int32_t st = amp_node(mci, axis, name, &node);
    if (st != 0)
        return st;
    uint32_t v = 0;
    // The result is stored even when the read fails, so the status has to be checked before *out
    // is used. When the node lookup fails, *out is not touched at all.
    st = mc_ccl_read(node, object, 4, &v, name);
    *out = static_cast<int32_t>(v);
    return st;
}

int32_t mc_ccl_get_amplifier_position_window(motionCtrlInfo *mci, uint16_t axis, int32_t *window)
{
    return read_signed(mci, axis, MC_CCL_OBJ_POS_WINDOW, window, "mc_ccl_get_amplifier_position_window");
}

int32_t mc_ccl_get_amplifier_position_error(motionCtrlInfo *mci, uint16_t axis, int32_t *error)
{
    return read_signed(mci, axis, MC_CCL_OBJ_FOLLOWING_ERROR, error, "mc_ccl_get_amplifier_position_error");
}

int32_t mc_ccl_reset_amplifier(motionCtrlInfo *mci, uint16_t axis)
{
    static const char kName[] = "mc_ccl_reset_amplifier";
    uint8_t node = 0;
    int32_t st = amp_node(mci, axis, kName, &node);
    if (st != 0)
        return st;
    // The control word is read first so that its other bits survive both writes. With 0x000F read,
    // 0x000F and then 0x008F go out; the reset bit stays set afterwards, which is why the next
    // reset has to begin by clearing it.
    uint32_t control = 0;
    if ((st = mc_ccl_read(node, MC_CCL_OBJ_CONTROL_WORD, 2, &control, kName)) != 0)
        return st;
    // The amplifier resets its fault on a rising edge of the reset bit.
    if ((st = mc_ccl_write(node, MC_CCL_OBJ_CONTROL_WORD, 2, control & ~MC_CCL_CONTROL_FAULT_RESET, kName)) != 0)
        return st;
    if ((st = mc_ccl_write(node, MC_CCL_OBJ_CONTROL_WORD, 2, control | MC_CCL_CONTROL_FAULT_RESET, kName)) != 0)
        return st;
    // The position object is set to 0 as the last step, so a position counted before the reset no
    // longer holds.
    return mc_ccl_write(node, MC_CCL_OBJ_ACTUAL_POSITION, 4, 0, kName);
}

int32_t mc_ccl_get_closed_loop(motionCtrlInfo *mci, uint16_t axis, uint8_t *on)
{
    static const char kName[] = "mc_ccl_get_closed_loop";
    uint8_t node = 0;
    int32_t st = amp_node(mci, axis, kName, &node);
    if (st != 0)
        return st;
    uint32_t v = 0;
    st = mc_ccl_read(node, MC_CCL_OBJ_LOOP, 2, &v, kName);
    *on = (v & MC_CCL_LOOP_ON) != 0 ? 1 : 0;
    return st;
}

int32_t mc_ccl_set_closed_loop(motionCtrlInfo *mci, uint16_t axis, uint8_t on)
{
    static const char kName[] = "mc_ccl_set_closed_loop";
    uint8_t node = 0;
    int32_t st = amp_node(mci, axis, kName, &node);
    if (st != 0)
        return st;
    // Only the value 1 closes the loop; 0 and any other number write 0. The whole 2-byte object is
    // replaced, not just the loop bit.
    return mc_ccl_write(node, MC_CCL_OBJ_LOOP, 2, on == 1 ? MC_CCL_LOOP_ON : 0, kName);
}
