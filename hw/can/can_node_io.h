// The checks and transfers the CAN node operations share: the board test, and SDO transfers to the
// bridge's ramp node (127) with restart flag 1.
#pragma once

#include <cstdint>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_sdo.h"

inline bool can_board(const sysInfo *si)
{
    return si != nullptr && si->instrBdType == IB_CAN;
}

inline int32_t can_ramp_node_read(uint16_t index, uint8_t sub, void *value, uint32_t size, int32_t error,
                                  const char *caller)
{
    return can_sdo_read2(CAN_NODE_RAMP, index, sub, value, size, 1, error, caller);
}

inline int32_t can_ramp_node_write(uint16_t index, uint8_t sub, const void *value, uint32_t size, int32_t error,
                                   const char *caller)
{
    return can_sdo_write2(CAN_NODE_RAMP, index, sub, value, size, 1, error, caller);
}
