// Which systems phase-shift with a wave monitor instead of a PZT.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "instrument/wave_monitor/wm_grab.h"

// Both predicates need a configured board and a listed system type, and a null record gives false;
// the TFXSI systems are a subset, so true there implies true here.
bool wm_system_has_wave_monitor(const sysInfo *si)
{
    if (si == nullptr || si->instrBdType == IB_NONE)
        return false;
    switch (si->systemType) {
    case SYSTEM_TFXSI:
    case SYSTEM_TFXSI_CAN:
    case SYSTEM_TRU_CAN:
    case SYSTEM_WSHVT:
    case SYSTEM_WSHVT_CAN:
        return true;
    default:
        return false;
    }
}

bool wm_is_tfxsi_system(const sysInfo *si)
{
    return si != nullptr && si->instrBdType != IB_NONE &&
           (si->systemType == SYSTEM_TFXSI || si->systemType == SYSTEM_TFXSI_CAN);
}
