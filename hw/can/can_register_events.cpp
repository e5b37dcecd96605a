// Registering the program's CAN event callbacks and its system's PDOs with the bridge library, and
// taking them back. Alone in its file so that a test of a caller (the QSX backend's CAN hand-over)
// can stand in for it.
#include <cerrno>

#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_events.h"
#include "hw/can/can_sdo.h"

int32_t can_register_events(sysInfo *si, uint8_t on)
{
    int32_t code = CAN_OK;
    // The library's general error, with the errno its refused memory left, is memory.
    errno = 0;
    if (on) {
        const int32_t status = CanCreateSyncObjects();
        if (status != NO_ERROR)
            return status;
        code = CAN_RegisterEvents(ReceivePdoHandler, can_emcy_handler);
        if (code == CAN_OK)
            can_register_pdos_by_system(si);
    } else {
        code = CAN_RegisterEvents(nullptr, nullptr);
        if (code == CAN_OK)
            code = CAN_UnregisterPDOs();
    }
    if (code != CAN_OK) {
        const bool no_memory = code == CAN_ERR_ERROR && errno == ENOMEM;
        u_print_hook("can_register_events canErr = %d\n", code);
        return no_memory ? ERR_NO_MEM : can_err_to_wx_err(code);
    }
    return NO_ERROR;
}
