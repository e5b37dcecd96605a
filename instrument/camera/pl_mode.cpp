// Switching between the view and grab modes, between the primary and secondary camera, and changing
// the grab sampling.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/pl_layer.h"

namespace {

int32_t reopen_primary(sysInfo *si, int32_t selector)
{
    const acq_api_t *api = acq_api();
    // A missing library is not reported here; pl_device_setup does that just below.
    if (si->grabLive && api != nullptr)
        api->AcquireStop();
    // Set before the set-up call, which reads it to choose the alignment illumination on some
    // systems.
    si->primaryactive = 1;
    // The device is opened straight away here, so the sampling that follows is applied to an open
    // device.
    int32_t status = pl_device_setup(si, si->primaryInputId, pl_sel_mode_id(si, selector), 1);
    if (status == 0)
        status = pl_mode_setup(si, selector);
    if (status == 0)
        status = pl_update_sysinfo(si, selector);
    return status;
}

bool vove_rate_board(const sysInfo *si)
{
    return si->instrBdType == IB_VOVE && si->instrBdSwVers >= 4;
}

}  // namespace

// Wraps the re-opening in a suspend and resume of gain control, as pl_set_live does. A failed
// suspend changes nothing else; a failed re-opening still resumes.
int32_t pl_set_camera_mode(sysInfo *si, int32_t selector)
{
    bool agc = can_agc_applicable(si);
    if (agc) {
        int32_t status = can_agc_suspend(si, 1);
        if (status != 0)
            return status;
    }
    int32_t status = reopen_primary(si, selector);
    if (agc) {
        int32_t resumed = can_agc_suspend(si, 0);
        if (status == 0)
            status = resumed;
    }
    return status;
}

int32_t pl_select_input(sysInfo *si, int32_t camera)
{
    uint32_t id, mode;
    // A request for the secondary camera when it has no modes falls through to the primary one
    // without changing primaryactive.
    if (camera == 1 && si->numsecmodes > 0) {
        si->primaryactive = 0;
        id = si->secondaryInputId;
        mode = si->modeIds[1][0];
    } else if (camera == 0 || camera == 1) {
        if (camera == 0)
            si->primaryactive = 1;
        id = si->primaryInputId;
        // Takes the last enumerated primary mode: with 3 modes that is index 2. With none, ID 0 is
        // passed on.
        mode = si->numprimodes > 0 ? si->modeIds[0][si->numprimodes - 1] : 0;
    } else {
        return ERR_PARAM_OUT_OF_RANGE;
    }
    // Opens the camera first, then lets pl_set_live choose the view mode and start the video
    // according to primaryactive.
    int32_t status = pl_device_setup(si, id, mode, 1);
    if (status == 0)
        status = pl_set_live(si, 1);
    if (status == 0)
        status = pl_update_sysinfo(si, PL_VIEW);
    return status;
}

int32_t pl_restore_mode(sysInfo *si)
{
    if (si->grabLive)
        return ERR_INVALID_PARAM;
    // The device is not opened yet: if the mode changes it stays closed with curModeId at 0 until
    // the board's rate has been set.
    int32_t status = pl_device_setup(si, si->primaryInputId, pl_sel_mode_id(si, PL_GRAB), 0);
    if (status == 0)
        status = pl_mode_setup(si, PL_GRAB);
    if (status == 0) {
        if (si->instrBdType == IB_HVT || vove_rate_board(si))
            status = pl_qb_setup(si, 0, 0);
        else if (si->instrBdType == IB_CAN)
            status = pl_can_setup(si);
    }
    if (status == 0 && si->curModeId == 0 && pl_device_open(si) != 0)
        status = acq_lib_status();
    if (status != 0)
        return status;
    // The sampling is sent a second time because the device may have been opened since the first.
    return pl_mode_setup(si, PL_GRAB);
}

int32_t pl_set_sampling(sysInfo *si, pl_sampling_t *current, pl_sampling_t *requested, uint32_t *factor,
                        uint8_t *changed)
{
    // The outputs are cleared before any early return, so the caller finds 0 in them when nothing
    // was changed.
    if (changed != nullptr)
        *changed = 0;
    if (factor != nullptr)
        *factor = 0;
    int32_t under = si->grabUnder >= 1 ? si->grabUnder : 1;
    // The window in sub-sampled pixels, taken before the record changes: 1024 at factor 2 gives
    // 512.
    Window old_window = {0, 0, static_cast<int16_t>(si->grabSize.x / under),
                         static_cast<int16_t>(si->grabSize.y / under)};
    if (current != nullptr) {
        current->mode = si->grabCameraSel;
        current->skip = si->grabSkip;
        current->under = si->grabUnder;
        current->window = old_window;
    }
    // Without a request the method is a pure query of the current sampling.
    if (requested == nullptr)
        return 0;
    int32_t status = 0;
    // A request equal to the present settings does not restart the camera; just its window is
    // filled in below.
    if (requested->mode != si->grabCameraSel || requested->skip != si->grabSkip ||
        requested->under != si->grabUnder) {
        // The check comes before the record is touched, and its upper limit of 255 lets skip and
        // sub-sampling fit the 8-bit fields.
        if (requested->mode < 0 || requested->mode > si->maxCameraSel || requested->under < 1 ||
            requested->under > 255 || requested->skip < 0 || requested->skip > 255)
            return ERR_PARAM_OUT_OF_RANGE;
        // Written before pl_set_live, which reads the new mode and sub-sampling from the record.
        // If the restart fails, the new values remain there.
        si->grabCameraSel = static_cast<uint8_t>(requested->mode);
        si->grabSkip = static_cast<uint8_t>(requested->skip);
        si->grabUnder = static_cast<uint8_t>(requested->under);
        si->cameraInit = 0;
        // Switching live video off selects the grab mode and refreshes grabSize, on which the new
        // windows below depend.
        status = pl_set_live(si, 0);
        if (status == 0)
            status = pl_mode_setup(si, PL_GRAB);
        if (status != 0)
            return status;
        if (changed != nullptr)
            *changed = 1;
        if (factor != nullptr && current != nullptr) {
            Window new_frame = {0, 0, static_cast<int16_t>(si->grabSize.x / si->grabUnder),
                                static_cast<int16_t>(si->grabSize.y / si->grabUnder)};
            int32_t fx = 0;
            status = wn_map_window(&old_window, &old_window, &new_frame, nullptr, &fx, nullptr);
            *factor = static_cast<uint32_t>(fx);
        }
    }
    requested->window = Window{0, 0, static_cast<int16_t>(si->grabSize.x / si->grabUnder),
                               static_cast<int16_t>(si->grabSize.y / si->grabUnder)};
    return status;
}

bool pl_mode_unchanged(const sysInfo *si)
{
    // Frame skip is not compared, so two geometries that differ in skip alone still agree.
    return si->viewCameraSel == si->grabCameraSel && si->viewUnder == si->grabUnder;
}
