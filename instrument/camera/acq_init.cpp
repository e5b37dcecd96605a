// Bringing the acquisition system up for system record 0: calibration, cross-process lock, library,
// enumeration, mode choice and the primary camera.
#include <cstring>

#include "config/sb_calfile.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/pl_layer.h"
#include "platform/files.h"
#include "platform/proc_lock.h"

namespace {

// Takes system record 0 from a cleared state to an opened primary camera. Both public entry points
// reset the record through begin_init, read the calibration in their own way and then share
// bring_up, which takes the lock, opens the library and runs init_record. The lock descriptor and
// the bound entry points live in acq_state rather than in the record. A failure after the lock is
// taken goes through acq_mgrclose with the record, and acqinit becomes 1 only once the whole
// sequence has succeeded.
constexpr const char *ACQ_LOCK_NAME = "ROVURUZOZ";
constexpr int64_t ACQ_LOCK_WAIT_MS = 500;

// Takes the cross-process lock unless this process holds it already.
int32_t take_lock()
{
    acq_state_t &s = acq_state();
    // Descriptor 0 counts as held, since only -1 marks the lock as free. Returning here keeps
    // lock_fd from being overwritten by a second request.
    if (s.lock_fd >= 0)
        return 0;
    int fd = -1;
    switch (pl_proc_lock(ACQ_LOCK_NAME, ACQ_LOCK_WAIT_MS, &fd)) {
    case PL_LOCK_TAKEN:
        s.lock_fd = fd;
        return 0;
    case PL_LOCK_TIMEOUT:
        u_log_stamped("%s: Acquisition system in use by another process\n", "acq_mgrinit");
        return ERR_ACQ_INIT_DEV;
    default:
        u_log_stamped("%s: Cannot create system resource\n", "acq_mgrinit");
        return ERR_ACQ_INIT_DEV;
    }
}

// Puts the selection, live and window fields back to start values, so nothing from an earlier
// start-up carries over into enumeration. The sub-sampling factors go to 1 and not 0 because frame
// sizes are divided by them.
void reset_acq_fields(sysInfo *si)
{
    si->curAcqDevId = 0;
    si->curInputDevId = 0;
    si->curModeId = 0;
    si->grabLive = 0;
    si->grabSkip = 0;
    si->grabUnder = 1;
    si->viewUnder = 1;
    si->shutterSpeed = 0;
    si->dispPos = wn_point_t{0, 0};
    si->aoiPos = wn_point_t{0, 0};
    si->viewSize = wn_point_t{0, 0};
    si->cameraRes = -1;
}

void print_summary(const sysInfo *si)
{
    u_print_hook("Num acquisition devices    = %d\n", si->numacqdev);
    u_print_hook("Num cameras                = %d\n", si->numinputdev);
    u_print_hook("Num primary camera modes   = %d\n", si->numprimodes);
    u_print_hook("Num secondary camera modes = %d\n", si->numsecmodes);
    // The range is tested before the name table is indexed; a type that is negative or past the
    // end prints as "Unknown".
    const char *camera = si->cameraType >= 0 && si->cameraType < SI_CAMERA_TYPE_COUNT
                             ? cameraTypeName[si->cameraType]
                             : "Unknown";
    u_print_hook("Primary camera type        = %s\n", camera);
}

// The live display window's kind and size, as the device reports them.
void query_display(const acq_api_t *api, sysInfo *si)
{
    double type = 0.0;
    // A refused query gives type 0, which also fails the bit test below and leaves the monitor
    // size at 0 by 0.
    si->displayType = api->AcqDeviceQuery("DISPLAY TYPE", &type) != 0 ? pl_to_i32(type) : 0;
    si->monitorSize = wn_point_t{0, 0};
    double w = 0.0, h = 0.0;
    // The size is asked for only when bit value 2 is set, and stored only if both queries succeed,
    // so it is never half filled.
    if ((si->displayType & 2) != 0 && api->AcqDeviceQuery("MAX DISPLAY WIDTH", &w) != 0 &&
        api->AcqDeviceQuery("MAX DISPLAY HEIGHT", &h) != 0)
        si->monitorSize = wn_point_t{pl_to_i16(w), pl_to_i16(h)};
}

// Runs the enumeration steps in order, each only if the one before gave 0, then selects the device
// and sets up the primary camera. It returns the first failure as it stands and leaves the
// clean-up to bring_up.
int32_t init_record(sysInfo *si)
{
    const acq_api_t *api = acq_api();
    reset_acq_fields(si);
    int32_t status = acq_getdevices(si);
    if (status == 0)
        status = acq_getinputdev(si);
    if (status == 0)
        status = acq_getinputmodes(si);
    if (status != 0)
        return status;
    print_summary(si);
    // Has to come before the device set-ups below, which index modeIds[0] with the selections made
    // here.
    acq_choose_modes(si);

    if (api->SetCurrentAcqDevice(si->curAcqDevId) == 0) {
        u_log_stamped("%s: Cannot select the current acquisition device\n", "acq_mgrinit");
        return ERR_ACQ_INVALID_DEVICE;
    }
    if (const char *config = u_get_config_dir()) {
        // The folder is handed over in a local writable copy. The result of the call is not
        // tested, so a refused path does not end the start-up.
        char path[4096];
        std::snprintf(path, sizeof path, "%s", config);
        api->AcqDeviceSet("CFG FILE PATH", path);
    }
    if (api->SetCurrentInputDevice(si->primaryInputId) == 0) {
        u_log_stamped("%s: Cannot set selected input device\n", "acq_mgrinit");
        return ERR_ACQ_INVALID_DEVICE;
    }

    si->cameraInit = 0;
    si->exists = 1;
    si->primaryactive = 1;
    // The camera is set up twice, each time before the matching pl_update_sysinfo, and the view
    // mode comes last so that it stays in effect. With grab selection 0 and view selection 1 the
    // order is modeIds[0][0], then modeIds[0][1].
    status = pl_device_setup(si, si->primaryInputId, si->modeIds[0][si->grabCameraSel], 1);
    if (status == 0)
        status = pl_update_sysinfo(si, PL_GRAB);
    if (status == 0)
        status = pl_device_setup(si, si->primaryInputId, si->modeIds[0][si->viewCameraSel], 1);
    if (status != 0)
        return status;
    query_display(api, si);
    status = pl_update_sysinfo(si, PL_VIEW);
    if (status != 0)
        return status;
    double onboard = 0.0;
    acq_state().onboard = api->AcqDeviceQuery("ONBOARD PROC", &onboard) != 0 ? pl_to_i32(onboard) : 0;
    return 0;
}

}  // namespace

