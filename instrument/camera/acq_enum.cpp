// Enumeration of the acquisition manager's devices, cameras and camera modes into the system record.
#include <cmath>
#include <cstring>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/util_time.h"
#include "instrument/camera/acq_mgr.h"
#include "instrument/camera/pl_layer.h"

namespace {

// Fills the system record with the devices, cameras and camera modes the acquisition library
// reports. The three functions build on each other: acq_getdevices supplies the device IDs that
// acq_getinputdev walks through, and the primary and secondary cameras found there are the ones
// acq_getinputmodes selects. Each clears its counts and ID tables before anything can fail, and
// each walks a list by asking for the first name and then for the next ones. An ID of 0 means
// failure from the library and an empty slot in the record.
constexpr int MAX_DEVICES = 3;
constexpr int MAX_CAMERAS = 3;   // per device; further cameras of a device are not used

// Returns the status it was given, so a caller can log and leave in one statement.
int32_t fail(const char *function, const char *what, int32_t status)
{
    u_log_stamped("%s: %s\n", function, what);
    return status;
}

// A mode query, or the fallback when the library refuses it.
double mode_query(const acq_api_t *api, const char *name, double fallback, bool *ok = nullptr)
{
    double value = 0.0;
    // The ok flag lets the caller tell a real answer from a fallback of the same value.
    bool answered = api->AcqInputModeQuery(name, &value) != 0;
    if (ok != nullptr)
        *ok = answered;
    return answered ? value : fallback;
}

// Stores the geometry and timing of the current mode as primary mode i.
void store_mode(const acq_api_t *api, sysInfo *si, int i, uint32_t id)
{
    bool have_rate = false;
    double rate = mode_query(api, "DATA RATE", 0.0, &have_rate);
    double w = mode_query(api, "MAX USER WIDTH", 0.0);
    double h = mode_query(api, "MAX USER HEIGHT", 0.0);
    double sx = mode_query(api, "X DATA SCALE", 1.0);
    double sy = mode_query(api, "Y DATA SCALE", 1.0);
    double r = mode_query(api, "DATA RESOLUTION", 8.0);
    // A resolution that converts to zero or less falls back to 8 bits, so the byte size below is
    // at least 1.
    int32_t bits = pl_to_i32(r);
    if (bits <= 0)
        bits = 8;
    bool have_period = false;
    double period = mode_query(api, "MEAS INTEGRATION PERIOD", 0.0, &have_period);
    // Without a reported period it is derived from the rate: 25 frames per second give 1000 / 25 =
    // 40 ms. A zero or missing rate gives 0 and avoids the division.
    if (!have_period)
        period = rate > 0.0 ? 1000.0 / rate : 0.0;

    si->cameraRates[i] = have_rate ? rate : 0.0;
    si->cameraSizes[i].x = pl_to_i16(pl_scaled(w, sx));
    si->cameraSizes[i].y = pl_to_i16(pl_scaled(h, sy));
    // Rounds up to whole bytes: 8 bits take 1 byte, 10 or 12 bits take 2.
    si->modeBytesPerPixel[i] = (bits + 7) / 8;
    si->modeResolution[i] = bits;
    si->modeIntPeriod[i] = pl_to_i32(period);
    si->modeIds[0][i] = id;
    // The count doubles as the next free index, so it goes up only once the entry is complete.
    si->numprimodes += 1;
}

}  // namespace

int32_t acq_getdevices(sysInfo *si)
{
    const acq_api_t *api = acq_api();
    si->numacqdev = 0;
    si->curAcqDevId = 0;
    std::memset(si->acqDevIds, 0, sizeof si->acqDevIds);
    if (api == nullptr)
        return ERR_ACQ_INIT_DEV;
    int n = api->GetNumAcqDevices();
    // Devices beyond the limit are ignored without an error, which also bounds the writes to
    // acqDevIds.
    if (n > MAX_DEVICES)
        n = MAX_DEVICES;
    if (n < 1)
        return ERR_ACQ_INIT_DEV;
    for (int i = 0; i < n; ++i) {
        const char *name = i == 0 ? api->GetFirstAcqDeviceName() : api->GetNextAcqDeviceName();
        if (name == nullptr)
            return fail("acq_getdevices", "specified device does not exist", ERR_ACQ_INIT_DEV);
        uint32_t id = api->GetAcqDeviceId(name);
        if (id == 0)
            return fail("acq_getdevices", "cannot retrieve specified device ID", ERR_ACQ_INIT_DEV);
        si->acqDevIds[i] = id;
    }
    // The current device and the count are set only after all IDs are in, so a failure part way
    // leaves numacqdev at 0 and acq_getinputdev then refuses to run.
    si->curAcqDevId = si->acqDevIds[0];
    si->numacqdev = n;
    return 0;
}

