// Stand-ins for the board and CAN-node queries of the capability predicates: no board answers yet.
#include "hw/board_queries.h"

#include "core/err.h"

int32_t qb_av_mode(sysInfo *, uint8_t *) { return ERR_SERIAL_NOT_OPEN; }

int32_t qb_wand_mode2(sysInfo *, uint8_t *) { return ERR_SERIAL_NOT_OPEN; }

int32_t can_get_av_mode(sysInfo *si, uint8_t *mode)
{
    *mode = 255;
    if (si->instrBdType != IB_CAN)
        return NO_ERROR;
    return ERR_CAN_NODE_NOT_AVAIL;
}

int32_t can_get_ring_spot(sysInfo *, uint8_t *mode)
{
    *mode = 255;
    return ERR_CAN_NODE_NOT_AVAIL;
}
