// The substitute's calls logged, faulted and carried out through the world.
#include "sim/brenhollow/bh_shell.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/clock.h"
#include "sim/link/sl_world.h"

namespace {

constexpr int32_t kCommError = 256;
constexpr const char *kDevice = "Brenhollow";

struct LastError {
    std::mutex lock;
    char text[64] = "";
};

LastError &last()
{
    // Made in place, never on the heap (a call never fails for it), and never destroyed: the CAN
    // thread may outlive static exit.
    alignas(LastError) static unsigned char room[sizeof(LastError)];
    static LastError *l = new (room) LastError;
    return *l;
}

const char *text_of(int32_t n)
{
    switch (n) {
    case 12: return "Axis is busy";
    case 17: return "Axis has not found its home";
    case 18: return "Axis stopped at a limit switch";
    case 19: return "Axis stopped at the Z stop";
    case 21: return "Kill switch is active";
    case 22: return "Axis is under joystick control";
    case 256: return "No communication with the controller";
    case 267: return "Axis is not available";
    case 268: case 269: case 270: return "Controller configuration error";
    case 271: case 274: return "Controller needs a reset";
    case 272: case 273: return "Controller refused the command";
    case 275: return "Communication with the controller was lost";
    case 276: return "CAN node not available";
    case 277: return "Controller did not confirm its initialisation";
    case 278: return "Motion configuration file not found";
    case 279: return "Motion configuration file is corrupt";
    case 300: return "Unexpected library failure";
    default: return nullptr;
    }
}

void remember(int32_t n)
{
    std::lock_guard<std::mutex> hold(last().lock);
    const char *t = text_of(n);
    if (n == 0)
        last().text[0] = '\0';
    else if (t != nullptr)
        std::snprintf(last().text, sizeof last().text, "%s", t);
    else
        std::snprintf(last().text, sizeof last().text, "Error %d", n);
}

}  // namespace

SimBhwCall bh_args(int64_t handle)
{
    SimBhwCall c{};
    c.handle = handle;
    return c;
}

int32_t bh_call(const char *entry, SimBhwCall *call, const char *format, ...)
{
    const SlWorld *world = sl_world();
    if (world == nullptr) {
        remember(kCommError);
        return kCommError;
    }
    // The call's line is made without taking memory: the program's call never meets a failure of
    // the log.
    char args[512], line[600];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(args, sizeof args, format, ap);
    va_end(ap);
    std::snprintf(line, sizeof line, "%s(%s)", entry, args);
    world->log_add(kDevice, line);
    int64_t value = 0;
    const int32_t kind = world->fault_next(kDevice, entry, -1, &value);
    if (kind == SIM_FAULT_CODE) {
        remember(int32_t(value));
        return int32_t(value);
    }
    if (kind == SIM_FAULT_LATE)
        pl_sleep_ms(value);
    int32_t n = world->bhw_call(entry, call);
    if (n < 0)
        n = kCommError;
    // Asking whether an event waits (the device poller does it between any two calls) leaves the
    // last error's text for the caller that failed.
    if (std::strcmp(entry, "HasEvent_BHW") != 0)
        remember(n);
    return n;
}

const char *bh_error_text()
{
    // The text stays as it is until the next GetErrorString_BHW (the library's callers ask from one
    // thread at a time).
    static char copy[256];
    std::lock_guard<std::mutex> hold(last().lock);
    std::snprintf(copy, sizeof copy, "%s", last().text);
    return copy;
}
