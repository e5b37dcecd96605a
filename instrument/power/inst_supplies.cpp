// The instrument's last safe step, switching its supplies off: once for each power-off, by whichever
// of the power-off's own step and a forced end of the session beside it comes to it first.
#include "instrument/power/inst_supplies.h"

#include <atomic>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/qb_family.h"
#include "platform/end_signal.h"

namespace {

// Who has switched off the supplies of the power-off under way: nobody yet, the power-off itself,
// or the forced end (which ends the process: its mark stays).
enum Taken : int { kNobody, kByThePowerOff, kByTheForcedEnd };
std::atomic<int> g_taken{kNobody};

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

}  // namespace

void inst_supplies_on()
{
    int taken = kByThePowerOff;
    g_taken.compare_exchange_strong(taken, kNobody);
}

int32_t inst_supplies_off(sysInfo *si)
{
    // A family routine called again without a new power-off around it sends them again, as it always
    // has; only the forced end's mark holds it back.
    int taken = g_taken.load();
    while (taken != kByTheForcedEnd && !g_taken.compare_exchange_weak(taken, kByThePowerOff)) {
    }
    if (taken == kByTheForcedEnd) {
        // Two exchanges at once on the board's line would only spoil each other.
        pl_end_signal_leave_to_forced_end();
        return NO_ERROR;
    }
    return supplies_off_by_board(si);
}

int32_t inst_supplies_off_at_forced_end(sysInfo *si)
{
    int taken = kNobody;
    if (!g_taken.compare_exchange_strong(taken, kByTheForcedEnd))
        return NO_ERROR;
    return supplies_off_by_board(si);
}
