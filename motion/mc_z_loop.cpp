// The switch of the external Z closed loop that acquisition calls around its grabs: through the
// backend when there is a motion record, else straight to the Z amplifier of the current system.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/ccl/mc_ccl.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

int32_t mc_set_z_external_closed_loop_enabled(motionCtrlInfo *mci, uint8_t on)
{
    if (mci == nullptr)
        return mc_ccl_set_z_closed_loop(sip, on);
    if (mci->z_axis == MC_AXIS_NOT_FOUND) {
        u_print_hook("mcinfo->z_axis == MC_AXIS_NOT_FOUND\n");
        return ERR_MC_INVALID_AXIS;
    }
    return mc_dispatch.set_external_closed_loop_enabled(mci, mci->z_axis, on);
}

int32_t mc_z_loop_switch(void *motion, uint8_t on)
{
    return mc_set_z_external_closed_loop_enabled(static_cast<motionCtrlInfo *>(motion), on);
}
