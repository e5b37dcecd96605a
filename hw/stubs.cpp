// Stand-ins for hardware access that has not landed yet. Each is weak, so the real one replaces it
// at link time; delete one when it lands.
#include "core/err.h"
#include "core/not_implemented.h"
#include "hw/board_queries.h"
#include "hw/can_events.h"

// Board and CAN-node queries of the capability predicates: no board answers yet.
__attribute__((weak)) int32_t qb_av_mode(sysInfo *, uint8_t *) { return u_not_implemented("qb_av_mode"); }

__attribute__((weak)) int32_t qb_wand_mode2(sysInfo *, uint8_t *) { return u_not_implemented("qb_wand_mode2"); }

__attribute__((weak)) int32_t can_get_av_mode(sysInfo *, uint8_t *mode)
{
    *mode = 255;
    return u_not_implemented("can_get_av_mode");
}

__attribute__((weak)) int32_t can_get_ring_spot(sysInfo *, uint8_t *mode)
{
    *mode = 255;
    return u_not_implemented("can_get_ring_spot");
}

// The CAN event queues that the device poller's CAN probe runs: nothing is ever pending.
__attribute__((weak)) bool can_process_events(sysInfo *) { return false; }
