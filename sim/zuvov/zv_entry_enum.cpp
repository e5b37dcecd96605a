// Entry points of the acquisition-manager substitute: start and end, errors, and the enumeration and
// selection of the world's acquisition devices, cameras and modes.
#include <cstdio>
#include <string>

#include "sim/link/sl_world.h"
#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_log.h"
#include "sim/zuvov/zv_state.h"

namespace {

// Log lines print names with %s, which must not get a null pointer; a list's end and a caller's
// argument can both be null.
const char *shown(const char *name)
{
    return name != nullptr ? name : "(null)";
}

// The world's camera and modes, with the names the library lists; false without a world.
bool take_camera(zv_state_t &s)
{
    const SlWorld *world = sl_world();
    SimCamera cam;
    if (world == nullptr || world->camera(&cam) != SIM_OK)
        return false;
    // The description is gathered in a local first, so a mode that cannot be read leaves the
    // state's camera and name lists as they were.
    zv_camera_t c;
    c.width = cam.width;
    c.height = cam.height;
    c.pixel_um = cam.pixel_um;
    c.shutter_full = cam.shutter_full;
    c.row_timing = cam.row_timing != 0;
    c.interlaced = cam.interlaced != 0;
    c.devices = cam.devices;
    c.cameras = cam.cameras;
    for (int32_t i = 0; i < cam.modes; ++i) {
        SimCameraMode m;
        if (world->camera_mode(i, &m) != SIM_OK)
            return false;
        c.modes.push_back(zv_mode_t{m.name, m.width, m.height, m.bits, m.frame_rate, m.scale});
    }
    s.camera = c;
    // The lists are rebuilt, not added to, so a repeated start lists nothing twice. Name pointers
    // that next_name gave out earlier end here.
    s.device_names.clear();
    s.camera_names.clear();
    s.mode_names.clear();
    for (const zv_mode_t &m : c.modes)
        s.mode_names.push_back(m.name);
    // The cameras of all devices stand in one flat list, device by device: with 2 devices of 2
    // cameras it is 1.1, 1.2, 2.1, 2.2. Device d's part thus starts at (d - 1) * cameras, the
    // offset the camera name calls use.
    for (int32_t d = 1; d <= c.devices; ++d) {
        s.device_names.push_back("SimDevice" + std::to_string(d));
        for (int32_t k = 1; k <= c.cameras; ++k)
            s.camera_names.push_back("SimCamera" + std::to_string(d) + "." + std::to_string(k));
    }
    return true;
}

// The next name of a list (First: from its start): null past its end, or when the world's plan
// drops or refuses the call.
const char *next_name(zv_state_t &s, const char *call, int *position, bool first, size_t count,
                      const std::string *names)
{
    zv_fault_t f = zv_fault(call);
    std::lock_guard<std::mutex> guard(s.lock);
    if (first)
        *position = 0;
    const char *name = nullptr;
    // The position moves only when a name is given, so a refused or dropped call skips nothing and
    // the next call gives that name. The pointer leads into the state's own list: the caller must
    // not free it.
    if (!zv_refused(s, f) && f.kind != SIM_FAULT_DROP && s.initialised && size_t(*position) < count)
        name = names[(*position)++].c_str();
    zv_log("%s() -> %s", call, shown(name));
    return name;
}

// An ID from a list of names (index i gives id_of(i)); 0 for a name not in it, or when the world's
// plan drops or refuses the call.
template <typename IdOf>
uint32_t id_of_name(zv_state_t &s, const char *call, const char *name, size_t count, const std::string *names,
                    IdOf id_of)
{
    zv_fault_t f = zv_fault(call);
    std::lock_guard<std::mutex> guard(s.lock);
    uint32_t id = 0;
    // The null test must come before the loop, since comparing a std::string with a null pointer
    // is undefined.
    if (!zv_refused(s, f) && f.kind != SIM_FAULT_DROP && name != nullptr) {
        // An id of 0 means "not found yet", which works because each id_of here gives at least 1.
        // The match is exact, case included, and the first of equal names wins.
        for (size_t i = 0; i < count && id == 0; ++i) {
            if (names[i] == name)
                id = id_of(i);
        }
    }
    zv_log("%s(%s) -> %u", call, shown(name), id);
    return id;
}

int counted(zv_state_t &s, const char *call, int count)
{
    zv_fault_t f = zv_fault(call);
    // A refusal answers 0, the same as a list that is empty or not yet selectable; callers pass 0
    // themselves while the selection before it is lacking.
    int n = zv_refused(s, f) ? 0 : count;
    zv_log("%s() -> %d", call, n);
    return n;
}

uint32_t current(zv_state_t &s, const char *call, uint32_t id)
{
    zv_fault_t f = zv_fault(call);
    uint32_t out = zv_refused(s, f) ? 0 : id;
    zv_log("%s() -> %u", call, out);
    return out;
}

// A selection by ID (the state locked while it runs): refused by the world's plan, or with `code`
// for an ID that valid() rejects, else choose() takes it; 1 when taken.
template <typename Valid, typename Choose>
int set_current(zv_state_t &s, const char *call, uint32_t id, int code, Valid valid, Choose choose)
{
    zv_fault_t f = zv_fault(call);
    int result = 0;
    {
        // One lock spans the check and the choice, so the selection that valid() looked at cannot
        // change before choose() acts on it. A refused call leaves the old selection in place.
        std::lock_guard<std::mutex> guard(s.lock);
        if (zv_refused(s, f)) {
        } else if (!valid()) {
            zv_refuse(s, code);
        } else {
            choose();
            result = 1;
        }
    }
    zv_log("%s(%u) -> %d", call, id, result);
    return result;
}

}  // namespace

