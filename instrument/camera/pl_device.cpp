// Camera and mode selection in the acquisition manager, and the mode's geometry, timing and sampling
// copied into or set from the system record.
#include <cmath>
#include <limits>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/camera/pl_layer.h"

namespace {

// The status argument is evaluated before the call, so the library's status is fetched before the
// log line is written.
int32_t stamped(const char *operation, const char *what, int32_t status)
{
    u_log_stamped("%s: %s\n", operation, what);
    return status;
}

// Closes whatever camera is open (a new camera or mode follows).
int32_t close_current(sysInfo *si, const acq_api_t *api, bool check_close)
{
    // Gain control is stopped first; if that fails, the acquisition, the open device and the IDs
    // in the record stay as they were.
    int32_t status = can_agc_stop(si);
    if (status != 0)
        return status;
    api->AcquireStop();
    int closed = api->CloseDevice();
    si->grabLive = 0;
    // Zero IDs mark the device as closed. pl_set_live and pl_restore_mode test curModeId for 0 to
    // decide whether to open it, and a later request for the same camera and mode is not mistaken
    // for unchanged.
    si->curModeId = 0;
    si->curInputDevId = 0;
    // A mode change treats a failed close as an error, while a camera change carries on. In both
    // cases the record has already been cleared by now.
    if (check_close && closed != 0)
        return stamped("pl_device_setup", "could not close the device", acq_lib_status());
    return 0;
}

// The selection goes from the outside in: acquisition device, input device on it, then mode. The
// old camera is closed before the first of these.
int32_t select_camera(sysInfo *si, const acq_api_t *api, uint32_t camera, uint32_t mode, uint8_t open)
{
    int32_t status = close_current(si, api, false);
    if (status != 0)
        return status;
    int device = -1;
    // Finds which acquisition device the camera hangs on. ID 0 is skipped so that it cannot match
    // an empty table entry, and the outer condition ends the search after the first hit.
    for (int d = 0; d < 3 && device < 0; ++d)
        for (int i = 0; i < 3; ++i)
            if (camera != 0 && si->inputDevIds[d][i] == camera) {
                device = d;
                break;
            }
    // The acquisition device is switched only if it differs from the current one. These selection
    // calls report failure as 0, the opposite of OpenDevice.
    if (device < 0 || (si->acqDevIds[device] != si->curAcqDevId &&
                       api->SetCurrentAcqDevice(si->acqDevIds[device]) == 0))
        return stamped("pl_device_setup", "could not set the selected acquisition device", acq_lib_status());
    si->curAcqDevId = si->acqDevIds[device];
    if (api->SetCurrentInputDevice(camera) == 0)
        return stamped("pl_device_setup", "could not set the selected input device", acq_lib_status());
    if (api->SetCurrentInputMode(mode) == 0)
        return stamped("pl_device_setup", "could not set the selected input mode", acq_lib_status());
    // With open at 0 the selection is made but both current IDs stay 0, which leaves the opening
    // to the caller after it has set the camera rate.
    if (open && pl_device_open(si) != 0)
        return acq_lib_status();
    return 0;
}

// The input device stays selected here, so only the mode is set again after the close.
int32_t select_mode(sysInfo *si, const acq_api_t *api, uint32_t mode, uint8_t open)
{
    int32_t status = close_current(si, api, true);
    if (status != 0)
        return status;
    if (api->SetCurrentInputMode(mode) == 0)
        return stamped("pl_device_setup", "error setting selected input mode", acq_lib_status());
    if (open && pl_device_open(si) != 0)
        return acq_lib_status();
    return 0;
}

// Compares the request with the IDs in the record and does the least work: a new camera selects
// everything, a new mode on the same camera selects just the mode, and an identical pair closes
// nothing. The illumination step at the end runs in the unchanged case too.
int32_t setup(sysInfo *si, uint32_t camera, uint32_t mode, uint8_t open)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr) {
        u_log_stamped("%s: DLL handle invalid\n", "pl_device_setup");
        return ERR_ACQ_DEVICE_CLOSE;
    }
    bool changed = true;
    int32_t status = 0;
    if (camera != si->curInputDevId)
        status = select_camera(si, api, camera, mode, open);
    else if (mode != si->curModeId)
        status = select_mode(si, api, mode, open);
    else
        changed = false;
    if (status != 0)
        return status;
    if (changed && si->canNodeFound[CAN_FOUND_ZOOM_DIFF_DISK]) {
        float rate = can_get_diff_disk_rate(si);
        // The disk's target velocity is sent over CAN only when the rate differs from the last one
        // recorded.
        if (rate != si->lastZoomDiskRate) {
            status = can_write_zoom_dd_targetVel(si, rate);
            if (status != 0)
                return status;
        }
    }
    if (si->systemType == SYSTEM_TFXSI_CAN || si->systemType == SYSTEM_WSHVT_CAN)
        return can_set_align_illumination_diode(si, si->primaryactive ? 0 : 1);
    return 0;
}

