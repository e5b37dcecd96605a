// The motion functions of BASIC: positions converted from the library's inches by the length
// factor (angles read in degrees whatever the angle mode), moves converted to inches and degrees,
// the wait flag of the moves, speeds, homing, user zeros, waits, the joystick switch and the
// autofocus scan.
#include "console/functions/inst_funcs_motion.h"

#include <cmath>
#include <functional>
#include <initializer_list>

#include "basic/bic.h"
#include "basic/builtin_ids.h"
#include "config/sysinfo.h"
#include "console/symbols/diag_records.h"
#include "console/startup/host_glue.h"
#include "console/system/inst_checks.h"
#include "console/functions/inst_func_args.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/autofocus/af_focus.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"

namespace {

constexpr double kMicroInchPerMm = 39370.078;

using instfn::int_arg;
using instfn::real_arg;
using instfn::set_real;

// The wait flag of a move: on unless the optional last argument says 0.
uint8_t wait_flag(int count, int given_at, void **args)
{
    return count <= given_at ? 1 : (int_arg(args[given_at]) != 0 ? 1 : 0);
}

// A length of the user's units in the library's inches, single precision.
float to_inches(double value)
{
    return static_cast<float>(value * bic->lengthToLib);
}

float to_degrees(double value)
{
    return static_cast<float>(value * bic->angleToDeg);
}

// A position read: the library's no-value position (an axis without steps per unit, a correction
// table without a value there) is no number the user may be given, scaled or not.
void position(void *result, int32_t (*read)(motionCtrlInfo *, float *), motionCtrlInfo *mci, double factor)
{
    float value = MC_NO_POS;
    CheckLibError(read(mci, &value));
    if (!(value < MC_NO_POS && value > -MC_NO_POS))
        CheckLibError(ERR_MC_GET_POS);
    set_real(result, value * factor);
}

void velocity(motionCtrlInfo *mci, uint16_t axis, void **args)
{
    CheckLibError(mc_set_lin_velocity(mci, axis, to_inches(real_arg(args[0])), nullptr));
}

// A move's target as typed and as the library is given it (single-precision inches or degrees).
struct Target {
    uint16_t axis;
    double value;   // as typed
    float converted;
};

Target length_target(uint16_t axis, double value)
{
    return {axis, value, to_inches(value)};
}

Target angle_target(uint16_t axis, double value)
{
    return {axis, value, to_degrees(value)};
}

// A converted target the library can take as one: a number beyond single precision has become
// infinite (or the no-value position, which leaves its axis where it is).
bool representable(const Target &t)
{
    return std::fabs(t.converted) < MC_NO_POS;
}

// A move whose target cannot be converted is refused with the range error before the library is
// asked; a move refused as out of range names each given axis's travel in the units the user typed
// (the library's own line gives it in inches): millimetres or inches for lengths, degrees or radians
// for angles. Only an axis asked beyond its travel, as the library compares it (in its units, with
// its tolerance), or beyond single precision is named; one without limits (min = max) has none.
void checked_move(const char *name, const motionCtrlInfo *mci, std::initializer_list<Target> targets, bool angles,
                  const std::function<int32_t()> &move)
{
    bool all_representable = true;
    for (const Target &t : targets)
        all_representable = all_representable && representable(t);
    const int32_t status = all_representable ? move() : ERR_MC_RANGE;
    if (status == ERR_MC_RANGE) {
        const double factor = angles ? 1.0 / bic->angleToDeg : bic->lengthFromLib;
        const char *unit = angles ? (bic->angleToDeg == 1.0 ? "degrees" : "radians")
                                  : (bic->lengthToLib == 1.0 ? "inches" : "mm");
        for (const Target &t : targets) {
            if (t.axis >= MC_N_AXES)
                continue;
            const mc_axis_t &a = mci->axis[t.axis];
            if (!a.exists || a.min == a.max || (representable(t) && mc_pos_within_travel(mci, t.axis, t.converted)))
                continue;
            u_print_hook("%s: the %c axis travels from %g to %g %s (asked %g)\n", name, a.label, a.min * factor,
                         a.max * factor, unit, t.value);
        }
    }
    CheckLibError(status);
}

// Focus by image contrast over a range in millimetres, whatever the length unit; the position found
// is not returned.
void scan_focus(void **args)
{
    const double range = real_arg(args[0]) * kMicroInchPerMm;
    double found = 0.0;
    if (sip->grabLive)
        CheckLibError(af_image_contr_scan_focus_live(sip, &di.window, &found, range, 0.0));
    else
        CheckLibError(af_image_contr_scan_focus(sip, &di.window, &found, range, 0.0));
}

}  // namespace

