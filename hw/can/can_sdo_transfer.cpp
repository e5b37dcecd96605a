// SDO transfers to the CAN nodes: one read or write of an object, its failure reported once (a
// failure repeated pass after pass in a polling loop once, with its count). Alone
// in their file so that a test of a node family can stand in for the bus with transfers of its own.
#include <cstdarg>
#include <cstdio>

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

// A transfer's failure line: said at once, or held by this thread's repeats scope.
void report(bool stamped, const char *format, ...) __attribute__((format(printf, 2, 3)));
void report(bool stamped, const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (can_sdo_repeats_hold(text, stamped))
        return;
    if (stamped)
        u_log_stamped("%s", text);
    else
        u_print_hook("%s", text);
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
        report(false, "can_sdo_read2 called by %s: err=%s\n", caller, err_name(err));
        return err;
    }
    if (result.sdoResult != 1) {
        report(false, "can_sdo_read2 called by %s: err=%s, result=%d, abortcode=%8.8lX\n", caller,
               err_name(error_code), result.sdoResult, static_cast<unsigned long>(result.abortCode));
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
        report(true, "can_sdo_write2 called by %s: err=%s\n", caller, err_name(err));
        return err;
    }
    if (result.sdoResult != 1) {
        report(true, "can_sdo_write2 called by %s: err=%s, result=%d, abortcode=%8.8lX\n", caller,
               err_name(error_code), result.sdoResult, static_cast<unsigned long>(result.abortCode));
        return error_code;
    }
    return NO_ERROR;
}
