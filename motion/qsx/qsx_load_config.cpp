// The QSX controller's axes asked of the motion wrapper library instead of read from a file.
#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_backends.h"
#include "motion/mc_record.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"

namespace {

constexpr uint16_t kRateDivisor = 16;

// The steps per unit of a QSX axis are its pitch alone (steps and microsteps are 1): a pitch the
// library refuses or gives as 0 would leave an axis that can neither move nor say where it is.
int32_t check_pitch(const mc_axis_t &a, uint16_t i, int32_t library_code)
{
    if (library_code == 0 && a.pitch != 0.0f && std::isfinite(a.pitch))
        return 0;
    if (library_code != 0)
        u_print_hook("mc_load_config_bhw: GetPitch_BHW(%u) failed for axis %c: %s\n", unsigned(i), a.label,
                     err_name(mc_qsx_map_error(library_code)));
    else
        u_print_hook("mc_load_config_bhw: GetPitch_BHW(%u) gave axis %c no steps per unit (pitch %g)\n",
                     unsigned(i), a.label, double(a.pitch));
    return ERR_MC_CONFIG;
}

int32_t load_axis(motionCtrlInfo *mci, uint16_t i)
{
    const qsx_handle_t h = mci->handle;
    mc_axis_t &a = mci->axis[i];
    a.steps = 1;
    a.microsteps = 1;
    a.limit_sw = 1;
    a.mult = kRateDivisor;
    a.mode = MC_MODE_RELATIVE;
    a.home = 0;
    a.joy_on = 1;
    a.pos_rep_on = 1;
    a.backlash = 0;
    a.user_zero = 0;
    a.user_zero_set = 0;
    a.home_ok = 0;
    a.can_closed_loop = 0;
    uint16_t node = 0, home_type = 0;
    double pitch = 0, zero = 0, min = 0, max = 0, accel = 0, velocity = 0;
    mc_qsx.GetNodeId_BHW(h, i, &node);
    const int32_t pitch_code = mc_qsx.GetPitch_BHW(h, i, &pitch);
    mc_qsx.GetHomeType_BHW(h, i, &home_type);
    mc_qsx.GetTravelZero_BHW(h, i, &zero);
    mc_qsx.GetTravelMin_BHW(h, i, &min);
    mc_qsx.GetTravelMax_BHW(h, i, &max);
    mc_qsx.GetAcceleration_BHW(h, i, &accel);
    mc_qsx.GetVelocity_BHW(h, i, &velocity);
    a.motor_num = node;
    a.pitch = float(pitch);
    a.home_type = home_type;
    a.zero = float(zero);
    a.min = float(min);
    a.max = float(max);
    a.accel = mc_qsx_accel_register(accel, a.mult);
    a.velocity = mc_qsx_velocity_register(velocity, a.mult);
    if (a.motor_num != 65535)
        ++a.motor_num;
    a.exists = 1;
    return check_pitch(a, i, pitch_code);
}

}  // namespace

int32_t mc_load_config_bhw(motionCtrlInfo *mci)
{
    if (mc_qsx.GetLabel_BHW == nullptr)
        return 0;
    for (uint16_t i = 0; i < MC_N_AXES; ++i) {
        char label = 0;
        if (mc_qsx.GetLabel_BHW(mci->handle, i, &label) != 0) {
            mci->axis[i].label = char('1' + i);
            mci->axis[i].exists = 0;
        } else {
            mci->axis[i].label = label;
            if (int32_t st = load_axis(mci, i))
                return st;
        }
        uint16_t error = 0;
        mc_qsx.GetError_BHW(mci->handle, &error);
    }
    return 0;
}
