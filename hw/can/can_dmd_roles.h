// The dual motor driver nodes by role: which node, its found flag, the error code a refused transfer
// becomes and the report when the node was not found. Shared by the per-node wrappers.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"

struct can_dmd_role_t {
    uint8_t node;
    int found;               // entry of canNodeFound
    int32_t error;           // what a refused transfer becomes
    const char *missing;     // the report when the node was not found
};

inline constexpr can_dmd_role_t CAN_ROLE_NDW{CAN_NODE_FOCUS_NDW, CAN_FOUND_FOCUS_NDW, ERR_CAN_SDO_NDW_ERROR,
                                             "%s: CAN Focus and ND Wheel node is not available\n"};
inline constexpr can_dmd_role_t CAN_ROLE_FOCUS_KEYS{CAN_NODE_FOCUS_NDW, CAN_FOUND_FOCUS_NDW, ERR_CAN_SDO_FZM_ERROR,
                                                    "%s: CAN Focus and ND Wheel node is not available\n"};
inline constexpr can_dmd_role_t CAN_ROLE_RS{CAN_NODE_RS_DD, CAN_FOUND_RING_SPOT_DIFF_DISK, ERR_CAN_SDO_ROF_ERROR,
                                            "%s: CAN Ring-of-Fire and Diffuser Disk node is not available\n"};
inline constexpr can_dmd_role_t CAN_ROLE_ZOOM{CAN_NODE_ZOOM_DD, CAN_FOUND_ZOOM_DIFF_DISK, ERR_CAN_SDO_ZOOM_ERROR,
                                              "%s: CAN Zoom and Diffuser Disk node is not available\n"};

// The found test, reported with the caller's name (none: silent).
inline bool can_role_available(const sysInfo *si, const can_dmd_role_t &role, const char *name)
{
    if (si != nullptr && si->canNodeFound[role.found] == 1)
        return true;
    if (name != nullptr)
        u_log_stamped(role.missing, name);
    return false;
}

inline int32_t can_role_error(const can_dmd_role_t &role, int32_t status)
{
    return status == ERR_CAN_SDO_DMD_ERROR ? role.error : status;
}

// Runs an accessor on the role's node: the found test first, then the node's own error code.
template <typename F>
int32_t can_on_role(sysInfo *si, const can_dmd_role_t &role, const char *name, F &&accessor)
{
    if (!can_role_available(si, role, name))
        return ERR_CAN_NODE_NOT_AVAIL;
    return can_role_error(role, accessor(role.node));
}
