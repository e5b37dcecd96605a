// The serial encoder interface library (libSEIDrv32.so): its nine entry points over the world's
// encoder ("SEIDrv32"), each call logged and open to the device's "code" faults. Built without
// ED2SetPosition2 when SEI_LACKING_ENTRY is defined, as an older library would be.
#include <cstdint>
#include <cstdio>

#include "sim/link/sl_world.h"

// C linkage keeps the names unmangled, so a program that looks the entry points up by name finds
// them.
#define SEI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char kDevice[] = "SEIDrv32";
constexpr int32_t kFailed = 1;
constexpr int32_t kDevices = 10;

// One flag serves all devices: initialising device 3 also opens position reads for 0 to 9. A
// successful InitializeSEI sets it; CloseSEI and an unfaulted ResetSEI clear it.
bool g_initialised = false;
int32_t g_mode = 0;

void log_call(const char *text)
{
    if (const SlWorld *w = sl_world())
        w->log_add(kDevice, text);
}

// The code a "code" fault on this entry point gives, 0 when none hits it.
int32_t fault_code(const char *call)
{
    const SlWorld *w = sl_world();
    if (w == nullptr)
        return 0;
    int64_t value = 0;
    const int32_t kind = w->fault_next(kDevice, call, -1, &value);
    if (kind <= 0)
        return 0;
    // A fault that carries no value still has to fail the call, as 0 means success: value 7 gives
    // 7, value 0 gives kFailed.
    return value != 0 ? int32_t(value) : kFailed;
}

bool valid_device(int32_t device)
{
    return device >= 0 && device < kDevices;
}

}  // namespace

SEI_EXPORT int32_t InitializeSEI(int32_t device, int32_t mode)
{
    char text[64];
    std::snprintf(text, sizeof text, "InitializeSEI %d %d", int(device), int(mode));
    log_call(text);
    // Faults are looked up before any state changes, so a faulted call leaves an earlier
    // initialisation in force.
    if (int32_t code = fault_code("InitializeSEI"))
        return code;
    if (!valid_device(device) || sl_world() == nullptr)
        return kFailed;
    g_initialised = true;
    g_mode = mode;
    return 0;
}

SEI_EXPORT int32_t IsInitialized()
{
    log_call("IsInitialized");
    // The result is a yes or no, so a fault reads as "not initialised" and its code is dropped.
    if (fault_code("IsInitialized") != 0)
        return 0;
    return g_initialised ? 1 : 0;
}

SEI_EXPORT int32_t CloseSEI()
{
    log_call("CloseSEI");
    g_initialised = false;
    return 0;
}

SEI_EXPORT int32_t ResetSEI()
{
    log_call("ResetSEI");
    // A faulted reset returns early and leaves the library initialised.
    if (int32_t code = fault_code("ResetSEI"))
        return code;
    g_initialised = false;
    return 0;
}

SEI_EXPORT int32_t ED2SetOrigin(int32_t device)
{
    char text[64];
    std::snprintf(text, sizeof text, "ED2SetOrigin %d", int(device));
    log_call(text);
    if (int32_t code = fault_code("ED2SetOrigin"))
        return code;
    const SlWorld *w = sl_world();
    double now = 0;
    // The position is read only to learn whether the world can supply one; the value is dropped.
    if (!g_initialised || !valid_device(device) || w == nullptr || w->state(kDevice, "position", &now) != 0)
        return kFailed;
    return 0;
}

SEI_EXPORT int32_t ED2GetPosition1(int32_t device, float *position)
{
    char text[64];
    std::snprintf(text, sizeof text, "ED2GetPosition1 %d", int(device));
    log_call(text);
    if (int32_t code = fault_code("ED2GetPosition1"))
        return code;
    const SlWorld *w = sl_world();
    double mm = 0;
    // The null tests must come before the state call. On failure the caller's float is left
    // untouched.
    if (!g_initialised || !valid_device(device) || position == nullptr || w == nullptr ||
        w->state(kDevice, "position", &mm) != 0)
        return kFailed;
    *position = float(mm);
    return 0;
}

SEI_EXPORT int32_t ED2GetPosition2(int32_t device, float *position)
{
    // One call logs two lines, this one and ED2GetPosition1's, and faults are matched under the
    // latter name.
    log_call("ED2GetPosition2");
    return ED2GetPosition1(device, position);
}

SEI_EXPORT int32_t ED2SetPosition1(int32_t, float)
{
    // Setting a position is refused whatever the arguments, though the attempt is still logged.
    log_call("ED2SetPosition1");
    return kFailed;
}

#ifndef SEI_LACKING_ENTRY
SEI_EXPORT int32_t ED2SetPosition2(int32_t, float)
{
    log_call("ED2SetPosition2");
    return kFailed;
}
#endif
