// The TFX board's HDX displacement interferometer: laser lock, measurement error and reset.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_codes.h"
#include "hw/serial_board/qb_pick.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/power/inst_tfx.h"

namespace {

// Asks the serial board about the HDX laser and turns its answers into error codes. Both readers
// go through query_byte, which takes the value from byte 1 of the reply frame and leaves the
// caller's variable untouched when it fails. The laser check combines the two readings, while the
// reset sends a command and expects no value back.
int32_t query_byte(sysInfo *si, uint8_t cmd, uint8_t *value)
{
    if (si == nullptr || si->instrBdType != IB_TFX)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t buffer[UR_FRAME_BYTES] = {};
    if (int32_t status = qb_query(si, cmd, buffer, qb_len(si, cmd)))
        return status;
    *value = buffer[1];
    return 0;
}

}  // namespace

int32_t tfx_read_hdx_locked(sysInfo *si, uint8_t *locked)
{
    return query_byte(si, TFX_READ_HDX_LOCKEDP_CMD, locked);
}

int32_t tfx_read_hdx_meas_error(sysInfo *si, uint8_t *error)
{
    return query_byte(si, TFX_READ_HDX_MEASERR_CMD, error);
}

int32_t tfx_reset_hdx(sysInfo *si)
{
    if (si == nullptr || si->instrBdType != IB_TFX)
        return ERR_WRONG_INSTR_BOARD;
    return qb_send_cmd(si, TFX_RESET_HDX_CMD, qb_len(si, TFX_RESET_HDX_CMD));
}

int32_t tfx_check_hdx_laser(sysInfo *si)
{
    uint8_t locked = 0;
    if (int32_t status = tfx_read_hdx_locked(si, &locked))
        return status;
    // The lock is judged before the measurement error is even asked for, so
    // ERR_HDX_BEAM_INTERRUPTED implies that the laser had just reported itself locked.
    if (locked == 0) {
        u_print_hook("HDX laser unstable\n");
        return ERR_HDX_LASER_UNSTABLE;
    }
    uint8_t error = 0;
    if (int32_t status = tfx_read_hdx_meas_error(si, &error))
        return status;
    if (error != 0) {
        u_print_hook("HDX laser beam interrupted\n");
        return ERR_HDX_BEAM_INTERRUPTED;
    }
    return 0;
}
