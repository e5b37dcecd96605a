// The dual brush-motor node's PDOs: registration and decoding into turret and zoom events.
#include <cstring>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_sdo.h"
#include "hw/can/can_zoom_memory.h"

// Registers the brush-motor node's turret and zoom PDOs according to the configuration, and turns
// received PDOs into event codes. The decoder compares each PDO with the state kept here and
// appends an event for a new turret byte, a new zoom position or a step in the zoom's motion. That
// state outlives the single call, so the result depends on the PDOs that came before.
can_zoom_memory_t can_zoom_memory;

namespace {

constexpr uint32_t kTurretPdo = 0x1BF, kZoomPdo = 0x2BF;
constexpr uint8_t kZoomMoving = 0x08, kZoomInMotion = 0x20;

uint32_t product_of(const sysInfo *si)
{
    return si->canInfo != nullptr ? uint32_t(si->canInfo->productId) : 0;
}

int32_t register_pdo(uint32_t cob_id)
{
    can_pdo_rec_t pdo{};
    pdo.cobId = cob_id;
    return CAN_RegisterPDO(&pdo);
}

}  // namespace

int32_t can_zoom_map(uint8_t raw)
{
    // Raw codes 1 to 6 run backwards (1 gives 6, 6 gives 1), while 0 and 7 map to themselves.
    // Codes from 8 up give -1, which the decoder ignores.
    static const int32_t kMap[8] = {0, 6, 5, 4, 3, 2, 1, 7};
    return raw < 8 ? kMap[raw] : -1;
}

void can_zoom_memory_reset()
{
    // 255 lies outside the map's 0 to 7, so the first valid position after a reset is reported as
    // a change.
    can_zoom_memory.last_position = 255;
    can_zoom_memory.motion_state = 0;
}

uint8_t can_zoom_last_position()
{
    return can_zoom_memory.last_position;
}

int32_t can_register_turret_zoom_pdos(sysInfo *si)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    int32_t code = CAN_OK;
    if (si->turretConfig == 2)
        code = register_pdo(kTurretPdo);
    const uint32_t product = product_of(si);
    // A failed turret registration skips the zoom's, so its error is the one returned. With
    // neither configured, the result is NO_ERROR.
    if (code == CAN_OK && ((si->zoomType == 2 && product == CAN_BRMOTOR_PRODUCT_5) ||
                           (si->zoomType == 1 && (product == CAN_BRMOTOR_PRODUCT_5 || product == CAN_BRMOTOR_PRODUCT_7))))
        code = register_pdo(kZoomPdo);
    return code == CAN_OK ? NO_ERROR : can_err_to_wx_err(code);
}

void can_decode_turret_zoom_pdo(sysInfo *si, const can_pdo_rec_t *pdo, int32_t *events, int32_t *count)
{
    if ((pdo->cobId & 0x7F) != CAN_NODE_BRMOTOR)
        return;
    // The low 7 bits are the node and the next 4 the function: 0x1BF splits into node 0x3F and
    // function 3, 0x2BF into the same node and function 5.
    const uint32_t function = (pdo->cobId >> 7) & 0xF;
    const uint8_t byte0 = pdo->data[0];
    if (function == 3 && si->turretConfig == 2) {
        if (byte0 != can_zoom_memory.last_turret) {
            can_zoom_memory.last_turret = byte0;
            events[(*count)++] = CAN_EVENT_TURRET_MOVED;
        }
        return;
    }
    if (function != 5)
        return;
    can_zoom_memory_t &m = can_zoom_memory;
    // Stopping takes two steps: bytes 0x28, 0x20, 0x00 lead to state 1, state 2, then the stopped
    // event and state 0. Testing state 2 first keeps one PDO from taking both steps.
    if (m.motion_state == 2 && !(byte0 & kZoomInMotion)) {
        events[(*count)++] = CAN_EVENT_ZOOM_STOPPED;
        m.motion_state = 0;
    } else if (m.motion_state == 1 && !(byte0 & kZoomMoving)) {
        m.motion_state = 2;
    }
    if (byte0 & kZoomMoving) {
        events[(*count)++] = CAN_EVENT_ZOOM_MOVING;
        m.motion_state = 1;
    }
    const int32_t position = can_zoom_map(pdo->data[1]);
    if (position >= 0 && position != m.last_position) {
        m.last_position = uint8_t(position);
        events[(*count)++] = CAN_EVENT_ZOOM_POSITION;
    }
}
