// Board and CAN-node queries the capability predicates ask: their installation into the
// configuration's query hooks.
#include "hw/board_queries.h"

#include "config/sb_board_queries.h"

void hw_install_board_queries()
{
    sb_board_queries.qb_av_mode = qb_av_mode;
    sb_board_queries.qb_wand_mode2 = qb_wand_mode2;
    sb_board_queries.can_get_av_mode = can_get_av_mode;
    sb_board_queries.can_get_ring_spot = can_get_ring_spot;
}