int32_t acq_getinputdev(sysInfo *si)
{
    const acq_api_t *api = acq_api();
    si->primaryInputId = 0;
    si->secondaryInputId = 0;
    si->numinputdev = 0;
    std::memset(si->inputDevIds, 0, sizeof si->inputDevIds);
    if (si->numacqdev < 1 || api == nullptr)
        return ERR_ACQ_INIT_DEV;
    for (int d = 0; d < si->numacqdev && d < MAX_DEVICES; ++d) {
        // The device has to be made current first, because the camera calls below take no device
        // argument.
        if (api->SetCurrentAcqDevice(si->acqDevIds[d]) == 0)
            return fail("acq_getinputdev", "cannot set selected acquisition device", ERR_ACQ_INVALID_DEVICE);
        int count = api->GetNumInputDevices();
        if (count < 1)
            return fail("acq_getinputdev", "no valid input devices", ERR_ACQ_INVALID_DEVICE);
        if (count > MAX_CAMERAS)
            count = MAX_CAMERAS;
        for (int i = 0; i < count; ++i) {
            const char *name = i == 0 ? api->GetFirstInputDeviceName() : api->GetNextInputDeviceName();
            // A camera without a name leaves its slot at 0, and the search below passes over it.
            if (name == nullptr)
                continue;
            uint32_t id = api->GetInputDeviceId(name);
            if (id == 0)
                return fail("acq_getinputdev", "cannot set selected input device", ERR_ACQ_INVALID_DEVICE);
            si->inputDevIds[d][i] = id;
        }
    }
    // Cameras count camera index first, then device: the secondary camera is the first camera of the
    // second device when there is one, else the second camera of the first.
    int found = 0;
    // Two devices with two cameras each are visited as device 0 camera 0, device 1 camera 0,
    // device 0 camera 1, device 1 camera 1. The first two become primary and secondary, but all
    // four are counted.
    for (int i = 0; i < MAX_CAMERAS; ++i) {
        for (int d = 0; d < MAX_DEVICES; ++d) {
            uint32_t id = si->inputDevIds[d][i];
            if (id == 0)
                continue;
            if (found == 0)
                si->primaryInputId = id;
            else if (found == 1)
                si->secondaryInputId = id;
            ++found;
        }
    }
    si->numinputdev = found;
    return 0;
}

// Runs after the other two, since it needs curAcqDevId and the camera IDs. Stores every named mode
// of the primary camera but only the first mode of the secondary.
int32_t acq_getinputmodes(sysInfo *si)
{
    const char *const fn = "acq_getinputmodes";
    const acq_api_t *api = acq_api();
    std::memset(si->modeIds, 0, sizeof si->modeIds);
    si->numprimodes = 0;
    si->numsecmodes = 0;
    if (si->numinputdev < 1 || api == nullptr)
        return ERR_ACQ_INIT_DEV;
    if (api->SetCurrentAcqDevice(si->curAcqDevId) == 0)
        return fail(fn, "Cannot select the current acquisition device", ERR_ACQ_INVALID_DEVICE);
    if (api->SetCurrentInputDevice(si->primaryInputId) == 0)
        return fail(fn, "Cannot set selected input device", ERR_ACQ_INVALID_DEVICE);

    int count = api->GetNumInputModes();
    if (count < 1)
        return fail(fn, "No valid input modes", ERR_ACQ_INVALID_DEVICE);
    // The per-mode tables of the record hold SI_CAMERA_MODES modes: a camera with more is refused
    // rather than written past them.
    if (count > SI_CAMERA_MODES)
        return fail(fn, "Number of input modes exceeds maximum", ERR_ACQ_INVALID_DEVICE);
    for (int i = 0; i < count; ++i) {
        const char *name = i == 0 ? api->GetFirstInputModeName() : api->GetNextInputModeName();
        if (name == nullptr)
            continue;
        uint32_t id = api->GetInputModeId(name);
        if (id == 0)
            return fail(fn, "Cannot obtain mode ID", ERR_ACQ_INVALID_DEVICE);
        if (api->SetCurrentInputMode(id) == 0)
            return fail(fn, "Cannot set selected input mode", ERR_ACQ_INVALID_DEVICE);
        // Passing the count and not i keeps the tables dense: if mode 1 of 3 has no name, modes 0
        // and 2 land at indices 0 and 1.
        store_mode(api, si, si->numprimodes, id);
    }

    if (si->numinputdev >= 2) {
        // If the secondary camera is the second one of device 0, the device selected above is
        // still right. Otherwise device 1 must be made current before its camera can be selected.
        bool second_of_first = si->inputDevIds[0][1] != 0 && si->inputDevIds[0][1] == si->secondaryInputId;
        if (!second_of_first && api->SetCurrentAcqDevice(si->acqDevIds[1]) == 0)
            return fail(fn, "Cannot select the current acquisition device", ERR_ACQ_INVALID_DEVICE);
        if (api->SetCurrentInputDevice(si->secondaryInputId) == 0)
            return fail(fn, "Cannot set selected input device", ERR_ACQ_INVALID_DEVICE);
        if (api->GetNumInputModes() < 1)
            return fail(fn, "No valid input modes", ERR_ACQ_INVALID_DEVICE);
        const char *name = api->GetFirstInputModeName();
        uint32_t id = name != nullptr ? api->GetInputModeId(name) : 0;
        if (id == 0)
            return fail(fn, "Cannot obtain mode ID", ERR_ACQ_INVALID_DEVICE);
        si->modeIds[1][0] = id;
        si->numsecmodes = 1;
    }

    // The highest selectable index, so 4 modes give 3. The test for zero keeps an empty list from
    // wrapping to 255.
    si->maxCameraSel = static_cast<uint8_t>(si->numprimodes > 0 ? si->numprimodes - 1 : 0);
    double buffers = 0.0;
    // If the query is refused, grabBuffers keeps its earlier value.
    if (api->AcqDeviceQuery("GRAB DATA BUFFERS", &buffers) != 0)
        si->grabBuffers = pl_to_i32(buffers);
    return 0;
}