namespace {

int init_device_mgr(const char *ini_name)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("InitDeviceMgr");
    int result = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Cleared before anything can refuse, so that a code found after this call does not come
        // from an earlier session.
        s.last_error = 0;
        if (zv_refused(s, f)) {
        } else if (!take_camera(s)) {
            zv_refuse(s, ZV_ERR_DEVICE_INITIALIZE);   // no world to show
        } else {
            s.initialised = true;
            // IDs and list positions refer to the lists just rebuilt, so the caller has to select
            // device, camera and mode again, in that order.
            s.device = s.input = s.mode = 0;
            s.next_device = s.next_camera = s.next_mode = 0;
            s.open = false;
            s.params.clear();
            s.acq = zv_acq_t{};
            s.show_grab = false;
            result = 1;
        }
    }
    // Done after the lock is released, because zv_display_start takes the same mutex and would
    // block on it. Binding comes first so that the thread finds the display's functions when it
    // starts; both calls return early if their work is already done.
    if (result != 0) {
        zv_display_bind();
        zv_display_start(s);
    }
    zv_log("InitDeviceMgr(%s) -> %d", shown(ini_name), result);
    return result;
}

}  // namespace

ZV_EXPORT int InitDeviceMgr(const char *ini_name)
{
    return zv_guard(0, [&] { return init_device_mgr(ini_name); });
}

ZV_EXPORT void FreeDeviceResources(void)
{
    zv_state_t &s = zv_state();
    zv_fault("FreeDeviceResources");
    // Called without the lock: the stop takes it, and the display thread needs it once more to see
    // the stop flag before it can be joined. After the join no new picture can come from that
    // thread, so the flush covers its last one.
    zv_display_stop(s);
    // The last picture is on disk when the manager lets go.
    zv_display_flush();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.initialised = false;
        s.open = false;
        s.acq = zv_acq_t{};
    }
    // Last, because this closes the module whose functions the display thread and the flush call.
    zv_display_unbind();
    zv_log("FreeDeviceResources()");
}

ZV_EXPORT int GetLastAcqError(void)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("GetLastAcqError");
    // Reading also clears, so each code is reported once and a second call gives 0. The stored
    // code is used up even when the plan's code replaces it below.
    int code = s.last_error.exchange(0);
    if (f.kind == SIM_FAULT_CODE)
        code = int(f.value);   // the plan's code stands in for whatever went wrong
    zv_log("GetLastAcqError() -> %d", code);
    return code;
}

ZV_EXPORT int GetNumAcqDevices(void)
{
    zv_state_t &s = zv_state();
    return counted(s, "GetNumAcqDevices", s.initialised ? s.camera.devices : 0);
}

ZV_EXPORT const char *GetFirstAcqDeviceName(void)
{
    zv_state_t &s = zv_state();
    // First and Next share next_device as their position; this call sets it back to 0 before
    // taking a name.
    return next_name(s, "GetFirstAcqDeviceName", &s.next_device, true, s.device_names.size(), s.device_names.data());
}

ZV_EXPORT const char *GetNextAcqDeviceName(void)
{
    zv_state_t &s = zv_state();
    return next_name(s, "GetNextAcqDeviceName", &s.next_device, false, s.device_names.size(), s.device_names.data());
}

ZV_EXPORT uint32_t GetAcqDeviceId(const char *name)
{
    zv_state_t &s = zv_state();
    // IDs count from 1, which keeps 0 free for "no such device" and "none selected".
    return id_of_name(s, "GetAcqDeviceId", name, s.initialised ? s.device_names.size() : 0, s.device_names.data(),
                      [](size_t i) { return uint32_t(i + 1); });
}

ZV_EXPORT int SetCurrentAcqDevice(uint32_t id)
{
    zv_state_t &s = zv_state();
    // The ID is widened to 64 bits for the comparison; as an int32_t a huge ID such as 4294967295
    // would turn into -1 and pass the upper limit.
    return set_current(
        s, "SetCurrentAcqDevice", id, ZV_ERR_INVALID_DEVICE,
        [&] { return s.initialised && id >= 1 && int64_t(id) <= s.camera.devices; },
        [&] {
            // Camera and mode IDs carry the device's number in front, so they are void for another
            // device. Selecting the same device again keeps them.
            if (s.device != id)
                s.input = s.mode = 0;
            s.device = id;
        });
}

ZV_EXPORT int GetNumInputDevices(void)
{
    zv_state_t &s = zv_state();
    return counted(s, "GetNumInputDevices", s.device != 0 ? s.camera.cameras : 0);
}

