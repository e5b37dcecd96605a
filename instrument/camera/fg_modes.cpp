// Facade operations of its own: trigger set-up, the grab-mode switch around static gain control,
// display geometry, camera-rate set-up and the mixed-resolution test of a frame rate.
#include <cmath>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/camera/fg.h"
#include "instrument/camera/pl_layer.h"

namespace {

// Cameras whose live video switches into the grabbing mode around static gain control.
bool switches_modes(int32_t camera)
{
    // The listed cameras keep live video running and change its mode and sub-sampling. The others
    // have live video stopped on entry and started again on leaving.
    switch (camera) {
    case CAMERA_XC77CE:
    case CAMERA_TM6705:
    case CAMERA_XC7500:
    case CAMERA_XC7500S:
    case CAMERA_SMD4M15:
    case CAMERA_TM6710:
    case CAMERA_E2V7899:
        return true;
    default:
        return false;
    }
}

// Needs live video to be running; otherwise it fails and leaves the saved values unwritten. The
// caller keeps those values and passes them to leave_grab_mode, and either pointer may be null.
int32_t enter_grab_mode(sysInfo *si, uint32_t *saved_mode, uint32_t *saved_under)
{
    if (!si->grabLive) {
        pl_display_mode(2);
        return ERR_INVALID_PARAM;
    }
    if (saved_mode != nullptr)
        *saved_mode = si->viewCameraSel;
    if (saved_under != nullptr)
        *saved_under = si->viewUnder;
    int32_t status = 0;
    if (switches_modes(si->cameraType)) {
        // Live video is restarted only if something differs. View selection 1 with factor 1
        // against grab selection 0 with factor 2 changes both and restarts.
        if (si->viewCameraSel != si->grabCameraSel || si->viewUnder != si->grabUnder) {
            si->viewCameraSel = si->grabCameraSel;
            si->viewUnder = si->grabUnder;
            // Cleared before the restart so that the set-up made for the previous selection does
            // not count as current.
            si->cameraInit = 0;
            status = pl_set_live(si, 1);
        }
    } else if (!fg_mode_unchanged(si)) {
        // If stopping fails, the display mode is still set but the 200 ms wait is skipped.
        status = pl_set_live(si, 0);
        if (status != 0) {
            pl_display_mode(2);
            return status;
        }
    }
    u_sleep_ms(200);
    pl_display_mode(2);
    return status;
}

int32_t leave_grab_mode(sysInfo *si, const uint32_t *saved_mode, const uint32_t *saved_under)
{
    int32_t status = 0;
    if (switches_modes(si->cameraType)) {
        // A null pointer falls back to the current value, which then compares equal and causes no
        // change.
        uint8_t mode = saved_mode != nullptr ? static_cast<uint8_t>(*saved_mode) : si->viewCameraSel;
        uint8_t under = saved_under != nullptr ? static_cast<uint8_t>(*saved_under) : si->viewUnder;
        if (si->viewCameraSel != mode || si->viewUnder != under) {
            si->viewCameraSel = mode;
            si->viewUnder = under;
            si->cameraInit = 0;
            status = pl_set_live(si, 1);
        }
    } else if (!si->grabLive) {
        // Entry stops live video only when the mode had changed, so there may be nothing to
        // restart here.
        status = pl_set_live(si, 1);
    }
    u_sleep_ms(200);
    pl_display_mode(4);
    return status;
}

}  // namespace

void fg_set_trigger(sysInfo *si, int32_t mode)
{
    // The two outputs are set as a pair: mode 1 sends 0 to the CAN board and 2.0 to the grabber,
    // any other mode 1 and 1.0.
    if (mode == 1) {
        if (si->instrBdType == IB_CAN)
            can_write_fg_trigger(si, 0);
        pl_set_trig(si, 2.0);
        return;
    }
    // The bridge's trigger output only exists on CAN boards; other boards refuse it unseen.
    if (!sb_inst_has_pi_scanner(si) && si->instrBdType == IB_CAN)
        can_write_fg_trigger(si, 1);
    pl_set_trig(si, 1.0);
}

int32_t fg_set_grab_mode(sysInfo *si, uint8_t enter, uint32_t *saved_mode, uint32_t *saved_under)
{
    return enter ? enter_grab_mode(si, saved_mode, saved_under) : leave_grab_mode(si, saved_mode, saved_under);
}

int32_t fg_camera_rate_setup(sysInfo *si)
{
    // Boards that are not serial need no rate set-up and report success.
    if (qb_board_is_serial(si))
        return pl_qb_setup(si, si->grabLive, 1);
    return 0;
}

void fg_display_geometry(const sysInfo *si, Window *window, uint32_t *zoom)
{
    int32_t selector = si->grabLive ? PL_VIEW : PL_GRAB;
    wn_point_t size = pl_sel_size(si, selector);
    int32_t factor = pl_sel_under(si, selector);
    // Keeps the divisions below from dividing by zero when the factor is not set.
    if (factor < 1)
        factor = 1;
    *window = Window{0, 0, static_cast<int16_t>(size.x / factor), static_cast<int16_t>(size.y / factor)};
    uint32_t z = 1;
    // Zoom 2 applies when only the grab is halved, or when the view is more than 4/3 as high as
    // the grab. Multiplying across keeps the test in integers: 1024 against 768 gives 3072 > 3072,
    // so zoom 1, while 1025 gives 3075 and zoom 2.
    if (si->grabLive && ((si->grabUnder == 2 && si->viewUnder == 1) ||
                         3 * int32_t(si->viewSize.y) > 4 * int32_t(si->grabSize.y)))
        z = 2;
    *zoom = z;
}

bool fg_rate_has_mixed_resolution(const sysInfo *si, double rate)
{
    // 0 means no match so far; entries with resolution 0 are skipped below, so they cannot be
    // mistaken for it.
    int32_t seen = 0;
    for (int i = 0; i < SI_CAMERA_MODES && si->cameraRates[i] != 0.0; ++i) {
        // Rates up to 1.0 apart count as the same. For rate 30, entries of 30 and 29.97 with
        // resolutions 1 and 2 both match, and the second one returns true.
        if (std::fabs(si->cameraRates[i] - rate) > 1.0 || si->modeResolution[i] == 0)
            continue;
        if (seen == 0)
            seen = si->modeResolution[i];
        else if (seen != si->modeResolution[i])
            return true;
    }
    return false;
}
