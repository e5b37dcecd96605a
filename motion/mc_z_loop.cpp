// The switch of the external Z closed loop that acquisition calls around its grabs: through the
// backend when there is a motion record, else straight to the Z amplifier on the CAN bus.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/ccl/mc_ccl_objects.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

namespace {

// Without a motion record the Z amplifier is told directly.
int32_t switch_z_amplifier(uint8_t on)
{
    return mc_ccl_write(MC_CCL_NODE_Z, MC_CCL_OBJ_LOOP, 2, on ? MC_CCL_LOOP_ON : 0,
                        "mc_set_z_external_closed_loop_enabled");
}

}  // namespace

int32_t mc_set_z_external_closed_loop_enabled(motionCtrlInfo *mci, uint8_t on)
{
    if (mci == nullptr)
        return switch_z_amplifier(on);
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
