// Live video on and off, and the trigger mode.
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/pl_layer.h"

namespace {

// The one acquisition start block: a live start writes only its kind, so the rest keeps the
// previous grab's or on-board request's values.
pl_acquire_req_t &acquire_request_store()
{
    // Being static, the block keeps its contents between starts and its address stays valid for
    // callers of pl_acquire_request.
    static pl_acquire_req_t request = {};
    return request;
}

bool vove_rate_board(const sysInfo *si)
{
    return si->instrBdType == IB_VOVE && si->instrBdSwVers >= 4;
}

// The TRU camera's exposure follows the readout time of live video, at most 32 ms.
int32_t tru_live_exposure(sysInfo *si, const acq_api_t *api)
{
    double clocks = 0.0, pclock = 0.0;
    // A refused query or a zero clock is not an error: the exposure stays as it was, and the zero
    // test guards the division below.
    if (api->AcqInputModeQuery("READOUT CLOCKS", &clocks) == 0 || api->AcqInputModeQuery("PIXEL CLOCK", &pclock) == 0 ||
        pclock == 0.0)
        return 0;
    double t = clocks / pclock;
    // A long readout is averaged with 32 ms. For 40 ms the board is given 36 ms, while the period
    // sent to the library is capped at 32 ms.
    if (t > 0.032)
        t = (t + 0.032) / 2.0;
    int32_t status = pl_tru_set_exposure(si, t);
    if (status != 0)
        return status;
    double period = t * 1000.0;
    if (period > 32.0)
        period = 32.0;
    api->AcqDeviceSet("INTEGRATION PERIOD", &period);
    return 0;
}

// Selects camera and mode, refreshes the view geometry, sets the camera rate, opens the device if
// needed, applies the sampling and then starts. Each stage relies on the one before, and grabLive
// is set last so that an earlier error leaves it at 0.
int32_t live_on(sysInfo *si, const acq_api_t *api)
{
    if (si->grabLive) {
        api->AcquireStop();
        si->grabLive = 0;
    }
    // The open flag is 0 because the camera rate is to be set before the device is opened further
    // down.
    int32_t status = si->primaryactive
                         ? pl_device_setup(si, si->primaryInputId, pl_sel_mode_id(si, PL_VIEW), 0)
                         : pl_device_setup(si, si->secondaryInputId, si->modeIds[1][0], 0);
    if (status == 0)
        status = pl_update_sysinfo(si, PL_VIEW);
    if (status != 0)
        return status;
    if ((si->instrBdType == IB_HVT && si->primaryactive) || vove_rate_board(si))
        status = pl_qb_setup(si, 1, 0);
    else if (si->instrBdType == IB_CAN)
        status = pl_can_setup(si);
    if (status != 0)
        return status;
    // A zero mode ID means the selection above closed the device. pl_device_open sets the trigger
    // mode itself, so the other branch does it for a device that stayed open.
    if (si->curModeId == 0) {
        if (pl_device_open(si) != 0)
            return acq_lib_status();
    } else {
        pl_set_trig(si, 1.0);
    }
    status = pl_mode_setup(si, PL_VIEW);
    if (status != 0)
        return status;
    if (si->instrBdType == IB_TRU) {
        status = tru_live_exposure(si, api);
        if (status != 0)
            return status;
    }
    pl_acquire_req_t &request = acquire_request_store();
    request.kind = PL_ACQ_LIVE;
    api->AcquireStart(&request);
    si->grabLive = 1;
    return 0;
}

int32_t live_off(sysInfo *si, const acq_api_t *api)
{
    api->AcquireStop();
    si->grabLive = 0;
    // Live video may have come from the secondary camera, but grabs return to the primary one.
    int32_t status = pl_device_setup(si, si->primaryInputId, pl_sel_mode_id(si, PL_GRAB), 0);
    if (status == 0)
        status = pl_update_sysinfo(si, PL_GRAB);
    if (status != 0)
        return status;
    if (si->instrBdType == IB_HVT || si->instrBdType == IB_TRU || vove_rate_board(si))
        status = pl_qb_setup(si, 0, 0);
    else if (si->instrBdType == IB_CAN)
        status = pl_can_setup(si);
    if (status != 0)
        return status;
    if (si->curModeId == 0 && pl_device_open(si) != 0)
        return acq_lib_status();
    status = pl_mode_setup(si, PL_GRAB);
    if (status != 0)
        return status;
    pl_display_mode(2);
    return 0;
}

}  // namespace

pl_acquire_req_t *pl_acquire_request()
{
    return &acquire_request_store();
}

int32_t pl_set_live(sysInfo *si, uint32_t on)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    // The answer is kept so that suspend and resume stay paired even if the switch changes what it
    // would be.
    bool agc = can_agc_applicable(si);
    if (agc) {
        int32_t status = can_agc_suspend(si, 1);
        if (status != 0)
            return status;
    }
    int32_t status = on ? live_on(si, api) : live_off(si, api);
    if (agc) {
        // Gain control is resumed after a failed switch too, and the switch's own error takes
        // precedence over the one from resuming.
        int32_t resumed = can_agc_suspend(si, 0);
        if (status == 0)
            status = resumed;
    }
    return status;
}

int32_t pl_set_trig(sysInfo *, double mode)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    // The library takes the setting by address, and the parameter's own copy serves for that.
    if (api->AcqDeviceSet("TRIGGER MODE", &mode) == 0) {
        u_log_stamped("%s: error setting trigger mode = %g\n", "pl_set_trig", mode);
        return acq_lib_status();
    }
    return 0;
}
