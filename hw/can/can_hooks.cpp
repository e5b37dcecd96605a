// The CAN node operations' hooks into the instrument layer (see can_hooks.h).
#include "hw/can/can_hooks.h"

int32_t (*can_wait_ramp_ready_hook)(sysInfo *si) = nullptr;
int32_t (*can_check_pi_ramp_hook)(sysInfo *si, rampInfo *entry) = nullptr;
bool (*can_agc_running_hook)() = nullptr;

bool can_agc_is_running()
{
    return can_agc_running_hook != nullptr && can_agc_running_hook();
}
