// Power-on, power check and power-off of an instrument on a TRU board.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_serial_board.h"
#include "instrument/power/inst_supplies.h"

namespace {

constexpr uint8_t kWandMotionMode = 3;

// *gate_on tells whether the shutter gate was switched on.
int32_t power_on_steps(sysInfo *si, bool *gate_on)
{
    if (int32_t status = u_abort_after(sb_board_open(si)))
        return status;
    // A board that refuses the wand motion enable would leave the wand dead: power-on stops there.
    if (int32_t status = u_abort_after(qb_motion_enable(si, kWandMotionMode)))
        return status;
    // An exchange that failed may still have reached the board: the gate counts as on once asked.
    *gate_on = true;
    inst_supplies_on();
    if (int32_t status = u_abort_after(qb_shutterState(si, 1)))
        return status;
    si->pztType = QB1_PZT_TRIPLE;
    si->largeAvailable = 0;
    si->llc[0].llcMode = LLC_MANUAL;
    if (int32_t status = u_abort_after(tru_inst_check_power(si)))
        return status;
    if (int32_t status = u_abort_after(sb_inst_read_ramps_and_bad_pixels(si)))
        return status;
    return NO_ERROR;
}

}  // namespace

int32_t tru_inst_on(sysInfo *si)
{
    if (si->instrBdType != IB_TRU)
        return ERR_WRONG_INSTR_BOARD;
    bool gate_on = false;
    int32_t status = power_on_steps(si, &gate_on);
    if (status != NO_ERROR) {
        u_print_hook("tru_inst_on: %s\n", err_name(status));
        // The instrument stays off after a failed power-on, so its shutter gate must too.
        if (gate_on && si->instrHandle != SI_HANDLE_CLOSED)
            inst_supplies_off(si);
        if (si->instrHandle != SI_HANDLE_CLOSED)
            ur_closeQB(&si->instrHandle);
        return status;
    }
    sb_inst_time_line(1);
    return NO_ERROR;
}

int32_t tru_inst_check_power(sysInfo *si)
{
    return sb_supply_test(si);
}

int32_t tru_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_TRU)
        return ERR_WRONG_INSTR_BOARD;
    u_print_hook("Disabling shutter gate\n");
    if (int32_t status = inst_supplies_off(si))   // the shutter gate
        return status;
    if (si->instrHandle != SI_HANDLE_CLOSED)
        ur_closeQB(&si->instrHandle);
    sb_inst_time_line(0);
    return NO_ERROR;
}
