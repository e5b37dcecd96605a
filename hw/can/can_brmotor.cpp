// The dual brush-motor CAN node (63): turret and zoom objects and the turret move.
#include "hw/can/can_brmotor.h"

#include <cstring>

#include "config/si_enums.h"
#include "config/si_found.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_sdo.h"
#include "hw/can/can_zoom_memory.h"

namespace {

// Reads the turret and zoom of the brush-motor node over SDO and moves the turret, checking the
// board and the configured hardware before a transfer. A waited move writes the target, polls
// until the moving bit clears, then confirms the arrival by two status bits and the position. Zoom
// values are translated by zoom type and product, with -2 for no position. The count stored by
// can_get_brmtr_config bounds both zoom lists.
constexpr uint8_t kTurretMoving = 0x10, kTurretInPosition = 0x40, kTurretInDetent = 0x80;
constexpr int32_t kMoveTries = 25;
constexpr int64_t kMovePollMs = 200;

int32_t read_byte(uint16_t index, uint8_t *value, const char *caller)
{
    return can_sdo_read2(CAN_NODE_BRMOTOR, index, 0, value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, caller);
}

// Both kinds can be read, but can_move_turret accepts only turretConfig 1.
bool has_turret(const sysInfo *si)
{
    return si->turretConfig == 1 || si->turretConfig == 2;
}

uint32_t product_of(const sysInfo *si)
{
    // Without a canInfo record the product is 0, which equals neither product constant.
    return si->canInfo != nullptr ? uint32_t(si->canInfo->productId) : 0;
}

}  // namespace

int32_t can_read_turret(sysInfo *si, int32_t *position)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (!has_turret(si))
        return ERR_MOTORIZED_OR_ENCODED_TURRET_NOT_AVAILABLE;
    // A failed transfer stores 0, outside the turret's 1 to 6; the refusals above leave *position
    // untouched.
    uint8_t value = 0;
    int32_t status = read_byte(0x2002, &value, "can_read_turret");
    *position = status == NO_ERROR ? value : 0;
    return status;
}

int32_t can_read_turret_status(sysInfo *si, uint8_t *status)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (!has_turret(si))
        return ERR_MOTORIZED_OR_ENCODED_TURRET_NOT_AVAILABLE;
    return read_byte(0x2001, status, "can_read_turret_status");
}

int32_t can_read_zoom(sysInfo *si, int32_t *position)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->zoomType == 0)
        return ERR_ZOOM_NOT_AVAILABLE;
    uint8_t raw = 0;
    int32_t status = read_byte(0x2012, &raw, "can_read_zoom");
    if (status != NO_ERROR)
        return status;
    const uint32_t product = product_of(si);
    if (si->zoomType == 1 && product == CAN_BRMOTOR_PRODUCT_7) {
        // Only eight raw values, 0 to 7, are put through the map; a larger one is refused and
        // stores position 0.
        if (raw > 7) {
            *position = 0;
            return ERR_PARAM_OUT_OF_RANGE;
        }
        *position = can_zoom_map(raw);
        // Seeds the memory only while it is empty (255), so a later read never overwrites a
        // remembered position.
        if (can_zoom_memory.last_position == 255)
            can_zoom_memory.last_position = uint8_t(*position);
    } else if ((si->zoomType == 2 || si->zoomType == 1) && product == CAN_BRMOTOR_PRODUCT_5) {
        *position = raw == 15 ? -2 : raw;
    }
    return NO_ERROR;
}

int32_t can_read_all_zoom(sysInfo *si, int32_t *positions)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->zoomType == 0)
        return ERR_ZOOM_NOT_AVAILABLE;
    if (si->zoomType == 1 && product_of(si) == CAN_BRMOTOR_PRODUCT_7)
        return ERR_INVALID_PARAM;
    // Filled before the transfer, so a failed read leaves six times -2 rather than stale values.
    for (int32_t i = 0; i < CAN_ZOOM_POSITIONS; ++i)
        positions[i] = -2;
    uint8_t raw[CAN_ZOOM_POSITIONS] = {};
    int32_t status = can_sdo_read2(CAN_NODE_BRMOTOR, 0x2015, 0, raw, sizeof raw, 1, ERR_CAN_SDO_BRMOTOR_ERROR,
                                   "can_read_all_zoom");
    if (status != NO_ERROR)
        return status;
    // The node's three bits allow seven positions; the object holds six.
    const int32_t n = si->nZoomPositions < CAN_ZOOM_POSITIONS ? si->nZoomPositions : CAN_ZOOM_POSITIONS;
    for (int32_t i = 0; i < n; ++i)
        positions[i] = raw[i] == 15 ? -2 : raw[i];
    return NO_ERROR;
}

