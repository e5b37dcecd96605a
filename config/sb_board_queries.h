// Board and CAN-node queries that the capability predicates ask: the hardware layer above fills
// them at start-up, so the configuration never includes it.
#pragma once

#include <cstdint>

struct sysInfo;

using sb_mode_query_fn = int32_t (*)(sysInfo *si, uint8_t *mode);

struct sb_board_queries_t {
    sb_mode_query_fn qb_av_mode;         // align/view mode byte from the instrument board
    sb_mode_query_fn qb_wand_mode2;      // ring/spot mode byte from the instrument board
    sb_mode_query_fn can_get_av_mode;    // align/view mode from the CAN nodes
    sb_mode_query_fn can_get_ring_spot;  // ring/spot position from the ring/spot node
};

// Null entries (no hardware layer installed) answer ERR_NOT_IMPLEMENTED and leave the mode alone.
extern sb_board_queries_t sb_board_queries;