bool IsMotionFunc(int32_t id)
{
    switch (id) {
    case FN_GETXPOS: case FN_GETYPOS: case FN_GETZPOS: case FN_GETPITCHPOS: case FN_GETROLLPOS:
    case FN_MOVEXY: case FN_MOVEZ: case FN_MOVERP: case FN_SETXVEL: case FN_SETYVEL: case FN_SETZVEL:
    case FN_HOMESTAGE: case FN_SETFOCUSZERO: case FN_SETTILTZERO: case FN_WAITXY: case FN_WAITZ:
    case FN_WAITRP: case FN_JOYON: case FN_JOYOFF: case FN_AF_SCAN_FOCUS:
        return true;
    default:
        return false;
    }
}

void ApplyMotionFunc(int32_t id, void *result, int count, void **args)
{
    CheckMotionCtrl();
    auto *mci = static_cast<motionCtrlInfo *>(sip->motionCtrlInfo);
    switch (id) {
    case FN_GETXPOS:
        return position(result, mc_get_x_pos, mci, bic->lengthFromLib);
    case FN_GETYPOS:
        return position(result, mc_get_y_pos, mci, bic->lengthFromLib);
    case FN_GETZPOS:
        return position(result, mc_get_z_pos, mci, bic->lengthFromLib);
    case FN_GETPITCHPOS:
        return position(result, mc_get_pitch_pos, mci, 1.0);
    case FN_GETROLLPOS:
        return position(result, mc_get_roll_pos, mci, 1.0);
    case FN_MOVEXY: {
        const Target x = length_target(mci->x_axis, real_arg(args[0])), y = length_target(mci->y_axis, real_arg(args[1]));
        const uint8_t wait = wait_flag(count, 2, args);
        return checked_move("movexy", mci, {x, y}, false,
                            [&] { return mc_move_xy_abs(mci, x.converted, y.converted, wait); });
    }
    case FN_MOVEZ: {
        const Target z = length_target(mci->z_axis, real_arg(args[0]));
        const uint8_t wait = wait_flag(count, 1, args);
        return checked_move("movez", mci, {z}, false, [&] { return mc_move_z_abs(mci, z.converted, wait); });
    }
    case FN_MOVERP: {
        const Target r = angle_target(mci->r_axis, real_arg(args[0])), p = angle_target(mci->p_axis, real_arg(args[1]));
        const uint8_t wait = wait_flag(count, 2, args);
        return checked_move("moverp", mci, {r, p}, true,
                            [&] { return mc_move_rp_abs(mci, r.converted, p.converted, wait); });
    }
    case FN_SETXVEL:
        return velocity(mci, mci->x_axis, args);
    case FN_SETYVEL:
        return velocity(mci, mci->y_axis, args);
    case FN_SETZVEL:
        return velocity(mci, mci->z_axis, args);
    case FN_HOMESTAGE:
        return CheckLibError(mc_home_stage(mci));
    case FN_SETFOCUSZERO:
        return CheckLibError(mc_set_focus_zero(mci));
    case FN_SETTILTZERO:
        return CheckLibError(mc_set_tilt_zero(mci));
    case FN_WAITXY:
        return CheckLibError(mc_wait_xy(mci));
    case FN_WAITZ:
        return CheckLibError(mc_wait_z(mci));
    case FN_WAITRP:
        return CheckLibError(mc_wait_rp(mci));
    case FN_JOYON:
        return CheckLibError(mc_dispatch.enable_joystick(mci, MC_ALL_AXES));
    case FN_JOYOFF:
        return CheckLibError(mc_dispatch.disable_joystick(mci, MC_ALL_AXES));
    case FN_AF_SCAN_FOCUS:
        return scan_focus(args);
    default:
        return;
    }
}