// A caller that can live with a default passes fallback; one that must keep its old value on
// refusal passes ok, since a refused query and a true 0 would otherwise look alike.
double mode_query(const acq_api_t *api, const char *name, double fallback, bool *ok = nullptr)
{
    double value = 0.0;
    bool answered = api->AcqInputModeQuery(name, &value) != 0;
    if (ok != nullptr)
        *ok = answered;
    return answered ? value : fallback;
}

// The current mode's scales (1.0 when refused).
void mode_scales(const acq_api_t *api, double *sx, double *sy)
{
    *sx = mode_query(api, "X DATA SCALE", 1.0);
    *sy = mode_query(api, "Y DATA SCALE", 1.0);
}

// Index of the selected mode in the per-mode tables, or -1 when the selection lies past them.
int mode_index(const sysInfo *si, int32_t selector)
{
    int index = selector == PL_VIEW ? si->viewCameraSel : si->grabCameraSel;
    return index < SI_CAMERA_MODES ? index : -1;
}

// Each refused library query leaves the record's earlier value in place. The exceptions are the
// table lookups, which give 0 when the selection lies past the tables.
int32_t update_grab_timing(sysInfo *si, const acq_api_t *api)
{
    bool ok = false;
    double value = mode_query(api, "HORZ. PERIOD", 0.0, &ok);
    if (ok)
        si->cameraHPeriod = pl_to_i32(value);
    value = mode_query(api, "VERT. PERIOD", 0.0, &ok);
    if (ok)
        si->cameraVPeriod = pl_to_i32(2.0 * value);
    value = mode_query(api, "PIXEL CLOCK", 0.0, &ok);
    // Stored in millions: a clock of 40000000 becomes 40.
    if (ok)
        si->cameraPClock = value * 1e-6;
    if (api->AcqInputDeviceQuery("PIXEL SIZE", &value) != 0)
        si->pixPitch = value;

    int index = mode_index(si, PL_GRAB);
    // This camera's rate comes from the record's own table, and the branch leaves the interlace
    // flag and the sync generator untouched.
    if (si->cameraType == CAMERA_SMD4M15) {
        si->cameraRate = index >= 0 ? si->cameraRates[index] : 0.0;
    } else {
        // The old rate is kept so that the sync generator is written only on a real change, and
        // then only with a CAN board and the instrument on.
        double old_rate = si->cameraRate;
        value = mode_query(api, "DATA RATE", 0.0, &ok);
        if (ok)
            si->cameraRate = value;
        si->cameraInterlace = pl_interlaced() ? 1 : 0;
        if (si->cameraRate != old_rate && si->instrBdType == IB_CAN && si->instrumentOn) {
            int32_t status = can_write_syncgen(si, static_cast<float>(si->cameraRate));
            // A missing CAN connection is tolerated; other errors end the update before
            // curIntPeriod is refreshed.
            if (status != 0 && status != ERR_CAN_NOT_CONNECTED) {
                u_log_stamped("%s: error writing sync gen rate: %s\n", "pl_update_sysinfo", err_name(status));
                return status;
            }
        }
    }
    si->curIntPeriod = index >= 0 ? si->modeIntPeriod[index] : 0.0;
    return 0;
}

}  // namespace

