// Power-on, power check and power-off of an instrument on an HVT board.
#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_eeprom.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_power.h"
#include "instrument/power/inst_serial_board.h"
#include "instrument/power/inst_supplies.h"

namespace {

constexpr int64_t kPztSettleMs = 1000;
constexpr int32_t kRingSpotFrom = 13;    // board software that reports the ring/spot disk

// Returns at the first failed step and leaves the cleaning up to hvt_inst_on, which reads *pzt_on
// to decide about the PZT and *quiet to decide about its message.
int32_t power_on_steps(sysInfo *si, bool *pzt_on, bool *quiet)
{
    if (int32_t status = u_abort_after(sb_board_open(si)))
        return status;
    // From version 13 on, the flag keeps whatever value it already had.
    if (si->instrBdSwVers < kRingSpotFrom)
        si_set_found(si, SI_FOUND_RING_SPOT, 0);
    // A negative pztPwr skips the switching on, the supply test further down and the built-in
    // PZT's check in hvt_inst_check_power.
    if (si->pztPwr >= 0) {
        // Sent, the switching on counts, answered or not: the failure path switches the PZT off.
        *pzt_on = true;
        inst_supplies_on();
        if (int32_t status = qb_pzt_power(si, 1))
            return status;
        // The supply gets a second to settle before it is checked; the user's stop is asked only
        // after this wait.
        u_sleep_ms(kPztSettleMs);
        if (int32_t status = u_abort_after(NO_ERROR))
            return status;
    }
    si->pztType = QB1_PZT_TRIPLE;
    // Built-in PZT, not strict, with recover: a stack or ground fault is answered by powering the
    // PZT again, and power-on continues if that succeeds. A trip still fails it.
    if (int32_t status = u_abort_after(hvt_inst_check_power(si, 0, 0, 1)))
        return status;
    if (si->pztPwr >= 0) {
        // The switch lies just above 200: a pztPwr of 200 takes the second set of limits, 201 the
        // first.
        int32_t status = si->pztPwr > 200 ? sb_pzt_supply_test(si, 250, 162, 211) : sb_pzt_supply_test(si, 200, 159, 207);
        // Only this step's ERR_INST_POWER silences the line in hvt_inst_on; the switching off and
        // closing there still happen.
        if (status != NO_ERROR) {
            *quiet = status == ERR_INST_POWER;
            return status;
        }
        if (int32_t stopped = u_abort_after(NO_ERROR))
            return stopped;
    }
    // Cleared first and set again only after the reset and the check pass, so a failure in between
    // never leaves the large aperture marked available.
    si->largeAvailable = 0;
    uint8_t large = 0;
    if (int32_t status = u_abort_after(qb_triple_pzt(si, &large)))
        return status;
    if (large) {
        if (int32_t status = u_abort_after(qb_triple_reset(si)))
            return status;
        // Without recover a trip comes back as ERR_PZT_TRIP and ends the power-on.
        if (int32_t status = u_abort_after(hvt_inst_check_power(si, 1, 0, 0)))
            return status;
        si->largeAvailable = 1;
    }
    if (int32_t status = u_abort_after(sb_light_mode_auto(si)))
        return status;
    if (int32_t status = u_abort_after(sb_inst_read_ramps_and_bad_pixels(si)))
        return status;
    return u_abort_after(sb_select_av_camera(si));
}

// The large-aperture PZT: present, switched on, not tripped.
int32_t large_aperture_check(sysInfo *si)
{
    uint8_t present = 0, on = 0, trips = 0;
    if (int32_t status = u_abort_after(qb_triple_pzt(si, &present)))
        return status;
    if (!present) {
        u_print_hook("Large Aperture PZT Not Connected\n");
        return ERR_INST_POWER;
    }
    if (int32_t status = u_abort_after(qb_triple_powerChk(si, &on)))
        return status;
    if (!on) {
        u_print_hook("Large Aperture PZT Switch Not On\n");
        return ERR_INST_POWER;
    }
    if (int32_t status = qb_triple_status(si, &trips))
        return status;
    // The low three bits stand for the three numbered trips and higher bits are ignored: a value
    // of 5 prints " #1 #3".
    if (trips & 7) {
        u_print_hook("Large Aperture PZT Overcurrent Trip%s%s%s\n", (trips & 1) ? " #1" : "", (trips & 2) ? " #2" : "",
                     (trips & 4) ? " #3" : "");
        return ERR_PZT_TRIP;
    }
    return NO_ERROR;
}

}  // namespace