// The cameras of the current device, as a part of the list of every device's cameras.
ZV_EXPORT const char *GetFirstInputDeviceName(void)
{
    zv_state_t &s = zv_state();
    // Skips the cameras of the devices before this one: with 3 cameras each, device 2 starts at
    // index 3. next_camera counts within this part, from 0 to 2. Without a device the count is 0
    // and nothing is read.
    size_t from = s.device != 0 ? size_t(s.device - 1) * size_t(s.camera.cameras) : 0;
    return next_name(s, "GetFirstInputDeviceName", &s.next_camera, true, s.device != 0 ? size_t(s.camera.cameras) : 0,
                     s.camera_names.data() + from);
}

ZV_EXPORT const char *GetNextInputDeviceName(void)
{
    zv_state_t &s = zv_state();
    size_t from = s.device != 0 ? size_t(s.device - 1) * size_t(s.camera.cameras) : 0;
    return next_name(s, "GetNextInputDeviceName", &s.next_camera, false, s.device != 0 ? size_t(s.camera.cameras) : 0,
                     s.camera_names.data() + from);
}

ZV_EXPORT uint32_t GetInputDeviceId(const char *name)
{
    zv_state_t &s = zv_state();
    int32_t per = s.camera.cameras;
    // The ID is the device number followed by one digit for the camera: with 3 cameras per device,
    // index 4 gives device 4 / 3 + 1 = 2 and camera 4 % 3 + 1 = 2, so 22. The search covers every
    // device's cameras, not just the current one's. With no cameras the list is empty and the
    // division is never reached.
    return id_of_name(s, "GetInputDeviceId", name, s.initialised ? s.camera_names.size() : 0, s.camera_names.data(),
                      [per](size_t i) { return uint32_t(10 * (int32_t(i) / per + 1) + int32_t(i) % per + 1); });
}

ZV_EXPORT int SetCurrentInputDevice(uint32_t id)
{
    zv_state_t &s = zv_state();
    // Undoes the numbering of GetInputDeviceId: 22 is camera 2 of device 2. An ID ending in 0 is
    // refused, and so is a camera of a device other than the current one.
    const uint32_t c = id % 10;
    return set_current(
        s, "SetCurrentInputDevice", id, ZV_ERR_INVALID_DEVICE,
        [&] { return s.device != 0 && id / 10 == s.device && c >= 1 && int32_t(c) <= s.camera.cameras; },
        [&] {
            // A mode ID starts with its camera's ID, so a new camera drops the mode; OpenDevice
            // then refuses until one is selected.
            if (s.input != id)
                s.mode = 0;
            s.input = id;
        });
}

ZV_EXPORT uint32_t GetCurrentInputDevice(void)
{
    zv_state_t &s = zv_state();
    return current(s, "GetCurrentInputDevice", s.input);
}

ZV_EXPORT int GetNumInputModes(void)
{
    zv_state_t &s = zv_state();
    return counted(s, "GetNumInputModes", s.input != 0 ? int(s.camera.modes.size()) : 0);
}

ZV_EXPORT const char *GetFirstInputModeName(void)
{
    zv_state_t &s = zv_state();
    std::vector<std::string> &names = s.mode_names;
    // The modes are one list shared by all cameras; a selected camera only opens access to it.
    return next_name(s, "GetFirstInputModeName", &s.next_mode, true, s.input != 0 ? names.size() : 0, names.data());
}

ZV_EXPORT const char *GetNextInputModeName(void)
{
    zv_state_t &s = zv_state();
    std::vector<std::string> &names = s.mode_names;
    return next_name(s, "GetNextInputModeName", &s.next_mode, false, s.input != 0 ? names.size() : 0, names.data());
}

ZV_EXPORT uint32_t GetInputModeId(const char *name)
{
    zv_state_t &s = zv_state();
    std::vector<std::string> &names = s.mode_names;
    // Read once and captured by value, so that the test for a selected camera and the ID built
    // below use the same camera.
    uint32_t camera = s.input;
    // The mode's number follows the camera's ID: camera 22 and index 2 give 10 * 22 + 2 + 1 = 223.
    return id_of_name(s, "GetInputModeId", name, camera != 0 ? names.size() : 0, names.data(),
                      [camera](size_t i) { return uint32_t(10 * camera + i + 1); });
}

ZV_EXPORT int SetCurrentInputMode(uint32_t id)
{
    zv_state_t &s = zv_state();
    // Dividing by 10 gives back the camera, so 223 is taken only while camera 22 is current, and
    // the mode itself must exist too. Nothing is selected below a mode, so nothing else is reset.
    return set_current(
        s, "SetCurrentInputMode", id, ZV_ERR_INVALID_MODE,
        [&] { return s.input != 0 && id / 10 == s.input && zv_mode_of(s, id) != nullptr; },
        [&] { s.mode = id; });
}

ZV_EXPORT uint32_t GetCurrentInputMode(void)
{
    zv_state_t &s = zv_state();
    // This is 0 again after a change of device or camera, not only before the first selection.
    return current(s, "GetCurrentInputMode", s.mode);
}