int32_t pl_to_i32(double value)
{
    // Not-a-number fails both comparisons below and would reach the cast, so it is caught first.
    // Casting a double outside the integer's range is undefined in C++, hence the clamps before
    // the cast.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int16_t pl_to_i16(double value)
{
    // Clamping happens twice: 1e12 first becomes 2147483647 and then 32767, so the narrowing cast
    // gets a value that fits.
    int32_t v = pl_to_i32(value);
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<int16_t>(v);
}

double pl_scaled(double size, double scale)
{
    // For example 1024 / 3 is 341.33 and gives 341. A not-a-number scale also fails the comparison
    // and gives 0.
    return scale > 0.0 ? std::trunc(size / scale) : 0.0;
}

wn_point_t pl_sel_size(const sysInfo *si, int32_t selector)
{
    return selector == PL_VIEW ? si->viewSize : si->grabSize;
}

int32_t pl_sel_under(const sysInfo *si, int32_t selector)
{
    return selector == PL_VIEW ? si->viewUnder : si->grabUnder;
}

uint32_t pl_sel_mode_id(const sysInfo *si, int32_t selector)
{
    int index = selector == PL_VIEW ? si->viewCameraSel : si->grabCameraSel;
    // A selection past the enumerated modes names no mode: the library refuses ID 0.
    return index < si->numprimodes && index < 7 ? si->modeIds[0][index] : 0;
}

int32_t pl_report(const char *operation, int32_t status)
{
    u_log_stamped("%s: %s\n", operation, err_name(status));
    return status;
}

// Adds a line with the final status to the log, after the more specific one that the failing step
// may have written.
int32_t pl_device_setup(sysInfo *si, uint32_t camera, uint32_t mode, uint8_t open)
{
    int32_t status = setup(si, camera, mode, open);
    if (status != 0)
        pl_report("pl_device_setup", status);
    return status;
}

int32_t pl_device_open(sysInfo *si)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    // The IDs are read from the library, not the record, because the record's were cleared when
    // the previous device was closed.
    uint32_t camera = api->GetCurrentInputDevice();
    uint32_t mode = api->GetCurrentInputMode();
    if (camera == 0 || mode == 0) {
        u_log_stamped("%s: Error opening device\n", "pl_device_open");
        return ERR_ACQ_DEVICE_CLOSE;
    }
    // Here 0 means success.
    int result = api->OpenDevice();
    if (result != 0) {
        u_log_stamped("%s: Could not open the device in the selected mode\n", "pl_device_open");
        si->curModeId = 0;
        si->curInputDevId = 0;
        return result;
    }
    pl_set_trig(si, 1.0);
    // The IDs are recorded only after a successful open, which is what lets other methods read a
    // non-zero curModeId as an open device.
    si->curModeId = mode;
    si->curInputDevId = camera;
    return 0;
}

// Works on the mode currently selected in the library, so pl_device_setup has to come first. The
// selector only decides which fields of the record receive the result.
int32_t pl_update_sysinfo(sysInfo *si, int32_t selector)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    double w = mode_query(api, "MAX USER WIDTH", 0.0);
    double h = mode_query(api, "MAX USER HEIGHT", 0.0);
    double sx, sy;
    mode_scales(api, &sx, &sy);
    // A width of 2048 at a scale of 2 is stored as 1024. A refused size query gives 0, while a
    // refused scale query counts as 1.0.
    wn_point_t size = {pl_to_i16(pl_scaled(w, sx)), pl_to_i16(pl_scaled(h, sy))};
    if (selector == PL_VIEW) {
        si->viewSize = size;
    } else {
        si->grabSize = size;
        // The size is already stored at this point, so a failing timing update leaves the new
        // grabSize in the record but skips the display position.
        int32_t status = update_grab_timing(si, api);
        if (status != 0)
            return status;
    }
    int32_t factor = pl_sel_under(si, selector);
    // Centres the sub-sampled frame: a 1280 wide monitor and a 1024 wide frame at factor 2 give
    // (1280 - 512) / 2 = 384. Requiring a factor of at least 1 also prevents a division by zero.
    if ((si->displayType & 2) != 0 && factor >= 1) {
        si->dispPos.x = static_cast<int16_t>((si->monitorSize.x - size.x / factor) / 2);
        si->dispPos.y = static_cast<int16_t>((si->monitorSize.y - size.y / factor) / 2);
    }
    return 0;
}

