// SDO transfers to the CAN nodes: one read or write of an object, its failure reported once. Alone
// in their file so that a test of a node family can stand in for the bus with transfers of its own.
#include "config/si_enums.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_sdo.h"

namespace {

void restart_sleep_timer(uint8_t restart)
{
    if (restart != 1)
        return;
    if (void (*reset)() = can_sleep_reset_hook.load())
        reset();
}

}  // namespace

int32_t can_sdo_read2(uint8_t node, uint16_t index, uint8_t sub, void *buffer, uint32_t size, uint8_t restart,
                      int32_t error_code, const char *caller)
{
    can_sdo_result_t result{};
    const int32_t code = CAN_SDORead(node, index, sub, buffer, size, &result);
    restart_sleep_timer(restart);
    if (code != CAN_OK) {
        const int32_t err = can_err_to_wx_err(code);
        u_print_hook("can_sdo_read2 called by %s: err=%s\n", caller, err_name(err));
        return err;
    }
    if (result.sdoResult != 1) {
        u_print_hook("can_sdo_read2 called by %s: err=%s, result=%d, abortcode=%8.8lX\n", caller, err_name(error_code),
                     result.sdoResult, static_cast<unsigned long>(result.abortCode));
        return error_code;
    }
    return NO_ERROR;
}

int32_t can_sdo_write2(uint8_t node, uint16_t index, uint8_t sub, const void *buffer, uint32_t size, uint8_t restart,
                       int32_t error_code, const char *caller)
{
    can_sdo_result_t result{};
    // The library takes a writable buffer but only reads it.
    const int32_t code = CAN_SDOWrite(node, index, sub, const_cast<void *>(buffer), size, &result);
    restart_sleep_timer(restart);
    if (code != CAN_OK) {
        const int32_t err = can_err_to_wx_err(code);
        u_log_stamped("can_sdo_write2 called by %s: err=%s\n", caller, err_name(err));
        return err;
    }
    if (result.sdoResult != 1) {
        u_log_stamped("can_sdo_write2 called by %s: err=%s, result=%d, abortcode=%8.8lX\n", caller,
                      err_name(error_code), result.sdoResult, static_cast<unsigned long>(result.abortCode));
        return error_code;
    }
    return NO_ERROR;
}
