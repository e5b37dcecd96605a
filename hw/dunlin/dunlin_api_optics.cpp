// Dunlin API: the zoom, the shutter and the optics status (coherence mode and surface filter).
#include "hw/dunlin/dunlin_api.h"

#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_api_checks.h"
#include "hw/dunlin/dunlin_regs.h"

namespace {

// Moves and reads the zoom and shutter and reports the coherence mode and surface filter. Each
// operation first calls skip, which ends it with an error on another board, or with success and no
// hardware access on a system without these optics. Otherwise one or two register-layer calls do
// the work and their status is translated.
constexpr uint32_t kBetweenPositions = 0xFFFFFFFFu;

// The board check and the optics skip: true when the operation ends at once with *status (the
// board check's refusal, or 0 on a system without the board's optics).
bool skip(const sysInfo *si, int32_t *status)
{
    *status = dunlin_board_check(si);
    // A refusal by the board check wins; the optics test is reached only with *status already at
    // NO_ERROR.
    if (*status != NO_ERROR)
        return true;
    return dunlin_optics_absent(si);
}

}  // namespace

int32_t dunlin_change_zoom(sysInfo *si, int32_t position)
{
    int32_t status;
    if (skip(si, &status))
        return status;
    // Any non-zero position counts as 1, so 5 moves the zoom to position 1.
    int32_t layer = dunlinZoomCtrl(position != 0 ? 1 : 0);
    if (layer == DUNLIN_ST_OK)
        return NO_ERROR;
    // Each kind of failure gets its own line, while a user's stop prints nothing. The code
    // returned comes from dunlin_hw_fail in every case.
    if (layer == DUNLIN_ST_ZOOM_TIMEOUT)
        u_print_hook("dunlin_change_zoom: time out error\n");
    else if (layer == DUNLIN_ST_ZOOM_OVERCURRENT)
        u_print_hook("dunlin_change_zoom: over current error\n");
    else if (layer != DUNLIN_ST_STOPPED)
        u_print_hook("dunlin_change_zoom: dunlinZoomCtrl failed: %s\n", dunlin_layer_text(layer));
    return dunlin_hw_fail("dunlin_change_zoom", layer);
}

// The output is set to the in-between value first, so a skipped, failed or undecided read leaves
// 0xFFFFFFFF.
int32_t dunlin_read_zoom(sysInfo *si, uint32_t *position)
{
    *position = kBetweenPositions;
    int32_t status;
    if (skip(si, &status))
        return status;
    uint8_t at = 0;
    int32_t layer = dunlinReadZoomAt0(&at);
    if (layer == DUNLIN_ST_OK && at) {
        *position = 0;
        return NO_ERROR;
    }
    // The second position sensor is read only when the first read worked and showed the zoom away
    // from position 0; a failure of either read ends in the test below.
    if (layer == DUNLIN_ST_OK)
        layer = dunlinReadZoomAt1(&at);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_zoom", layer);
    if (at)
        *position = 1;
    return NO_ERROR;
}

// An over-current trip is reported through *overCurrent with NO_ERROR; an error code means that
// the check itself did not work.
int32_t dunlin_zoom_check(sysInfo *si, uint32_t *overCurrent)
{
    *overCurrent = 0;
    int32_t status;
    if (skip(si, &status))
        return status;
    uint8_t oc = 0;
    int32_t layer = dunlinReadZoomOC(&oc);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_zoom_check", layer);
    if (oc) {
        u_print_hook("Dunlin zoom motor over current trip\n");
        *overCurrent = 1;
    }
    return NO_ERROR;
}

int32_t dunlin_zoom_fault_reset(sysInfo *si)
{
    int32_t status;
    if (skip(si, &status))
        return status;
    int32_t layer = dunlinZoomClearOC();
    return layer == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_zoom_fault_reset", layer);
}

int32_t dunlin_change_shutter(sysInfo *si, int32_t state)
{
    int32_t status;
    if (skip(si, &status))
        return status;
    int32_t layer = dunlinWriteShutter(state != 0 ? 1 : 0);
    return layer == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_change_shutter", layer);
}

// *state is written only after a successful read. On a system without the optics the call returns
// NO_ERROR and leaves it as the caller set it.
int32_t dunlin_read_shutter(sysInfo *si, uint32_t *state)
{
    int32_t status;
    if (skip(si, &status))
        return status;
    uint8_t open = 0;
    int32_t layer = dunlinReadShutter(&open);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_shutter", layer);
    *state = open;
    return NO_ERROR;
}

int32_t dunlin_read_coherence_mode(sysInfo *si, uint32_t *mode)
{
    int32_t status;
    if (skip(si, &status))
        return status;
    // The layer reports this bit inverted: a clear bit gives 1 here and mode 2, a set bit gives 0
    // and mode 1.
    uint8_t clear = 0;  // 1 when the coherence bit is clear
    int32_t layer = dunlinReadCoherence(&clear);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_coherence_mode", layer);
    *mode = clear ? 2 : 1;
    return NO_ERROR;
}

int32_t dunlin_read_surface_filter(sysInfo *si, uint32_t *filter)
{
    int32_t status;
    if (skip(si, &status))
        return status;
    // Not inverted, unlike the coherence bit: a set bit gives filter 2, a clear one filter 1.
    uint8_t set = 0;
    int32_t layer = dunlinReadSurfaceFilter(&set);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_surface_filter", layer);
    *filter = set ? 2 : 1;
    return NO_ERROR;
}
