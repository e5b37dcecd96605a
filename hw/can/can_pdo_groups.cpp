// The node families whose PDOs each system type listens to.
#include "hw/can/can_pdo_groups.h"

#include "config/si_enums.h"
#include "config/sysinfo.h"

// Maps a system type to the node families whose PDOs matter to it, by starting from an empty set
// and switching on the groups of the matching case.
can_pdo_groups_t can_pdo_groups(const sysInfo *si)
{
    // Starts with each group false, which is also the answer for a null system or an unlisted
    // type.
    can_pdo_groups_t g{};
    if (si == nullptr || si->instrBdType != IB_CAN)
        return g;
    switch (si->systemType) {
    case SYSTEM_BOREL_XR_ICO:
    case SYSTEM_BOREL_VOVE_ICO:
    case SYSTEM_CRESTA_6000:
    case SYSTEM_CRESTA_600P:
    case SYSTEM_CRESTA_7000:
    case SYSTEM_CRESTA_700P:
        g.turret_zoom = true;
        break;
    case SYSTEM_HVT_CAN:
    case SYSTEM_TFXSI_CAN:
    case SYSTEM_WSHVT_CAN:
    case SYSTEM_TRU_CAN:
        g.enc_zoom = g.wands = g.ndw = g.rs = true;
        break;
    case SYSTEM_ARDEN_PH:
        g.wands = g.ndw = g.rs = true;
        break;
    case SYSTEM_RDX_CAN:
        g.wands = g.ndw = true;
        break;
    default:
        break;
    }
    return g;
}
