// Instrument power dispatch: on, off, power-supply check and reconnect by board family.
#include "instrument/power/inst_power.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <new>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/ur_protocol.h"
#include "instrument/power/inst_dunlin.h"
#include "instrument/power/inst_families.h"
#include "instrument/power/inst_supplies.h"

namespace {

constexpr int64_t RECONNECT_PAUSE_MS = 6000;

// A power-on under way (on the main thread), for a forced end beside it.
std::atomic<bool> g_switching_on{false};

// The family's power-off routine, whatever instrumentOn says.
int32_t off_by_board(sysInfo *si)
{
    switch (si->instrBdType) {
    case IB_VOVE:
        return vove_inst_off(si);
    case IB_HVT:
        // A WsHvt system is switched on by the LMW routine and off by the HVT one.
        return si->systemType == SYSTEM_TFXSI ? lmw_inst_off(si) : hvt_inst_off(si);
    case IB_DUNLIN:
        return dunlin_inst_off(si);
    case IB_TRU:
        return tru_inst_off(si);
    case IB_TFX:
        return tfx_inst_off(si);
    case IB_CAN:
        return can_inst_off(si);
    case IB_NOTNEEDED:
        return NO_ERROR;
    default:
        return ERR_WRONG_INSTR_BOARD;
    }
}

int32_t on_by_board(sysInfo *si, uint8_t lenient)
{
    switch (si->instrBdType) {
    case IB_VOVE:
        return xr_inst_on(si);
    case IB_HVT:
        if (si->systemType == SYSTEM_TFXSI || si->systemType == SYSTEM_WSHVT)
            return lmw_inst_on(si);
        return hvt_inst_on(si);
    case IB_DUNLIN:
        return dunlin_inst_on(si, lenient);
    case IB_TRU:
        return tru_inst_on(si);
    case IB_TFX:
        return tfx_inst_on(si);
    case IB_CAN:
        return can_inst_on(si);
    case IB_NOTNEEDED:
        return NO_ERROR;
    default:
        return ERR_WRONG_INSTR_BOARD;
    }
}

// A power-on that failed on an instrument that was on: its failure path undid only what it had
// switched on itself, so the high voltage, shutter gate or nodes of the earlier power-on are still
// on. The family's power-off switches them off (the failure stays the one reported).
void off_after_failed_on(sysInfo *si)
{
    switch (si->instrBdType) {
    case IB_DUNLIN:
        // Its failure path powers the whole board down, whatever was on.
    case IB_CAN:
        // Its failure path takes the power-off's steps for a bridge it reached or an instrument on.
        return;
    default:
        // The serial boards' failure paths close the line: the power-off needs it again.
        if (qb_board_is_serial(si) && si->instrHandle == SI_HANDLE_CLOSED)
            ur_initQB(si);
        off_by_board(si);
        return;
    }
}

// Memory that ran out inside a power-on step without a status of its own for it: the family's failure
// path never ran, so whatever the steps before had switched on (the PZT high voltage, the shutter gate,
// the nodes) is switched off here by the family's power-off, on its line opened again if need be.
void off_after_power_on_without_memory(sysInfo *si)
{
    try {
        if (qb_board_is_serial(si) && si->instrHandle == SI_HANDLE_CLOSED)
            ur_initQB(si);
        off_by_board(si);
    } catch (const std::bad_alloc &) {
        // The power-off's own steps past the one that found no memory are not reached; the
        // failure reported stays the power-on's.
    }
}

}  // namespace

int32_t sb_inst_on(sysInfo *si, uint8_t lenient)
{
    const bool was_on = si->instrumentOn != 0;
    g_switching_on.store(true);
    int32_t status = NO_ERROR;
    try {
        status = on_by_board(si, lenient);
        if (status == NO_ERROR) {
            status = sb_inst_check_config(si);
            // A board that passed its own power-on but not the configuration checks is switched off
            // again: the PZT high voltage must not stay on while the flag says the instrument is off.
            if (status != NO_ERROR)
                off_by_board(si);
        } else if (was_on) {
            off_after_failed_on(si);
        }
    } catch (const std::bad_alloc &) {
        status = ERR_NO_MEM;
        off_after_power_on_without_memory(si);
    }
    // A failed power-on leaves the instrument off, also one that was on: the record must not go on
    // saying it is on, or the next acquisition would take frames that nothing shifts.
    si->instrumentOn = status == NO_ERROR ? 1 : 0;
    g_switching_on.store(false);
    return status;
}

