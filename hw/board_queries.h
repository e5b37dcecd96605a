// Board and CAN-node queries the capability predicates ask, and their installation into the
// configuration's query hooks.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// Align/view mode byte from the instrument board; mode untouched on failure.
int32_t qb_av_mode(sysInfo *si, uint8_t *mode);
// Ring/spot mode byte from the instrument board (only with the RingSpot flag set).
int32_t qb_wand_mode2(sysInfo *si, uint8_t *mode);
// Align/view mode from the CAN nodes; mode starts at 255.
int32_t can_get_av_mode(sysInfo *si, uint8_t *mode);
// Ring/spot position from the ring/spot node: 0, 1, or 255.
int32_t can_get_ring_spot(sysInfo *si, uint8_t *mode);

// Fills the configuration's board-query hooks with the functions above (start-up).
void hw_install_board_queries();