void can_zoom_table_positions(const sysInfo *si, int32_t *positions)
{
    const int32_t n = si->nZoomPositions < CAN_ZOOM_POSITIONS ? si->nZoomPositions : CAN_ZOOM_POSITIONS;
    for (int32_t i = 0; i < CAN_ZOOM_POSITIONS; ++i) {
        positions[i] = -2;
        // Searches the map backwards: output i wants the raw value mapping to position i + 1, and
        // the last match wins. From i = n on the loop doesn't run, which leaves -2.
        for (uint8_t raw = 0; i < n && raw < 8; ++raw) {
            if (can_zoom_map(raw) == i + 1)
                positions[i] = raw;
        }
    }
}

int32_t can_get_brmtr_config(sysInfo *si)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t config[2] = {};
    int32_t status = can_sdo_read2(CAN_NODE_BRMOTOR, 0x2020, 1, config, 2, 1, ERR_CAN_SDO_BRMOTOR_ERROR,
                                   "can_get_brmtr_config");
    if (status == NO_ERROR) {
        // Both counts sit in the low three bits, so a byte of 0x0E gives 6. A failed read keeps
        // the old counts.
        si->nZoomPositions = config[0] & 7;
        si_set_found(si, SI_FOUND_TURRET_POSITIONS, config[1] & 7);
    }
    return status;
}

int32_t can_move_turret(sysInfo *si, int32_t position, uint8_t wait)
{
    static const char kName[] = "can_move_turret";
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->turretConfig != 1)
        return ERR_MOTORIZED_TURRET_NOT_AVAILABLE;
    if (position < 1 || position > 6)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t status = 0;
    int32_t err = can_read_turret_status(si, &status);
    if (err != NO_ERROR)
        return err;
    // A turret already under way is refused, not redirected.
    if (status & kTurretMoving)
        return ERR_TURRET_IS_MOVING;
    int32_t current = 0;
    err = can_read_turret(si, &current);
    if (err != NO_ERROR)
        return err;
    // Already there: no command is sent, and si->turretPos is left as it was.
    if (current == position)
        return NO_ERROR;
    const uint8_t target = uint8_t(position);
    err = can_sdo_write2(CAN_NODE_BRMOTOR, 0x2000, 0, &target, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, kName);
    if (err != NO_ERROR)
        return err;
    // Without the wait, turretPos takes the requested position before the turret has reached it;
    // with the wait, only after the arrival is confirmed.
    if (!wait) {
        si->turretPos = target;
        return NO_ERROR;
    }
    err = can_read_turret_status(si, &status);
    if (err != NO_ERROR)
        return err;
    // The moving bit is tested before the try count, so the status read after the 25th sleep can
    // still end the loop well. The sleeps add up to at least 5 s before the time-out.
    for (int32_t tries = 0; status & kTurretMoving; ) {
        if (tries == kMoveTries) {
            u_print_hook("%s: failed %d tries\n", kName, kMoveTries);
            return ERR_TURRET_TIMEOUT;
        }
        u_sleep_ms(kMovePollMs);
        u_yield_hook();
        ++tries;
        err = can_read_turret_status(si, &status);
        if (err != NO_ERROR)
            return err;
    }
    // Read afresh after the moving bit has cleared, so the arrival bits below come from a later
    // status than the one that ended the loop.
    err = can_read_turret_status(si, &status);
    if (err != NO_ERROR)
        return err;
    // Both bits are needed: 0xC0 goes on to the position check, while 0x40 fails as not in detent.
    if ((status & kTurretInPosition) && (status & kTurretInDetent)) {
        err = can_read_turret(si, &current);
        if (err != NO_ERROR)
            return err;
        // The bits only say that the turret rests in a position, so the number is compared as well
        // before turretPos is updated.
        if (current == position) {
            si->turretPos = target;
            return NO_ERROR;
        }
        u_print_hook("%s: target pos = %d, actual pos = %d\n", kName, position, current);
        return ERR_MOVE_TURRET;
    }
    u_print_hook("%s: status = 0x%x%s%s\n", kName, status, (status & kTurretInPosition) ? "" : ", not in position",
                 (status & kTurretInDetent) ? "" : ", not in detent");
    return ERR_MOVE_TURRET;
}