bool sb_inst_switching_on()
{
    return g_switching_on.load();
}

int32_t sb_inst_off(sysInfo *si)
{
    if (!si->instrumentOn)
        return sb_inst_supplies_off(si);
    int32_t status = off_by_board(si);
    si->instrumentOn = 0;
    return status;
}

int32_t sb_inst_supplies_off(sysInfo *si)
{
    if (!inst_supplies_may_be_on())
        return NO_ERROR;
    // The failed power-on closed the board's line: it is opened again for the switching off.
    const bool reopened = qb_board_is_serial(si) && si->instrHandle == SI_HANDLE_CLOSED;
    if (reopened) {
        if (int32_t status = ur_initQB(si))
            return status;
    }
    const int32_t status = inst_supplies_off(si);
    if (reopened && si->instrHandle != SI_HANDLE_CLOSED)
        ur_closeQB(&si->instrHandle);
    return status;
}

int32_t sb_inst_off_at_forced_end(sysInfo *si)
{
    // Whatever the main thread waits on at the board's line lets it go: the switching off is alone
    // there, and nothing the main thread does after it reaches the board.
    if (qb_board_is_serial(si))
        ur_take_line(si->instrHandle);
    // A power-on under way (also of an instrument that was on), its failure path perhaps switching off
    // beside: the supplies, once between the two; or the nodes of the bridge it reached.
    if (g_switching_on.load())
        return si->instrBdType == IB_CAN ? can_inst_off(si) : inst_supplies_off_at_forced_end(si);
    if (si->instrumentOn)
        return sb_inst_off(si);
    return sb_inst_supplies_off(si);
}

int32_t sb_inst_power_check(sysInfo *si, uint8_t pzt, uint8_t strict, uint8_t recover)
{
    switch (si->instrBdType) {
    case IB_VOVE:
        return vove_power_check(si, recover);
    case IB_HVT:
        if (si->systemType == SYSTEM_TFXSI)
            return lmw_inst_check_power(si, strict, recover);
        return hvt_inst_check_power(si, pzt, strict, recover);
    case IB_DUNLIN:
        return dunlin_inst_check(si, recover);
    case IB_TRU:
        return tru_inst_check_power(si);
    case IB_TFX:
        return tfx_inst_check_power(si);
    case IB_CAN:
        return can_check_bridge_status(si, recover);
    case IB_NOTNEEDED:
        return NO_ERROR;
    default:
        return ERR_WRONG_INSTR_BOARD;
    }
}

int32_t sb_inst_reconnect(sysInfo *si)
{
    if (si->instrBdType == IB_NOTNEEDED)
        return NO_ERROR;
    if (si->instrBdType == IB_CAN) {
        int32_t status = can_reset_bridge(si);
        if (status != NO_ERROR)
            return status;
        if (int32_t stopped = u_wait_ms(RECONNECT_PAUSE_MS))
            return stopped;
        return can_inst_on(si);
    }
    if (si->instrHandle != SI_HANDLE_CLOSED) {
        int32_t status = ur_closeQB(&si->instrHandle);
        if (status != NO_ERROR)
            return status;
    }
    return ur_initQB(si);
}

void sb_inst_time_line(int on)
{
    int64_t seconds = 0, micro = 0;
    u_get_time(&seconds, &micro);
    time_t t = static_cast<time_t>(seconds);
    char text[32] = "\n";
    struct tm local {};
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    u_print_hook("Instrument %s at %d %s", on ? "on" : "off", static_cast<int32_t>(static_cast<uint32_t>(seconds)),
                 text);
}
