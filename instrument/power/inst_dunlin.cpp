// Power-on, power check and power-off of an instrument on a Dunlin board.
#include "instrument/power/inst_dunlin.h"

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/dunlin/dunlin_api_checks.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_supplies.h"

namespace {

constexpr uint32_t ZOOM_UNKNOWN = 0xFFFFFFFFu;
constexpr si_handle_t DUNLIN_OPEN = 1;

// The steps of a power-on up to the time line; the caller reports a failure. The user's stop is
// asked after each step that reaches the board. *pzt_on tells whether the PZT's switching on began.
int32_t power_on_steps(sysInfo *si, uint8_t lenient, bool *pzt_on)
{
    if (si->instrHandle != SI_HANDLE_CLOSED) {
        dunlin_power_down(si);
        si->instrHandle = SI_HANDLE_CLOSED;
    }
    if (int32_t status = dunlin_power_up(si))
        return status;
    si->instrHandle = DUNLIN_OPEN;
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;

    if (int32_t status = u_abort_after(sb_check_eeprom(si, 1)))
        return status;
    // Begun, the switching on counts, finished or not: the failure path switches the PZT off.
    *pzt_on = true;
    inst_supplies_on();
    if (int32_t status = u_abort_after(dunlin_pzt_power(si, 1)))
        return status;
    si->pztType = QB1_PZT_TRIPLE;
    if (int32_t status = u_abort_after(dunlin_inst_check(si, 0)))
        return status;
    if (int32_t status = u_abort_after(ac_llc_mode(si, LLC_MANUAL)))
        return status;

    if (int32_t status = dunlin_change_shutter(si, 1)) {
        if (!lenient || status == ERR_WEXHAVEN_ABORTED)
            return status;
        u_print_hook("dunlin_inst_on: dunlin_change_shutter failed: %s\n", err_name(status));
    }
    if (int32_t status = u_abort_after(NO_ERROR))
        return status;
    uint32_t zoom = 0;
    if (int32_t status = u_abort_after(dunlin_read_zoom(si, &zoom)))
        return status;
    if (zoom == ZOOM_UNKNOWN) {
        if (int32_t status = dunlin_change_zoom(si, 0)) {
            if (!lenient || status == ERR_WEXHAVEN_ABORTED)
                return status;
            u_print_hook("dunlin_inst_on: dunlin_change_zoom failed: %s\n", err_name(status));
        }
        if (int32_t status = u_abort_after(NO_ERROR))
            return status;
    }
    return sb_inst_read_ramps_and_bad_pixels(si);
}

}  // namespace

int32_t dunlin_inst_on(sysInfo *si, uint8_t lenient)
{
    if (si->instrBdType != IB_DUNLIN)
        return ERR_WRONG_INSTR_BOARD;
    bool pzt_on = false;
    int32_t status = power_on_steps(si, lenient, &pzt_on);
    if (status != NO_ERROR) {
        u_print_hook("dunlin_inst_on: %s\n", err_name(status));
        // The board powered down switches off the PZT's supply with the rest: once it switched on,
        // as the supplies' own step, which a forced end of the session never runs beside it.
        if (si->instrHandle != SI_HANDLE_CLOSED) {
            if (pzt_on)
                inst_supplies_off_by(si, dunlin_power_down);
            else
                dunlin_power_down(si);
        }
        si->instrHandle = SI_HANDLE_CLOSED;
        return status;
    }
    sb_inst_time_line(1);
    return NO_ERROR;
}

int32_t dunlin_inst_check(sysInfo *si, uint8_t recover)
{
    if (si->instrBdType != IB_DUNLIN)
        return ERR_WRONG_INSTR_BOARD;
    uint32_t fault = 0;
    if (int32_t status = u_abort_after(dunlin_instr_power_check(&fault)))
        return status;
    if (fault)
        return ERR_INST_POWER;
    uint32_t pzt_faults = 0;
    if (int32_t status = u_abort_after(dunlin_pzt_fault_check(&pzt_faults)))
        return status;
    if (pzt_faults != 0 && recover) {
        if (int32_t status = u_abort_after(dunlin_pzt_power(si, 1)))
            return status;
    }
    uint32_t over_current = 0;
    if (int32_t status = dunlin_zoom_check(si, &over_current))
        return status;
    if (over_current)
        return recover ? dunlin_zoom_fault_reset(si) : ERR_HW_FAIL;
    return NO_ERROR;
}

int32_t dunlin_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_DUNLIN)
        return ERR_WRONG_INSTR_BOARD;
    int32_t status = inst_supplies_off(si);   // the PZT
    if (status == NO_ERROR)
        status = dunlin_write_llc(si, dunlin_serial_light(si) ? si->llc[0].llcMax : 0);
    if (status == NO_ERROR)
        status = dunlin_change_shutter(si, 0);
    // The board is powered down even after a failed step: its shut-down switches the PZT high
    // voltage off once more, and an instrument marked off must not keep it on.
    dunlin_power_down(si);
    si->instrHandle = SI_HANDLE_CLOSED;
    if (status != NO_ERROR)
        return status;
    sb_inst_time_line(0);
    return NO_ERROR;
}
