// The wavelength meter's interface library: its entry points, loading, measurement and readings.
#include "instrument/wave_monitor/awm.h"

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "platform/dynlib.h"

namespace {

using IntFn = int32_t (*)();
using AcquireFn = int32_t (*)(double);
using RealFn = double (*)();
using MessageFn = void (*)(char *, int32_t);
using SetterFn = void (*)(void *);

// Callback signatures of this program's own choosing (the library only hands them back).
using AbortCheckCb = int32_t (*)();
using MessageBoxCb = int32_t (*)(const char *, const char *, uint32_t);
using DialogBoxCb = int32_t (*)(const char *, void *);
using DiagnosticLogCb = void (*)(const char *);

// The library's functions as found at load time. Apart from the three that awm_initialize insists
// on, a pointer may be null and has to be tested before it is called.
struct EntryPoints {
    IntFn get_interface_version;
    AcquireFn acquire;
    RealFn readings[AWM_N_READINGS];   // vacuum wavelength first (required), then the optional six
    IntFn initialize;
    MessageFn get_error_message;
    SetterFn set_abort_check, set_message_box, set_dialog_box, set_diagnostic_log;
    // Looked up, never called.
    void *unused[9];
};

// The order fixes the index of each value in g_readings and in the array awm_get_readings fills,
// so it must match the order callers expect.
const char *const kReadingNames[AWM_N_READINGS] = {
    "AWM_GetVacuumWavelength", "AWM_GetAirWavelength",       "AWM_GetInputPower", "AWM_GetAirTemperature",
    "AWM_GetAirPressure",      "AWM_GetAirRelativeHumidity", "AWM_GetAirQuality",
};
const char *const kUnusedNames[9] = {
    "AWM_Shutdown",          "AWM_StartAcquireSequence", "AWM_StopAcquireSequence",
    "AWM_ResetAcquireSequence", "AWM_GetSequenceCount", "AWM_GetSequenceWavelengthArray",
    "AWM_GetSequenceTimeArray", "AWM_EnableMeasuring", "AWM_DisableMeasuring",
};

EntryPoints g_entry{};
// Set as the last step of a successful awm_initialize, so awm_acquire takes null as the sign that
// it has to load first.
void *g_library = nullptr;
// The thread that ran the successful load. The abort and log callbacks act just on this thread;
// the flag beside it tells whether the id has been recorded.
std::thread::id g_loader;
bool g_loader_known = false;
double g_readings[AWM_N_READINGS] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL};

bool on_loading_thread()
{
    return g_loader_known && std::this_thread::get_id() == g_loader;
}

// Answers 1 when the host wants to stop. Called from a thread other than the loading one, it
// answers 0 without asking the host hook.
int32_t abort_check()
{
    return on_loading_thread() && u_abort_hook(nullptr) ? 1 : 0;
}

int32_t message_box(const char *, const char *, uint32_t)
{
    return 0;   // forwarded to a host hook this program never installs
}

int32_t dialog_box(const char *, void *)
{
    return 0;
}

void diagnostic_log(const char *text)
{
    // The text goes through "%s" so that a percent sign in the library's message is not read as a
    // format.
    if (on_loading_thread() && text != nullptr)
        u_print_hook("%s", text);
}

// T must be a function pointer type. The callers compare the result with null to learn whether the
// library offers the name.
template <typename T>
T lookup(void *lib, const char *name)
{
    return reinterpret_cast<T>(pl_dl_symbol(lib, name));
}

// Common exit of the failed steps in awm_initialize: it resets the state and hands back the
// status, so callers can return it directly after printing their line. With g_library null, the
// next awm_acquire tries the whole load again.
int32_t fail_init()
{
    awm_clear_entry_points();
    g_library = nullptr;
    g_loader_known = false;
    return ERR_AWM_INITIALIZE_FAILED;
}

}  // namespace

void awm_clear_entry_points()
{
    g_entry = EntryPoints{};
}

