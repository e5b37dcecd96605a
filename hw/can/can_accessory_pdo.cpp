// The accessory nodes' PDOs: registration, and the filters that turn wand keys, ring/spot positions
// and the ND wheel's status into events and memory.
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_sdo.h"
#include "platform/event.h"

// Registers the accessory nodes' PDOs with the bridge library and decodes received ones by the
// node and function parts of their COB-ID. A PDO that isn't a filter's own leaves its count at 0.
// The wand and ring/spot filters turn data bytes into event codes, while the ND wheel handler
// returns none: it updates the shared memory and sets a named event when the wheel stops.
can_ndw_memory_t can_ndw_memory{};

namespace {

uint32_t node_of(const can_pdo_rec_t *pdo)
{
    // The low 7 bits are the node: COB-ID 0x2C0 gives node 64 here and function 0x280 below.
    return pdo->cobId & 0x7F;
}

uint32_t function_of(const can_pdo_rec_t *pdo)
{
    return pdo->cobId & 0x780;
}

int32_t register_pdo(uint32_t cob_id)
{
    can_pdo_rec_t pdo{};
    pdo.cobId = cob_id;
    return can_err_to_wx_err(CAN_RegisterPDO(&pdo));
}

}  // namespace

int32_t can_wand_register_pdos()
{
    int32_t status = register_pdo(0x180 + CAN_NODE_WAND);
    // The second wand is registered only once the first has succeeded.
    return status != NO_ERROR ? status : register_pdo(0x180 + CAN_NODE_WAND2);
}

int32_t can_ndw_register_pdo()
{
    return register_pdo(0x280 + CAN_NODE_FOCUS_NDW);
}

int32_t can_rs_register_pdo()
{
    return register_pdo(0x280 + CAN_NODE_RS_DD);
}

void can_wand_pdo_filter(sysInfo *, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count)
{
    *count = 0;
    const uint32_t node = node_of(pdo);
    if ((node != CAN_NODE_WAND && node != CAN_NODE_WAND2) || function_of(pdo) != 0x180)
        return;
    switch (pdo->data[0]) {
    case 1: events[(*count)++] = CAN_EVENT_WAND_KEY1; break;
    case 2: events[(*count)++] = CAN_EVENT_WAND_KEY2; break;
    case 3: events[(*count)++] = CAN_EVENT_WAND_KEY3; break;
    default: break;
    }
}

void can_rs_pdo_filter(sysInfo *, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count)
{
    *count = 0;
    if (node_of(pdo) != CAN_NODE_RS_DD || function_of(pdo) != 0x280 || (pdo->data[0] & 2))
        return;
    if (pdo->data[2] == 1)
        events[(*count)++] = CAN_EVENT_RS_POSITION1;
    else if (pdo->data[2] == 2)
        events[(*count)++] = CAN_EVENT_RS_POSITION2;
}

void can_ndw_pdo_handler(sysInfo *, const can_pdo_rec_t *pdo, int32_t *, int32_t *count)
{
    *count = 0;
    if (node_of(pdo) != CAN_NODE_FOCUS_NDW || function_of(pdo) != 0x280)
        return;
    can_ndw_memory_t &m = can_ndw_memory;
    m.home_state = pdo->data[0] & 0x18;
    m.moving = pdo->data[0] & 2;
    // Only the step from moving to stopped signals, so repeated stopped statuses stay silent.
    // was_moving must be updated after this test, or the step would be lost.
    if (!m.moving && m.was_moving) {
        bool created = false;
        if (PlEvent *ev = pl_event_open_named(CAN_NDWHEEL_STOPPED, true, true, &created))
            pl_event_set(ev);
    }
    m.was_moving = m.moving ? 1 : 0;
}
