// The decoder of the CAN event queues: one PDO into the event codes of the system type's node
// filters. Alone in its file so that a test of the queues can stand in for it.
#include "hw/can/can_accessory.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_events.h"
#include "hw/can/can_pdo_groups.h"
#include "hw/can/enc_zoom_can.h"

namespace {

using can_pdo_filter_t = void (*)(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count);

// A filter starts its own list; its codes go after those found so far, as far as there is room.
void apply(can_pdo_filter_t filter, sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count)
{
    int32_t found[CAN_MAX_PDO_EVENTS];
    int32_t n = 0;
    filter(si, pdo, found, &n);
    for (int32_t i = 0; i < n && *count < CAN_MAX_PDO_EVENTS; ++i)
        events[(*count)++] = found[i];
}

}  // namespace

void can_decode_pdo(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count)
{
    *count = 0;
    if (pdo == nullptr)
        return;
    const can_pdo_groups_t groups = can_pdo_groups(si);
    if (groups.turret_zoom)
        apply(can_decode_turret_zoom_pdo, si, pdo, events, count);
    if (groups.wands)
        apply(can_wand_pdo_filter, si, pdo, events, count);
    if (groups.ndw)
        apply(can_ndw_pdo_handler, si, pdo, events, count);
    if (groups.rs)
        apply(can_rs_pdo_filter, si, pdo, events, count);
    if (groups.enc_zoom)
        apply(hvt_enc_zoom_pdo_filter, si, pdo, events, count);
}
