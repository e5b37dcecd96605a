// Homing: the stage, tilt and all-axis lists handed to the backend, one axis and Z homed, each
// leaving the step caches of its axes empty; the homed query, the Z home type of a stage family,
// the travel and range predicates, and the smart Z home that takes the focus zero from a position
// instrument.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"
#include "motion/posinstr/pi_ctrl.h"

namespace {

// The system types whose controller homes Z its own way (z_home).
bool homes_z_by_stage(int32_t type)
{
    return (type >= 4 && type <= 7) || (type >= 11 && type <= 13) || (type >= 19 && type <= 23) ||
           (type >= 27 && type <= 35);
}

// A homing moves its axes and gives them new counts: whether it ended well or not, the counts the
// step caches hold no longer tell where they stand, and nothing else empties them while the
// joysticks stay off (the backends put the joysticks back as they were). A move cut short before is
// over too: the homing has sent the axis elsewhere since.
void forget_homed(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        if (axes[i] < MC_N_AXES) {
            mc_forget_position(mci, axes[i]);
            mci->axis[axes[i]].halted = 0;
        }
    }
}

int32_t home_list(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t option)
{
    const int32_t st = mc_dispatch.home_multiple_axes(mci, axes, count, option);
    forget_homed(mci, axes, count);
    return st;
}

}  // namespace

int32_t mc_home_stage(motionCtrlInfo *mci)
{
    if (int32_t st = mc_check_status(mci))
        return st;
    const uint16_t axes[] = {mci->x_axis, mci->y_axis, mci->t_axis, mci->B_axis, mci->A_axis};
    return home_list(mci, axes, 5, 0);
}

int32_t mc_home_tilt_axes(motionCtrlInfo *mci)
{
    const uint16_t axes[] = {mci->r_axis, mci->p_axis};
    return home_list(mci, axes, 2, 0);
}

int32_t mc_home_all_axes(motionCtrlInfo *mci, uint32_t option)
{
    const uint16_t axes[] = {mci->z_axis, mci->x_axis, mci->y_axis, mci->t_axis,
                             mci->B_axis, mci->A_axis, mci->p_axis, mci->r_axis};
    return home_list(mci, axes, 8, option);
}

int32_t mc_find_home(motionCtrlInfo *mci, uint16_t axis)
{
    const int32_t st = mc_dispatch.find_home(mci, axis);
    forget_homed(mci, &axis, 1);
    return st;
}

int32_t mc_z_home(motionCtrlInfo *mci, uint32_t serial)
{
    const int32_t st = mc_dispatch.z_home(mci, serial);
    if (mci != nullptr)
        forget_homed(mci, &mci->z_axis, 1);
    return st;
}

uint32_t mc_all_axes_homed(motionCtrlInfo *mci)
{
    if (mci == nullptr)
        return 0;
    bool any = false;
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        if (!mci->axis[i].exists)
            continue;
        uint16_t state = 0;
        if (mc_dispatch.home_state(mci, i, &state) != 0 || state == 0)
            return 0;
        any = true;
    }
    return any ? 1 : 0;
}

uint16_t mc_get_z_home_type(const motionCtrlInfo *mci, uint32_t serial)
{
    if (mci == nullptr || mci->z_axis >= MC_N_AXES || !mci->axis[mci->z_axis].exists)
        return 0;
    const uint16_t type = mci->axis[mci->z_axis].home_type;
    if (!mc_serial_z_family(serial))
        return type;
    return mc_feature_supported(2, mci, serial) && type == MC_HOME_BY_POS_INSTR ? 1 : type;
}

uint32_t mc_pos_within_travel(const motionCtrlInfo *mci, uint16_t axis, float position)
{
    if (axis >= MC_N_AXES)
        return 1;
    const mc_axis_t &a = mci->axis[axis];
    if (a.min == a.max)
        return 1;
    return position < a.min - 1e-6 || position > a.max + 1e-6 ? 0 : 1;
}

uint32_t mc_pos_within_limits(const motionCtrlInfo *mci, uint16_t axis, float position)
{
    if (position >= MC_NO_POS || axis >= MC_N_AXES || mci->axis[axis].home_type == MC_HOME_BY_POS_INSTR)
        return 1;
    return mc_pos_within_travel(mci, axis, position);
}

int32_t mc_smart_z_home(sysInfo *si, motionCtrlInfo *mci)
{
    if (si == nullptr) {
        u_print_hook("mc_smart_z_home: System info parameter is NULL\n");
        return ERR_INVALID_PARAM;
    }
    int32_t st = mc_check_status(mci);
    if (st == 0) {
        const uint16_t z = mci->z_axis;
        if (homes_z_by_stage(si->systemType))
            st = mc_z_home(mci, uint32_t(si->systemSerial));
        else if (si->systemType == SYSTEM_MICRO_FALLOWIN || z >= MC_N_AXES || !mci->axis[z].home)
            st = mc_find_home(mci, z);
        else
            st = mc_set_focus_zero(mci);
    }
    if (st == 0)
        st = mc_check_status(mci);
    if (st == 0 && mc_get_z_home_type(mci, uint32_t(si->systemSerial)) == MC_HOME_BY_POS_INSTR &&
        si->posInstrType != 0 && si->encRadiusScale.enabled) {
        double reading = 0;
        st = pi_dmiCtrl_readPos(si, PI_UNIT_INCH, &reading);
        if (st == 0)
            st = mc_set_z_user_zero(mci, float(-reading));
    }
    if (st != 0)
        u_print_hook("mc_smart_z_home failed: %s\n", err_name(st));
    return st;
}
