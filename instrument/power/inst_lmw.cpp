// Power-on, power check and power-off of the wave-monitor systems on an HVT board (LMW, WsHvt).
#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_serial_board.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_ramps.h"
#include "instrument/wave_monitor/wm_status.h"

namespace {

// Brings the instrument board and the wave monitor up together and takes them down again, over two
// separate lines held in instrHandle and wmHandle. The steps run in a fixed order and stop at the
// first failure or at the user's stop: board, monitor line, supplies, monitor setup, ramps,
// camera. They undo nothing themselves. lmw_inst_on closes whatever they left open, and
// lmw_inst_off closes the same two lines after a normal run.
int32_t power_on_steps(sysInfo *si)
{
    if (int32_t status = u_abort_after(sb_board_open(si)))
        return status;
    wm_comm_close(&si->wmHandle);
    if (int32_t status = u_abort_after(wm_comm_open(si)))
        return status;
    if (int32_t status = u_abort_after(wm_flush_inp(si->wmHandle)))
        return status;
    // Strict is 0 here, so a diffuser code of 20 does not stop a power-on.
    if (int32_t status = u_abort_after(lmw_inst_check_power(si, 0, 0)))
        return status;
    // The monitor gets wmMonOPD on a TFXSI system and wmSysGain on a WSHVT one; another system
    // type sends it neither.
    if (si->systemType == SYSTEM_TFXSI) {
        if (int32_t status = u_abort_after(wm_set_cal_value(si->wmHandle, si->wmMonOPD)))
            return status;
    } else if (si->systemType == SYSTEM_WSHVT) {
        if (int32_t status = u_abort_after(wm_set_scale(si->wmHandle, si->wmSysGain)))
            return status;
    }
    if (int32_t status = u_abort_after(wm_read_calibration(si)))
        return status;
    wm_print_calibration(si);
    if (int32_t status = u_abort_after(sb_light_mode_auto(si)))
        return status;
    if (int32_t s = u_abort_after(sb_inst_read_ramps(si)))
        return s;
    if (int32_t s = u_abort_after(wm_init_ramp_info(si)))
        return s;
    if (si->systemType == SYSTEM_TFXSI) {
        if (int32_t s = cb_mgr_load(si))
            return s;
    }
    return u_abort_after(sb_select_av_camera(si));
}

}  // namespace

int32_t lmw_inst_on(sysInfo *si)
{
    // Tested before anything is touched, so a record of another board family keeps its open
    // handles.
    if (si->instrBdType != IB_HVT)
        return ERR_WRONG_INSTR_BOARD;
    int32_t status = power_on_steps(si);
    if (status != NO_ERROR) {
        u_print_hook("lmw_inst_on: %s\n", err_name(status));
        // The steps can fail before the port opened or long after it, so the handle decides
        // whether there is a line to close.
        if (si->instrHandle != SI_HANDLE_CLOSED)
            ur_closeQB(&si->instrHandle);
        wm_comm_close(&si->wmHandle);
        return status;
    }
    sb_inst_time_line(1);
    return NO_ERROR;
}

int32_t lmw_inst_check_power(sysInfo *si, uint8_t strict, uint8_t)
{
    // The diffuser is asked about only once the supplies have passed.
    if (int32_t status = u_abort_after(sb_supply_test(si)))
        return status;
    return sb_diffuser_check(si, strict);
}

int32_t lmw_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_HVT)
        return ERR_WRONG_INSTR_BOARD;
    // Sent while the board's line is still open. A failure is kept until both lines are closed,
    // then returned without the "off" time line.
    int32_t status = ac_llc_mode(si, LLC_AUTO);
    if (si->instrHandle != SI_HANDLE_CLOSED)
        ur_closeQB(&si->instrHandle);
    wm_comm_close(&si->wmHandle);
    if (status != NO_ERROR)
        return status;
    sb_inst_time_line(0);
    return NO_ERROR;
}