// Sends the record's sampling to the library. The steps run in order and stop at the first
// refusal, so earlier settings stay in effect after an error.
int32_t pl_mode_setup(sysInfo *si, int32_t selector)
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return ERR_ACQ_DEVICE_CLOSE;
    double sx, sy;
    mode_scales(api, &sx, &sy);
    int32_t factor = pl_sel_under(si, selector);
    // Sub-sampling multiplies the mode's own scale: scale 1.0 with factor 2 asks for 2.0.
    sx *= factor;
    sy *= factor;
    // A sub-sampling factor below 1 (assignable from BASIC) would ask for frames of no size.
    if (factor < 1) {
        u_log_stamped("%s: error setting subsampling = (%g,%g)\n", "pl_mode_setup", sx, sy);
        return ERR_INVALID_PARAM;
    }
    if (api->AcqDeviceSet("X DATA SCALE", &sx) == 0 || api->AcqDeviceSet("Y DATA SCALE", &sy) == 0) {
        u_log_stamped("%s: error setting subsampling = (%g,%g)\n", "pl_mode_setup", sx, sy);
        return acq_lib_status();
    }
    // The library gets one more than grabSkip: 0 sends 1, the value live view uses, and 3 sends 4.
    int32_t skip = selector == PL_VIEW ? 1 : si->grabSkip + 1;
    double skip_value = skip;
    if (api->AcqDeviceSet("DATA SKIP", &skip_value) == 0) {
        u_log_stamped("%s: error setting frame skip = %d\n", "pl_mode_setup", skip);
        return acq_lib_status();
    }
    if (si->cameraType == CAMERA_SMD4M15) {
        // The origin is copied into doubles because the library is handed the address of a double
        // for these settings.
        double ax = si->aoiPos.x, ay = si->aoiPos.y;
        if (api->AcqDeviceSet("AOI ORIGIN X", &ax) == 0) {
            u_log_stamped("%s: error setting AOI origin X = %d\n", "pl_mode_setup", si->aoiPos.x);
            return acq_lib_status();
        }
        if (api->AcqDeviceSet("AOI ORIGIN Y", &ay) == 0) {
            u_log_stamped("%s: error setting AOI origin Y = %d\n", "pl_mode_setup", si->aoiPos.y);
            return acq_lib_status();
        }
    }
    return 0;
}

bool pl_interlaced()
{
    const acq_api_t *api = acq_api();
    if (api == nullptr)
        return false;
    double value = 0.0;
    if (api->AcqInputModeQuery("DATA INTERLACE", &value) == 0) {
        u_log_stamped("%s: error querying interlaced, default to non-interlaced\n", "pl_interlaced");
        return false;
    }
    return value > 0.0;
}

bool pl_invert_xy()
{
    const acq_api_t *api = acq_api();
    double value = 0.0;
    // The order of the conditions matters: the pointer is checked before the call, and value
    // counts only if the query succeeded.
    return api != nullptr && api->AcqInputDeviceQuery("INVERTXY", &value) != 0 && value > 0.0;
}

bool pl_display_is_portrait(const sysInfo *si)
{
    // A square monitor does not count as portrait.
    return (si->displayType & 2) != 0 && si->monitorSize.x < si->monitorSize.y;
}
