// Align/view mode, the ring/spot change and the diffuser disks on the CAN motor drivers.
#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"

namespace {

// Reads and sets the align/view mode, moves the ring/spot disk and switches the diffuser disks.
// Both moves start motor 2 with a signed current, then poll its status until bit 1 clears or the
// tries run out. Raw positions 1 and 2 become modes 0 and 1 for ring/spot but 1 and 0 for
// align/view, and 255 stands for an unknown position.
constexpr int32_t kAvTries = 21, kRsWaits = 501;

bool has_primary_av(int32_t type)
{
    return type == SYSTEM_HVT_CAN || type == SYSTEM_ARDEN_PH || type == SYSTEM_TFXSI_CAN ||
           type == SYSTEM_WSHVT_CAN || type == SYSTEM_TRU_CAN;
}

bool waits_for_rs(int32_t type)
{
    return type == SYSTEM_HVT_CAN || type == SYSTEM_TFXSI_CAN || type == SYSTEM_WSHVT_CAN;
}

// Reads the ring/spot mode as can_get_ring_spot does, its read status kept.
int32_t read_ring_spot(sysInfo *si, uint8_t *mode)
{
    *mode = 255;
    // Without the node the mode stays 255 with NO_ERROR, which can_set_ring_spot can't mistake for
    // a disk already in place.
    if (si->canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK] != 1)
        return NO_ERROR;
    uint8_t position = 0;
    int32_t status = can_read_rs_position(si, &position);
    if (status == NO_ERROR)
        *mode = position == 1 ? 0 : position == 2 ? 1 : 255;
    return status;
}

// Sets or clears bit 0 (disk on) of a motor driver's motor-1 control.
template <typename Read, typename Write>
bool switch_disk(uint8_t on, Read &&read, Write &&write)
{
    uint8_t control = 0;
    // A failed read skips the write, since the other seven control bits would be unknown. They are
    // kept otherwise: 0x06 switched on becomes 0x07.
    if (read(&control) != NO_ERROR)
        return false;
    control = on ? uint8_t(control | 1) : uint8_t(control & ~1);
    return write(control) == NO_ERROR;
}

}  // namespace

int32_t can_get_av_mode(sysInfo *si, uint8_t *mode)
{
    *mode = 255;
    if (si == nullptr || si->instrBdType != IB_CAN)
        return NO_ERROR;
    // These systems take the mode from the record without a bus transfer: primaryactive 0 gives
    // mode 1, another value mode 0.
    if (has_primary_av(si->systemType)) {
        *mode = si->primaryactive == 0 ? 1 : 0;
        return NO_ERROR;
    }
    if (si->systemType == SYSTEM_RDX_CAN && si->canNodeFound[CAN_FOUND_AUX_MOTOR] == 1) {
        uint8_t position = 0;
        int32_t status = can_read_dmd_motor2_position(si, CAN_NODE_AUX_MOTOR, &position);
        // The general motor-driver error is replaced by the auxiliary motor's own, so the caller
        // can tell which node failed; other codes pass unchanged.
        if (status == ERR_CAN_SDO_DMD_ERROR)
            status = ERR_CAN_SDO_AUX_MOTOR_ERROR;
        if (status != NO_ERROR)
            return status;
        *mode = position == 1 ? 1 : position == 2 ? 0 : 255;
    }
    return NO_ERROR;
}

int32_t can_set_av_mode(sysInfo *si, uint8_t mode)
{
    if (si == nullptr || si->instrBdType != IB_CAN || si->systemType != SYSTEM_RDX_CAN)
        return NO_ERROR;
    int32_t status = can_write_dmd_motor2_current(si, CAN_NODE_AUX_MOTOR, mode == 1 ? 500 : -500);
    if (status != NO_ERROR)
        return status == ERR_CAN_SDO_DMD_ERROR ? ERR_CAN_AUX_MOTOR_ERROR : status;
    // Sleeping before each read gives the motor 250 ms to start before its moving bit is judged.
    // 21 tries make at least 5.25 s before the time-out.
    for (int32_t i = 0; i < kAvTries; ++i) {
        u_sleep_ms(250);
        u_yield_hook();
        uint8_t motor = 0;
        status = can_read_dmd_motor2_status(si, CAN_NODE_AUX_MOTOR, &motor);
        if (status != NO_ERROR)
            return status == ERR_CAN_SDO_DMD_ERROR ? ERR_CAN_SDO_AUX_MOTOR_ERROR : status;
        if (!(motor & 2))
            return NO_ERROR;
    }
    return ERR_AV_TIMEOUT;
}

