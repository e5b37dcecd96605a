// The switch of the external Z closed loop that acquisition calls around its grabs: through the
// backend when there is a motion record, else straight to the Z amplifier on the CAN bus.
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_sdo.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_status.h"

namespace {

constexpr uint8_t kZAmplifierNode = 20;
constexpr uint16_t kLoopObject = 0x21D6;
constexpr uint16_t kLoopOn = 2;

// Without a motion record the Z amplifier is told directly.
int32_t switch_z_amplifier(uint8_t on)
{
    const uint16_t value = on ? kLoopOn : 0;
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return can_sdo_write2(kZAmplifierNode, kLoopObject, 0, bytes, sizeof bytes, 1, ERR_CAN_SDO_CLM_ERROR,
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
