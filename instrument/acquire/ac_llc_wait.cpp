// Waiting for the light level to settle after a change, by board family.
#include <cstdlib>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_events.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/acquire/ac_llc.h"
#include "platform/event.h"

namespace {

constexpr char NDW_STOPPED_EVENT[] = "CAN_NDWHEEL_STOPPED";
constexpr int64_t NDW_SLICE_MS = 10;
constexpr int NDW_SLICES = 300;
constexpr int64_t NDW_NO_EVENT_MS = 1300;
constexpr int64_t CAN_LED_MS = 250;
constexpr int64_t VOVE_MS = 700;
constexpr int64_t OBU_FIREWIRE_MS = 200;
constexpr int64_t DUNLIN_MS = 50;
constexpr int64_t TFX_MS = 1000;
constexpr int64_t POLL_MS = 250;
constexpr int POLLS = 80;
constexpr int STABLE_DIFFERENCE = 3;

// Until the ND wheel's stopped event is signalled, running the CAN events between slices.
int32_t wait_nd_wheel(sysInfo *si)
{
    PlEvent *stopped = pl_event_find_named(NDW_STOPPED_EVENT);
    if (stopped == nullptr)
        return u_wait_ms(NDW_NO_EVENT_MS);
    for (int i = 0; i < NDW_SLICES; ++i) {
        if (pl_event_wait(stopped, NDW_SLICE_MS) == PL_WAIT_SIGNALLED)
            return NO_ERROR;
        can_process_events(si);
    }
    // A stop that never came while the program had no memory to keep what the bridge passed on is
    // the lack of memory, not a failing wheel.
    return can_records_lost_since_mark() ? ERR_NO_MEM : ERR_HW_FAIL;
}

// Boards that report the level back: the board's stable flag in manual mode, else readings that
// differ by less than STABLE_DIFFERENCE.
int32_t poll_until_stable(sysInfo *si, int32_t mode)
{
    uint16_t previous = 0;
    bool have_previous = false;
    if (mode == LLC_AUTO) {
        if (int32_t status = u_wait_ms(POLL_MS))
            return status;
        if (int32_t status = ac_llc_read(si, &previous))
            return status;
        have_previous = true;
    }
    for (int poll = 0; poll < POLLS; ++poll) {
        if (int32_t status = u_wait_ms(POLL_MS))
            return status;
        if (mode == LLC_MANUAL) {
            uint8_t stable = 0;
            if (int32_t status = qb_llc_stable(si, &stable)) {
                u_print_hook("ac_llc_wait: qb_llc_stable failed\n");
                return status;
            }
            if (stable)
                return NO_ERROR;
            continue;
        }
        uint16_t level = 0;
        if (int32_t status = ac_llc_read(si, &level))
            return status;
        if (have_previous && std::abs(static_cast<int32_t>(level) - static_cast<int32_t>(previous)) < STABLE_DIFFERENCE)
            return NO_ERROR;
        previous = level;
        have_previous = true;
    }
    u_print_hook("ac_llc_wait: LLC unstable\n");
    return ERR_HW_FAIL;
}

}  // namespace

int32_t ac_llc_wait(sysInfo *si)
{
    // The CAN gain control waits here on its own thread while the main thread records the mode that
    // started it: the CAN boards never read the mode.
    if (si->instrBdType == IB_CAN) {
        if (sb_inst_llc_by_ndw(si))
            return wait_nd_wheel(si);
        return u_wait_ms(CAN_LED_MS);
    }
    int32_t mode = ac_llc_selected(si)->llcMode;
    switch (si->instrBdType) {
    case IB_VOVE:
        if (mode == LLC_AUTO)
            return ERR_INVALID_PARAM;
        return u_wait_ms(VOVE_MS);
    case IB_DUNLIN:
    case IB_NOTNEEDED:
        if (mode == LLC_AUTO)
            return ERR_INVALID_PARAM;
        if (si->systemType == SYSTEM_OBU) {
            if (si->cameraType == CAMERA_DGFLY640 || si->cameraType == CAMERA_DGFLY1024)
                return u_wait_ms(OBU_FIREWIRE_MS);
            return NO_ERROR;
        }
        return u_wait_ms(DUNLIN_MS);
    case IB_TFX:
        if (mode == LLC_AUTO)
            return ERR_INVALID_PARAM;
        return u_wait_ms(TFX_MS);
    default:
        return poll_until_stable(si, mode);
    }
}