// A failed position read leaves *mode as the caller had it, unlike read_ring_spot, which presets
// 255.
int32_t can_get_ring_spot(sysInfo *si, uint8_t *mode)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (si->canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK] != 1) {
        *mode = 255;
        return NO_ERROR;
    }
    uint8_t position = 0;
    int32_t status = can_read_rs_position(si, &position);
    if (status == NO_ERROR)
        *mode = position == 1 ? 0 : position == 2 ? 1 : 255;
    return status;
}

int32_t can_set_ring_spot(sysInfo *si, uint8_t mode, uint8_t wait)
{
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (mode > 1)
        return ERR_INVALID_PARAM;
    if (si->instrBdType != IB_CAN || !sb_inst_ring_spot_settable(si))
        return NO_ERROR;
    uint8_t current = 255;
    // A failed read here is no error: the move is simply made without knowing the present
    // position.
    if (read_ring_spot(si, &current) == NO_ERROR && current == mode)
        return NO_ERROR;
    uint8_t keys = 0;
    // Becomes true only after the masked keypress mode was written, so the end puts back only what
    // was changed here.
    bool restore = false;
    int32_t result = can_read_rs_keypress_mode(si, &keys);
    if (result == NO_ERROR && (keys & 2)) {
        // The key stays disabled while the disk moves.
        uint8_t without = keys;
        can_set_keypress_mode_bit1(&without, 0);
        result = can_write_rs_keypress_mode(si, without);
        restore = result == NO_ERROR;
    }
    uint16_t limit = 0;
    if (result == NO_ERROR)
        result = can_read_rs_maxCurrent(si, &limit);
    // The sign picks the direction: a limit of 300 drives mode 0 with 300 and mode 1 with -300.
    if (result == NO_ERROR)
        result = can_write_rs_current(si, mode == 0 ? int16_t(limit) : int16_t(-int32_t(limit)));
    if (result == NO_ERROR && wait) {
        // The disk takes seconds; the wait (up to two minutes for a disk that never arrives) ends on
        // the user's stop, the keys put back all the same.
        for (int32_t waits = 1;; ++waits) {
            if (u_wait_ms(250) != 0) {
                result = ERR_WEXHAVEN_ABORTED;
                break;
            }
            u_yield_hook();
            // Systems outside waits_for_rs get a single 250 ms wait and no status poll.
            if (!waits_for_rs(si->systemType))
                break;
            uint8_t status = 0;
            result = can_read_rs_status(si, &status);
            // Tested before the read's own result, so the 501st poll, after about 125 s, ends in
            // the time-out whatever it returned.
            if (waits == kRsWaits) {
                result = ERR_RS_TIMEOUT;
                break;
            }
            if (result != NO_ERROR || !(status & 2))
                break;
        }
    }
    if (restore) {
        // Reached after success, failure, time-out and stop alike; an earlier error is kept over
        // one from this write.
        const int32_t restored = can_write_rs_keypress_mode(si, keys);
        if (result == NO_ERROR)
            result = restored;
    }
    return result;
}

void can_set_diff_disks(sysInfo *si, uint8_t on)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return;
    // The helper's result is ignored, so a failure on the zoom node doesn't keep the ring/spot
    // node from being switched.
    if (si->canNodeFound[CAN_FOUND_ZOOM_DIFF_DISK] == 1)
        switch_disk(on, [&](uint8_t *c) { return can_read_zoom_dd_control(si, c); },
                    [&](uint8_t c) { return can_write_zoom_dd_control(si, c); });
    if (si->ringSpot && si->canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK] == 1)
        switch_disk(on, [&](uint8_t *c) { return can_read_rs_dd_control(si, c); },
                    [&](uint8_t c) { return can_write_rs_dd_control(si, c); });
}

float can_get_diff_disk_rate(sysInfo *si)
{
    if (si == nullptr)
        return 64.0f;
    // -1 means no fixed rate is set; another value overrides the camera-based one.
    if (si->diffDiskRate != -1.0f)
        return si->diffDiskRate;
    if (si->grabCameraSel <= si->maxCameraSel && si->grabCameraSel < SI_CAMERA_MODES) {
        // With a fraction of 0.5, a camera rate of 20 gives 40 and one of 60 gives 30; above 75
        // the default of 64 applies.
        const double r = si->cameraRates[si->grabCameraSel];
        if (r <= 30)
            return float(r / si->diffDiskFraction);
        if (r <= 75)
            return float(r * si->diffDiskFraction);
    }
    return 64.0f;
}
