// The instrument's last safe step, switching its supplies off: once each time they went on, by
// whichever of the main thread's step (a power-off's or a failed power-on's) and a forced end of the
// session beside it comes to it first.
#include "instrument/power/inst_supplies.h"

#include <atomic>
#include <mutex>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "hw/serial_board/ur_protocol.h"
#include "platform/end_signal.h"

namespace {

// Off (nothing to switch off), on (their switching on sent, their switching off not yet), or taken
// by the forced end (which ends the process: its mark stays).
enum State : int { kOff, kOn, kTakenByTheForcedEnd };
std::atomic<int> g_state{kOff};
// Held by whichever thread sends the switching off, from its decision to the exchange's end.
std::mutex g_step;

// The family's switching off of its supplies, as its power-off sends it.
int32_t supplies_off_by_board(sysInfo *si)
{
    switch (si->instrBdType) {
    case IB_VOVE:
        return qb_pzt_power(si, 0);
    case IB_HVT:
        // A WsHvt system's PZT goes off with the HVT routine; the LMW routine of a TFXSI has none.
        if (si->systemType == SYSTEM_TFXSI || si->pztPwr < 0 || si->instrHandle == SI_HANDLE_CLOSED)
            return NO_ERROR;
        return qb_pzt_power(si, 0);
    case IB_TRU:
        return qb_shutterState(si, 0);
    case IB_DUNLIN:
        return dunlin_pzt_power(si, 0);
    default:
        return NO_ERROR;
    }
}

// The main thread's step, switching off by off(si): nothing when the forced end has taken the step
// (the caller then leaves the rest of the end to it). The switching off runs whole: the user's stop
// (or the end's break) that ended a power-on must not cut short the exchange that undoes it.
template <typename Off>
int32_t main_step(sysInfo *si, Off off)
{
    std::unique_lock<std::mutex> hold(g_step);
    if (g_state.load() == kTakenByTheForcedEnd) {
        // Two exchanges at once on the board's line would only spoil each other.
        hold.unlock();
        pl_end_signal_leave_to_forced_end();
        return NO_ERROR;
    }
    const bool ignored = u_abort_ignore_on_this_thread(true);
    const int32_t status = off(si);
    u_abort_ignore_on_this_thread(ignored);
    // Sent, answered or not (a request the board's line never took is still to go).
    if (status != ERR_QB_SEND_FAILED)
        g_state.store(kOff);
    return status;
}

}  // namespace

void inst_supplies_on()
{
    int state = kOff;
    g_state.compare_exchange_strong(state, kOn);
}

bool inst_supplies_may_be_on()
{
    return g_state.load() == kOn;
}

int32_t inst_supplies_off(sysInfo *si)
{
    return main_step(si, supplies_off_by_board);
}

void inst_supplies_off_by(sysInfo *si, void (*switch_off)(sysInfo *si))
{
    main_step(si, [switch_off](sysInfo *record) {
        switch_off(record);
        return int32_t(NO_ERROR);
    });
}

int32_t inst_supplies_off_at_forced_end(sysInfo *si)
{
    // A main thread waiting on the board's line, in its own switching off or in an exchange before it,
    // lets the line go, and sends nothing more on it (no switching on either); its step, should it be
    // under way, is then over, sent or not.
    if (qb_board_is_serial(si))
        ur_take_line(si->instrHandle);
    std::lock_guard<std::mutex> hold(g_step);
    const bool on = g_state.exchange(kTakenByTheForcedEnd) == kOn;
    if (!on)
        return NO_ERROR;
    // The user's Ctrl-Cs through the end (and the end's own break) cut no exchange of it short.
    const bool ignored = u_abort_ignore_on_this_thread(true);
    const int32_t status = supplies_off_by_board(si);
    u_abort_ignore_on_this_thread(ignored);
    return status;
}
