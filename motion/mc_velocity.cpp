// The velocity register of a linear speed.
#include <cmath>

#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"

int32_t mc_set_lin_velocity(motionCtrlInfo *mci, uint16_t axis, float velocity, float *actual)
{
    // Cleared first, so that every failure leaves 0 in it.
    if (actual)
        *actual = 0.0f;
    int32_t st = mc_check_status(mci);
    if (st == 0 && axis >= MC_N_AXES)
        st = ERR_MC_INVALID_AXIS;
    double factor = 0, reg = 0;
    if (st == 0) {
        const mc_axis_t &a = mci->axis[axis];
        factor = double(a.pitch) * a.steps * a.microsteps * a.mult * 32768.0 / 8e6;
        // Rounds to the nearest whole register value: with a factor of 100, a speed of 2.504 gives
        // 250.4, so 250 is sent and 2.5 is reported as actual. A NaN fails the range test below
        // and is refused too.
        reg = std::trunc(double(velocity) * factor + 0.5);
        // The register holds 16 bits: a speed beyond it is refused, never sent wrapped.
        if (!(reg >= 0 && reg <= 65535))
            st = ERR_PARAM_OUT_OF_RANGE;
    }
    if (st == 0)
        st = mc_dispatch.set_velocity(mci, axis, uint16_t(reg));
    if (st != 0) {
        u_print_hook("mc_set_lin_velocity() failed - %s\n", err_name(st));
        return st;
    }
    // A zero factor would divide by zero, so actual then stays 0.
    if (actual && factor != 0)
        *actual = float(reg / factor);
    return 0;
}
