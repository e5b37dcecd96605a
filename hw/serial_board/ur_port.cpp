// The instrument board's line: opened at 38400 baud and entered in the device table, and closed.
#include "hw/serial_board/ur_protocol.h"

#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "hw/serial_board/qb_cmds.h"

namespace {

constexpr uint32_t kBoardBaud = 38400;

int32_t set_up(sysInfo *si)
{
    if (int32_t status = sio_set_params(si->instrHandle, nullptr))
        return status;
    if (int32_t status = sio_set_baud_rate(si->instrHandle, kBoardBaud))
        return status;
    if (int32_t status = sio_clear_xonxoff(si->instrHandle))
        return status;
    return dev_add_device(DEV_TYPE_INSTR_BOARD, si->instrHandle, si);
}

}  // namespace

int32_t ur_initQB(sysInfo *si)
{
    if (!qb_board_is_serial(si))
        return ERR_WRONG_INSTR_BOARD;
    const char *name = si->instrDevice != nullptr ? si->instrDevice : "";
    int64_t handle = SIO_CLOSED;
    int32_t status = sio_open_port(si->instrDevice, &handle);
    if (handle != SIO_CLOSED) {
        si->instrHandle = handle;
        si->instrLineNoisy = 0;
        ur_line_anew(si);
    }
    if (status == NO_ERROR)
        status = set_up(si);
    if (status == NO_ERROR)
        return NO_ERROR;
    u_print_hook("ur_initQB: error initializing %s: %s\n", name, err_name(status));
    if (status != ERR_CANT_OPEN_SERIAL && si->instrHandle != SIO_CLOSED)
        sio_close_port(&si->instrHandle);
    // Memory that ran out is named as memory, as every other power-on step names it; any other
    // failure is the board's line.
    return status == ERR_NO_MEM ? ERR_NO_MEM : ERR_QB_COMM;
}

int32_t ur_closeQB(si_handle_t *handle)
{
    if (handle == nullptr || *handle == SIO_CLOSED)
        return ERR_INVALID_PARAM;
    if (int32_t status = dev_remove_device(*handle))
        return status;
    ur_line_anew(ur_record_of(*handle));
    return sio_close_port(handle);
}