void acq_choose_modes(sysInfo *si)
{
    // A selection of 1 needs a second primary mode, so with fewer than two modes all three stay 0.
    // CAMERA_CID2250 with two modes gives view 1, grab 1, any 0; with one mode it gives 0, 0, 0.
    uint8_t view = 0, grab = 0, any = 0;
    if (si->numprimodes >= 2) {
        switch (si->cameraType) {
        case CAMERA_XC77CE:
        case CAMERA_TM6705:
        case CAMERA_XC7500S:
        case CAMERA_SMD4M15:
        case CAMERA_TM6710:
        case CAMERA_IMPERXVGA:
        case CAMERA_ADIMEC1000:
        case CAMERA_TM6740:
        case CAMERA_E2V7899:
            view = grab = any = 1;
            break;
        case CAMERA_P62505:
        case CAMERA_CID2220:
            view = 1;
            break;
        case CAMERA_CID2250:
            view = grab = 1;
            break;
        case CAMERA_CUSTOM:
            // On these two system types a custom camera keeps mode 0 for both viewing and
            // grabbing.
            if (si->systemType != SYSTEM_ARDEN_FP && si->systemType != SYSTEM_ARDEN_PH)
                view = grab = 1;
            break;
        case CAMERA_BASLER_SCA640:
        case CAMERA_BASLER_PIA640:
        case CAMERA_BASLER_PIA1000:
        case CAMERA_BASLER_SCA640G:
            // View and grab stay on mode 0 for these cameras; only the any-mode selection is
            // raised.
            any = 1;
            break;
        default:
            break;
        }
    }
    si->viewCameraSel = view;
    si->grabCameraSel = grab;
    si->grabAnySel = any;
}

namespace {

// Record 0 as a start-up begins, before its calibration is read.
sysInfo *begin_init(uint8_t slot)
{
    sysInfo *si = &si_records[0];
    si->boardNum = 0;
    si->acqinit = 0;
    si->slotNum = slot;
    si->boardVers = 0;
    // A descriptor above 0 is still open from an earlier run. Setting it to 0 after the close
    // keeps it from being closed twice.
    if (si->calFd > 0) {
        pl_close_fd(si->calFd);
        si->calFd = 0;
    }
    return si;
}

// The start-up once the calibration is read: the lock, the library, enumeration and the camera.
int32_t bring_up(sysInfo *si)
{
    // The lock comes before the library is touched. A failure here has opened nothing, so it
    // returns without a close.
    int32_t status = take_lock();
    if (status != 0)
        return status;
    if (acq_mgropen("ZuVov.ini") != 0) {
        // The record is passed, not null, because acq_mgrclose lets the lock go only when it gets
        // one.
        acq_mgrclose(si);
        return ERR_ACQ_INIT_DEV;
    }
    status = init_record(si);
    if (status != 0) {
        acq_mgrclose(si);
        return status;
    }
    si->acqinit = 1;
    return 0;
}

}  // namespace

int32_t acq_mgrinit(uint8_t slot, const char *cal_file, uint8_t)
{
    sysInfo *si = begin_init(slot);
    // A failed calibration read returns before the lock is requested, so there is nothing to undo.
    if (int32_t status = sb_readCal(0, cal_file))
        return status;
    return bring_up(si);
}

int32_t acq_mgrinit_from(uint8_t slot, const sb_cal_file_t *cal)
{
    sysInfo *si = begin_init(slot);
    if (int32_t status = sb_readLoadedCal(0, cal))
        return status;
    return bring_up(si);
}