// Checks the configuration, opens the library, looks up its functions, checks the interface
// version, runs the library's own initialization and then installs the callbacks. A call after a
// successful load goes through all of it again.
int32_t awm_initialize(sysInfo *si)
{
    char stamp[40];
    u_timestamp(stamp);
    if (si == nullptr || si->awmType == 0) {
        u_print_hook("%s %s: System is not configured to use an AWM\n", stamp, "awm_initialize");
        return fail_init();
    }
    if (si->awmType != 1) {
        u_print_hook("%s %s: AWM type %d is not supported\n", stamp, "awm_initialize", si->awmType);
        return fail_init();
    }
    if (si->awmDll == nullptr || si->awmDll[0] == '\0') {
        u_print_hook("%s %s: AWM interface DLL file name is null\n", stamp, "awm_initialize");
        return fail_init();
    }
    // A library loaded before is forgotten, not unloaded: the meter's application may still use it.
    g_library = nullptr;
    awm_clear_entry_points();
    void *lib = pl_dl_open(si->awmDll);
    if (lib == nullptr) {
        u_print_hook("%s %s: Error loading AWM interface DLL %s:\n  %s\n", stamp, "awm_initialize", si->awmDll,
                     pl_dl_error());
        return fail_init();
    }
    g_entry.get_interface_version = lookup<IntFn>(lib, "AWM_GetInterfaceVersion");
    g_entry.acquire = lookup<AcquireFn>(lib, "AWM_Acquire");
    g_entry.readings[0] = lookup<RealFn>(lib, kReadingNames[0]);
    // Built after the three lookups, since the flags are evaluated here. The loop reports the
    // first missing name and gives up.
    const struct {
        const char *name;
        bool present;
    } required[] = {{"AWM_GetInterfaceVersion", g_entry.get_interface_version != nullptr},
                    {"AWM_Acquire", g_entry.acquire != nullptr},
                    {kReadingNames[0], g_entry.readings[0] != nullptr}};
    for (const auto &r : required) {
        if (!r.present) {
            u_print_hook("%s: AWM interface DLL is missing required function %s\n", "awm_set_dll_func_ptr", r.name);
            return fail_init();
        }
    }
    for (int i = 1; i < AWM_N_READINGS; ++i)
        g_entry.readings[i] = lookup<RealFn>(lib, kReadingNames[i]);
    g_entry.initialize = lookup<IntFn>(lib, "AWM_Initialize");
    g_entry.get_error_message = lookup<MessageFn>(lib, "AWM_GetErrorMessage");
    g_entry.set_abort_check = lookup<SetterFn>(lib, "AWM_SetAbortCheckFunc");
    g_entry.set_message_box = lookup<SetterFn>(lib, "AWM_SetMessageBoxFunc");
    g_entry.set_dialog_box = lookup<SetterFn>(lib, "AWM_SetDialogBoxFunc");
    g_entry.set_diagnostic_log = lookup<SetterFn>(lib, "AWM_SetDiagnosticLogFunc");
    for (int i = 0; i < 9; ++i)
        g_entry.unused[i] = pl_dl_symbol(lib, kUnusedNames[i]);

    // The version is checked before any other library function is called, because a different
    // interface could give the same names other signatures.
    int32_t version = g_entry.get_interface_version();
    if (version != AWM_INTERFACE_VERSION) {
        u_print_hook("%s %s: Error loading AWM interface DLL %s: interface version is %d, expected %d", stamp,
                     "awm_initialize", si->awmDll, version, AWM_INTERFACE_VERSION);
        return fail_init();
    }
    // Initialization is optional: a library without the function passes, while a nonzero result
    // fails the load.
    if (g_entry.initialize != nullptr && g_entry.initialize() != 0) {
        if (g_entry.get_error_message != nullptr) {
            char text[512] = "";
            g_entry.get_error_message(text, sizeof text);
            // Ends the text even if the library filled the whole buffer without a terminator.
            text[sizeof text - 1] = '\0';
            u_print_hook("%s %s: AWM interface DLL initialization failed. \n %s\n", stamp, "awm_initialize", text);
        } else {
            u_print_hook("%s: AWM interface DLL initialization failed\n", "awm_initialize");
        }
        return fail_init();
    }
    // Recorded before the callbacks are installed, so one that the library calls straight away
    // already finds its thread known.
    g_loader = std::this_thread::get_id();
    g_loader_known = true;
    if (g_entry.set_abort_check)
        g_entry.set_abort_check(reinterpret_cast<void *>(&abort_check));
    if (g_entry.set_message_box)
        g_entry.set_message_box(reinterpret_cast<void *>(&message_box));
    if (g_entry.set_dialog_box)
        g_entry.set_dialog_box(reinterpret_cast<void *>(&dialog_box));
    if (g_entry.set_diagnostic_log)
        g_entry.set_diagnostic_log(reinterpret_cast<void *>(&diagnostic_log));
    // Kept last, so that a failure in an earlier step cannot leave the library marked as ready.
    g_library = lib;
    return NO_ERROR;
}

// Loads the library on first use, takes one measurement and then copies the readings out of the
// library.
int32_t awm_acquire(sysInfo *si)
{
    // Done before anything can fail, so after a failed load or measurement the readings are
    // HUGE_VAL and not those of an earlier sweep.
    for (double &r : g_readings)
        r = HUGE_VAL;
    if (g_library == nullptr) {
        if (int32_t status = awm_initialize(si))
            return status;
    }
    if (g_entry.acquire(AWM_ACQUIRE_TIMEOUT) != 0) {
        // Stays empty when the library has no message function, and the line below then ends right
        // after "failed".
        char text[512] = "";
        if (g_entry.get_error_message != nullptr) {
            g_entry.get_error_message(text, sizeof text);
            text[sizeof text - 1] = '\0';
        }
        char stamp[40];
        u_timestamp(stamp);
        u_print_hook("%s %s: AWM_Acquire failed%s%s\n", stamp, "awm_acquire", text[0] ? ": " : "", text);
        return ERR_AWM_ACQUIRE_FAILED;
    }
    for (int i = 0; i < AWM_N_READINGS; ++i) {
        // An optional reading the library lacks is skipped and keeps its HUGE_VAL.
        if (g_entry.readings[i] != nullptr)
            g_readings[i] = g_entry.readings[i]();
    }
    return NO_ERROR;
}

// Takes no measurement itself; before the first awm_acquire the values are HUGE_VAL.
void awm_get_readings(double out[AWM_N_READINGS])
{
    // The size comes from g_readings because out is a pointer here, and sizeof out would give the
    // size of the pointer instead of the seven doubles.
    if (out != nullptr)
        std::memcpy(out, g_readings, sizeof g_readings);
}