int32_t hvt_inst_on(sysInfo *si)
{
    if (si->instrBdType != IB_HVT)
        return ERR_WRONG_INSTR_BOARD;
    bool pzt_on = false, quiet = false;
    int32_t status = power_on_steps(si, &pzt_on, &quiet);
    if (status != NO_ERROR) {
        if (!quiet)
            u_print_hook("hvt_inst_on: %s\n", err_name(status));
        // The instrument stays off after a failed power-on, so its PZT high voltage must too.
        if (pzt_on)
            inst_supplies_off(si);
        // The port closes after the supplies' step, which needs the line open. A handle already
        // closed is left alone.
        if (si->instrHandle != SI_HANDLE_CLOSED)
            ur_closeQB(&si->instrHandle);
        // The status of the failed step is returned; the result of switching the supplies off does
        // not replace it.
        return status;
    }
    sb_inst_time_line(1);
    return NO_ERROR;
}

// Supplies and diffuser are checked for either aperture; large_aperture then chooses which PZT is
// looked at, never both in one call.
int32_t hvt_inst_check_power(sysInfo *si, uint8_t large_aperture, uint8_t strict, uint8_t recover)
{
    if (int32_t status = u_abort_after(sb_supply_test(si)))
        return status;
    if (int32_t status = u_abort_after(sb_diffuser_check(si, strict)))
        return status;
    int32_t status = NO_ERROR;
    if (!large_aperture) {
        if (si->pztPwr >= 0) {
            uint8_t code = 0;
            if (int32_t s = qb_pztChk(si, &code))
                return s;
            if (code != 0) {
                status = qb_board_error(code, si->instrBdType, 1);
                // The new status replaces the fault, so a successful re-power reports NO_ERROR.
                // Without recover, or for other codes, the board's error stands.
                if (recover && (status == ERR_PZT_STACK_FAULT || status == ERR_PZT_GROUND_FAULT))
                    status = qb_pzt_power(si, 1);
            }
        }
    } else {
        status = large_aperture_check(si);
    }
    // A trip is reset or re-powered, yet the call still reports ERR_HW_FAIL, so the caller learns
    // that the PZT had tripped.
    if (recover && status == ERR_PZT_TRIP) {
        if (large_aperture)
            qb_triple_reset(si);
        else
            qb_pzt_power(si, 1);
        return ERR_HW_FAIL;
    }
    return status;
}

int32_t hvt_inst_off(sysInfo *si)
{
    if (si->instrBdType != IB_HVT)
        return ERR_WRONG_INSTR_BOARD;
    int32_t status = ac_llc_mode(si, LLC_AUTO);
    // The PZT goes off (when the board has one and its line is open) and the port closes even after
    // a failed light step: an instrument marked off must not keep its high voltage on.
    const int32_t supplies = inst_supplies_off(si);
    // The first failure wins: an error from the light step is kept even if the supplies fail as
    // well.
    if (status == NO_ERROR)
        status = supplies;
    if (si->instrHandle != SI_HANDLE_CLOSED)
        ur_closeQB(&si->instrHandle);
    if (status != NO_ERROR)
        return status;
    // Reached only when both steps succeeded; after a failure the port is closed but no time line
    // is written.
    sb_inst_time_line(0);
    return NO_ERROR;
}
