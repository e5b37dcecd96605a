// The wavelength meter's interface library as the simulated world offers it: the 24 entry points,
// each call logged in the world's log of the device "AWM" and counted against its fault plan. A
// "code" fault on AWM_GetInterfaceVersion answers that version, on AWM_Initialize or AWM_Acquire that
// result (with an error text to fetch); "drop" on AWM_Acquire lets it wait out its time-out and fail.
// The readings are the demo laser's (vacuum and air wavelength in nm, power in mW, temperature in
// degrees C, pressure in hPa, humidity in percent, quality 0 to 1).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sim/link/sl_world.h"
#include "sim/sim_api.h"

#define AWM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kVersion = 1;
const double kReadings[7] = {632.9908, 632.8164, 1.25, 20.0, 1013.25, 45.0, 0.98};

char g_error[256] = "";
void *g_callbacks[4] = {};

void log_call(const char *format, ...)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    world->log_add("AWM", text);
}

// The fault the plan holds for this call: its kind, and its value in *value.
int32_t fault(const char *call, int64_t *value)
{
    const SlWorld *world = sl_world();
    *value = 0;
    return world == nullptr ? 0 : world->fault_next("AWM", call, -1, value);
}

double reading(const char *call, int index)
{
    log_call("%s()", call);
    return kReadings[index];
}

}  // namespace

AWM_EXPORT int32_t AWM_GetInterfaceVersion()
{
    int64_t value = 0;
    int32_t version = fault("AWM_GetInterfaceVersion", &value) == SIM_FAULT_CODE ? int32_t(value) : kVersion;
    log_call("AWM_GetInterfaceVersion() -> %d", version);
    return version;
}

AWM_EXPORT int32_t AWM_Initialize()
{
    int64_t value = 0;
    int32_t result = fault("AWM_Initialize", &value) == SIM_FAULT_CODE ? int32_t(value) : 0;
    if (result != 0)
        std::snprintf(g_error, sizeof g_error, "meter not ready (code %d)", result);
    log_call("AWM_Initialize() -> %d", result);
    return result;
}

AWM_EXPORT int32_t AWM_Acquire(double timeout)
{
    int64_t value = 0;
    int32_t kind = fault("AWM_Acquire", &value);
    int32_t result = 0;
    if (kind == SIM_FAULT_CODE) {
        result = int32_t(value);
        std::snprintf(g_error, sizeof g_error, "measurement failed (code %d)", result);
    } else if (kind == SIM_FAULT_DROP) {
        result = -1;
        std::snprintf(g_error, sizeof g_error, "no measurement within %g s", timeout);
        log_call("AWM_Acquire: time-out after %g s", timeout);
    }
    log_call("AWM_Acquire(%g) -> %d", timeout, result);
    return result;
}

AWM_EXPORT double AWM_GetVacuumWavelength() { return reading("AWM_GetVacuumWavelength", 0); }
AWM_EXPORT double AWM_GetAirWavelength() { return reading("AWM_GetAirWavelength", 1); }
AWM_EXPORT double AWM_GetInputPower() { return reading("AWM_GetInputPower", 2); }
AWM_EXPORT double AWM_GetAirTemperature() { return reading("AWM_GetAirTemperature", 3); }
AWM_EXPORT double AWM_GetAirPressure() { return reading("AWM_GetAirPressure", 4); }
AWM_EXPORT double AWM_GetAirRelativeHumidity() { return reading("AWM_GetAirRelativeHumidity", 5); }
AWM_EXPORT double AWM_GetAirQuality() { return reading("AWM_GetAirQuality", 6); }

AWM_EXPORT void AWM_GetErrorMessage(char *text, int32_t size)
{
    log_call("AWM_GetErrorMessage()");
    if (text != nullptr && size > 0)
        std::snprintf(text, size_t(size), "%s", g_error);
}

AWM_EXPORT void AWM_SetAbortCheckFunc(void *f) { g_callbacks[0] = f; log_call("AWM_SetAbortCheckFunc"); }
AWM_EXPORT void AWM_SetMessageBoxFunc(void *f) { g_callbacks[1] = f; log_call("AWM_SetMessageBoxFunc"); }
AWM_EXPORT void AWM_SetDialogBoxFunc(void *f) { g_callbacks[2] = f; log_call("AWM_SetDialogBoxFunc"); }
AWM_EXPORT void AWM_SetDiagnosticLogFunc(void *f)
{
    g_callbacks[3] = f;
    log_call("AWM_SetDiagnosticLogFunc");
    // The meter says hello through the host's log, as a real interface library does at start-up.
    if (f != nullptr)
        reinterpret_cast<void (*)(const char *)>(f)("AWM substitute: diagnostic log connected\n");
}

// Offered by the interface; this program never calls them.
AWM_EXPORT int32_t AWM_Shutdown() { return 0; }
AWM_EXPORT int32_t AWM_StartAcquireSequence() { return 0; }
AWM_EXPORT int32_t AWM_StopAcquireSequence() { return 0; }
AWM_EXPORT int32_t AWM_ResetAcquireSequence() { return 0; }
AWM_EXPORT int32_t AWM_GetSequenceCount() { return 0; }
AWM_EXPORT int32_t AWM_GetSequenceWavelengthArray(double *, int32_t) { return 0; }
AWM_EXPORT int32_t AWM_GetSequenceTimeArray(double *, int32_t) { return 0; }
AWM_EXPORT int32_t AWM_EnableMeasuring() { return 0; }
AWM_EXPORT int32_t AWM_DisableMeasuring() { return 0; }
