// The event codes the CAN event processing gives.
#pragma once

#include <cstdint>

enum : int32_t {
    CAN_EVENT_EMCY = 2,              // emergency message (kind of an event record)
    CAN_EVENT_ZOOM_STOPPED = 3,
    CAN_EVENT_ZOOM_POSITION = 4,
    CAN_EVENT_WAND_KEY1 = 5,
    CAN_EVENT_RS_POSITION1 = 6,
    CAN_EVENT_RS_POSITION2 = 7,
    CAN_EVENT_WAND_KEY2 = 8,
    CAN_EVENT_WAND_KEY3 = 9,
    CAN_EVENT_SLEEP = 10,
    CAN_EVENT_ZOOM_MOVING = 12,
    CAN_EVENT_ENC_ZOOM_MOVED = 13,
    CAN_EVENT_TURRET_MOVED = 14,
};

// The most events one PDO can give (all filters of a system type together).
constexpr int32_t CAN_MAX_PDO_EVENTS = 8;
