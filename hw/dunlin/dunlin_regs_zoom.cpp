// Dunlin register layer: moving the zoom motor to one of its two positions.
#include "hw/dunlin/dunlin_regs.h"

#include "core/util_time.h"
#include "hw/dunlin/dunlin_regs_state.h"

// Drives the motor towards one end, then polls the status register until that end's arrival bit,
// an overcurrent, a failed read, the user's stop or the poll limit ends the wait. The outcome
// stays in dunlinLayer.zoomState, which decides whether the next call moves the motor at all.
int32_t dunlinZoomCtrl(int32_t position)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    int32_t target = position != 0 ? DUNLIN_ZOOM_AT_1 : DUNLIN_ZOOM_AT_0;
    // Only a zoom known to be there is not moved; after start-up the position is unknown.
    if (dunlinLayer.zoomState == target)
        return DUNLIN_ST_OK;

    // The old position is dropped before the write, so after a failed drive the next call drives
    // again.
    dunlinLayer.zoomState = DUNLIN_ZOOM_UNKNOWN;
    uint8_t drive = target == DUNLIN_ZOOM_AT_1 ? DUNLIN_MC_DRIVE_TO_1 : DUNLIN_MC_DRIVE_TO_0;
    uint8_t arrival = target == DUNLIN_ZOOM_AT_1 ? DUNLIN_MS_AT_1 : DUNLIN_MS_AT_0;
    if (dunlinMotorCtrl(DUNLIN_MC_DRIVE_MASK, drive) != DUNLIN_ST_OK)
        return DUNLIN_ST_REG_FAIL;

    dunlinLayer.zoomState = DUNLIN_ZOOM_MOVING;
    for (int poll = 0; poll < DUNLIN_ZOOM_POLLS; ++poll) {
        uint8_t status = 0;
        if (dunlinRegRead(DUNLIN_REG_MOTOR, &status) != DUNLIN_ST_OK) {
            dunlinLayer.zoomState = DUNLIN_ZOOM_UNKNOWN;
            return DUNLIN_ST_REG_FAIL;
        }
        // Tested before arrival: a status with both bits set counts as an overcurrent.
        if (status & DUNLIN_MS_OVERCURRENT) {
            dunlinLayer.zoomState = DUNLIN_ZOOM_OVERCURRENT;
            return DUNLIN_ST_ZOOM_OVERCURRENT;
        }
        if (status & arrival) {
            dunlinLayer.zoomState = target;
            return DUNLIN_ST_OK;
        }
        if (u_wait_ms(DUNLIN_ZOOM_POLL_MS) != 0) {
            dunlinZoomStop();
            return DUNLIN_ST_STOPPED;
        }
    }
    dunlinZoomStop();
    // Set after the stop, so the timeout is the state that remains.
    dunlinLayer.zoomState = DUNLIN_ZOOM_TIMED_OUT;
    return DUNLIN_ST_ZOOM_TIMEOUT;
}
