// Entry points of the acquisition-manager substitute: start and end, errors, and the enumeration and
// selection of its device, camera and mode.
#include <string>

#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_log.h"
#include "sim/zuvov/zv_state.h"

namespace {

constexpr int ERR_DEVICE_INITIALIZE = 22;
constexpr int ERR_INVALID_DEVICE = 11;
constexpr int ERR_INVALID_MODE = 10;

int refuse(zv_state_t &s, int code)
{
    s.last_error = code;
    return 0;
}

const char *enumerate(zv_state_t &s, bool first, const char *name)
{
    if (first)
        s.next_name = 0;
    if (!s.initialised || s.next_name >= 1)
        return nullptr;
    ++s.next_name;
    return name;
}

}  // namespace

zv_state_t &zv_state()
{
    static zv_state_t state;
    return state;
}

ZV_EXPORT int InitDeviceMgr(const char *ini_name)
{
    zv_state_t &s = zv_state();
    zv_log("InitDeviceMgr(%s)", ini_name ? ini_name : "(null)");
    std::lock_guard<std::mutex> guard(s.lock);
    s.last_error = 0;
    if (!zv_world_camera(&s.camera))
        return refuse(s, ERR_DEVICE_INITIALIZE);
    s.initialised = true;
    s.device = s.input = s.mode = 0;
    s.open = false;
    s.params.clear();
    s.kind = 0;
    zv_display_bind();
    return 1;
}

ZV_EXPORT void FreeDeviceResources(void)
{
    zv_state_t &s = zv_state();
    zv_log("FreeDeviceResources()");
    zv_live_stop(s);
    zv_live_release(s);
    std::lock_guard<std::mutex> guard(s.lock);
    s.initialised = false;
    s.open = false;
    zv_display_unbind();
}

ZV_EXPORT int GetLastAcqError(void)
{
    zv_state_t &s = zv_state();
    std::lock_guard<std::mutex> guard(s.lock);
    int code = s.last_error;
    s.last_error = 0;
    zv_log("GetLastAcqError() -> %d", code);
    return code;
}

ZV_EXPORT int GetNumAcqDevices(void)
{
    zv_log("GetNumAcqDevices()");
    return zv_state().initialised ? 1 : 0;
}
ZV_EXPORT const char *GetFirstAcqDeviceName(void) { zv_log("GetFirstAcqDeviceName()"); return enumerate(zv_state(), true, "SimDevice"); }
ZV_EXPORT const char *GetNextAcqDeviceName(void) { zv_log("GetNextAcqDeviceName()"); return enumerate(zv_state(), false, "SimDevice"); }
ZV_EXPORT uint32_t GetAcqDeviceId(const char *name)
{
    zv_log("GetAcqDeviceId(%s)", name ? name : "(null)");
    return name != nullptr && std::string(name) == "SimDevice" ? ZV_DEVICE_ID : 0;
}
ZV_EXPORT int SetCurrentAcqDevice(uint32_t id)
{
    zv_state_t &s = zv_state();
    zv_log("SetCurrentAcqDevice(%u)", id);
    if (!s.initialised || id != ZV_DEVICE_ID)
        return refuse(s, ERR_INVALID_DEVICE);
    s.device = id;
    return 1;
}

ZV_EXPORT int GetNumInputDevices(void)
{
    zv_log("GetNumInputDevices()");
    return zv_state().device != 0 ? 1 : 0;
}
ZV_EXPORT const char *GetFirstInputDeviceName(void) { zv_log("GetFirstInputDeviceName()"); return enumerate(zv_state(), true, "SimCamera"); }
ZV_EXPORT const char *GetNextInputDeviceName(void) { zv_log("GetNextInputDeviceName()"); return enumerate(zv_state(), false, "SimCamera"); }
ZV_EXPORT uint32_t GetInputDeviceId(const char *name)
{
    zv_log("GetInputDeviceId(%s)", name ? name : "(null)");
    return name != nullptr && std::string(name) == "SimCamera" ? ZV_CAMERA_ID : 0;
}
ZV_EXPORT int SetCurrentInputDevice(uint32_t id)
{
    zv_state_t &s = zv_state();
    zv_log("SetCurrentInputDevice(%u)", id);
    if (s.device == 0 || id != ZV_CAMERA_ID)
        return refuse(s, ERR_INVALID_DEVICE);
    s.input = id;
    return 1;
}
ZV_EXPORT uint32_t GetCurrentInputDevice(void) { zv_log("GetCurrentInputDevice()"); return zv_state().input; }

ZV_EXPORT int GetNumInputModes(void)
{
    zv_log("GetNumInputModes()");
    return zv_state().input != 0 ? 1 : 0;
}
ZV_EXPORT const char *GetFirstInputModeName(void) { zv_log("GetFirstInputModeName()"); return enumerate(zv_state(), true, "SimMode"); }
ZV_EXPORT const char *GetNextInputModeName(void) { zv_log("GetNextInputModeName()"); return enumerate(zv_state(), false, "SimMode"); }
ZV_EXPORT uint32_t GetInputModeId(const char *name)
{
    zv_log("GetInputModeId(%s)", name ? name : "(null)");
    return name != nullptr && std::string(name) == "SimMode" ? ZV_MODE_ID : 0;
}
ZV_EXPORT int SetCurrentInputMode(uint32_t id)
{
    zv_state_t &s = zv_state();
    zv_log("SetCurrentInputMode(%u)", id);
    if (s.input == 0 || id != ZV_MODE_ID)
        return refuse(s, ERR_INVALID_MODE);
    s.mode = id;
    return 1;
}
ZV_EXPORT uint32_t GetCurrentInputMode(void) { zv_log("GetCurrentInputMode()"); return zv_state().mode; }
