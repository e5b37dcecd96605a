// CAN instrument power-off: the nodes put in a safe state, the sleep mode and gain control ended,
// the bridge left untriggered and disconnected, and what the power-on found of it forgotten.
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_events.h"
#include "hw/can/can_ramps.h"
#include "hw/can/can_sdo.h"
#include "hw/can/sleep_mode.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/power/inst_can.h"
#include "instrument/power/inst_families.h"

namespace {

constexpr uint16_t kCfgOn = 0x100;
constexpr int64_t kOutputsSettleMs = 100;

// The first failure is the result; every step still runs, so the bridge is always let go.
void keep_first(int32_t *result, int32_t status)
{
    if (*result == NO_ERROR)
        *result = status;
}

}  // namespace

int32_t can_off_steps(sysInfo *si)
{
    int32_t result = NO_ERROR;
    const CanFamily family = can_family_of(si->systemType);
    if (family == CanFamily::Kq)
        keep_first(&result, can_write_pifoc_offset(si, 0, 0));
    if (family == CanFamily::Kq || family == CanFamily::KqP) {
        keep_first(&result, can_write_llc(si, 0, 1));
        keep_first(&result, can_write_led_setup(si, 0));
    }
    if (family == CanFamily::HvtCan) {
        sleep_mode_stop();
        keep_first(&result, can_agc_done());
        // "CAN_NDWHEEL_STOPPED" is a named event, which lives for the process: nothing to close.
        can_set_diff_disks(si, 0);
    }
    if (can_bridge_fw_ge_1_12(si)) {
        uint16_t word = 0;
        int32_t status = can_bridge_read_config(si, &word);
        if (status == NO_ERROR)
            status = can_bridge_write_config(si, uint16_t(word & ~kCfgOn));
        keep_first(&result, status);
    }
    if (si->cameraType == CAMERA_E2V7899) {
        keep_first(&result, can_bridge_write_digitalout(si, 0));
        can_power_pause(kOutputsSettleMs);
    }
    // A power-on that failed before it entered the bridge again (a Ctrl-C, a bridge that does not
    // connect) left no row: no removal of one is reported.
    if (dev_device_present(CAN_DEVICE_HANDLE))
        dev_remove_device(CAN_DEVICE_HANDLE);
    can_register_events(si, 0);
    can_events_free_resources();
    CAN_Disconnect();
    si_forget_can_bridge(si);
    return result;
}

int32_t can_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    const int32_t result = can_off_steps(si);
    u_log_stamped("Instrument OFF\n");
    return result;
}
