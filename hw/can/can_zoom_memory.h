// What the turret and zoom decoding remembers for the whole process: the last zoom position, the
// zoom's motion state and the last encoded turret position. Read and written by the zoom read and
// the PDO decoder (under the event lock) without a lock of its own.
#pragma once

#include <cstdint>

struct can_zoom_memory_t {
    uint8_t last_position = 255;    // 255: none yet
    uint8_t motion_state = 0;       // 0 idle, 1 moving seen, 2 stop pending
    uint8_t last_turret = 0;        // last encoded turret position
};
extern can_zoom_memory_t can_zoom_memory;

// Raw position of a type-1 zoom on a 0x267215D7 node (0 to 7) -> zoom position.
int32_t can_zoom_map(uint8_t raw);
