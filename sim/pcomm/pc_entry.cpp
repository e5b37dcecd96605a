// The PMAC communication substitute: each entry point logs its call in the world's log of the
// board "PMAC<device>", asks the board's fault plan, and reaches the board through the world's
// entry points. A variant built without one entry point (PC_WITHOUT_<name>) lets the loader's
// checks be tested.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/link/sl_world.h"
#include "sim/pcomm/pcomm32.h"

namespace {

// The key under which both the log and the fault plan know a board: device 0 is "PMAC0", so one
// board's calls and faults stay apart from another's.
std::string board(uint32_t device)
{
    return "PMAC" + std::to_string(device);
}

void log(uint32_t device, const char *format, ...) __attribute__((format(printf, 2, 3)));

void log(uint32_t device, const char *format, ...)
{
    const SlWorld *w = sl_world();
    if (w == nullptr)
        return;
    // vsnprintf cuts a longer text to 511 characters and a zero, so a long command or file name is
    // logged short rather than overrunning.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    w->log_add(board(device).c_str(), text);
}

// The fault that hits this call: true with its value for a "code" fault.
bool code_fault(uint32_t device, const char *call, int64_t *value)
{
    const SlWorld *w = sl_world();
    if (w == nullptr)
        return false;
    int64_t v = 0;
    // Any answer but SIM_FAULT_CODE counts as no hit, and the call goes on to the board.
    const bool hit = w->fault_next(board(device).c_str(), call, -1, &v) == SIM_FAULT_CODE;
    // Written on a hit only, so a caller's own starting value stands otherwise; callers that
    // merely refuse pass null.
    if (hit && value)
        *value = v;
    return hit;
}

}  // namespace

extern "C" {

#ifndef PC_WITHOUT_OpenPmacDevice
int32_t OpenPmacDevice(uint32_t device)
{
    log(device, "OpenPmacDevice");
    // The refusal comes before the board is reached, so a faulted open leaves it as it was, while
    // the log already holds the call.
    if (code_fault(device, "OpenPmacDevice", nullptr))
        return 0;
    const SlWorld *w = sl_world();
    return w && w->pmac_open(device) == SIM_OK ? 1 : 0;
}
#endif

int32_t ClosePmacDevice(uint32_t device)
{
    log(device, "ClosePmacDevice");
    if (code_fault(device, "ClosePmacDevice", nullptr))
        return 0;
    const SlWorld *w = sl_world();
    return w && w->pmac_close(device) == SIM_OK ? 1 : 0;
}

int32_t PmacGetVariableLong(uint32_t device, char letter, uint32_t number, int32_t fallback)
{
    log(device, "PmacGetVariableLong %c%u", letter, number);
    int64_t value = 0;
    // The fault's value is returned as if the board had answered it, not the caller's fallback.
    if (code_fault(device, "PmacGetVariableLong", &value))
        return int32_t(value);
    const SlWorld *w = sl_world();
    double v = fallback;
    if (w == nullptr || w->pmac_get(device, letter, number, fallback, &v) != SIM_OK)
        return fallback;
    // Tested before the cast, since converting a double outside int32_t is undefined. NaN fails
    // both comparisons and gives the fallback; a fraction is cut toward zero, so 2.9 reads as 2
    // and -2.9 as -2.
    return v >= -2147483648.0 && v <= 2147483647.0 ? int32_t(v) : fallback;
}

double PmacGetVariableDouble(uint32_t device, char letter, uint32_t number, double fallback)
{
    log(device, "PmacGetVariableDouble %c%u", letter, number);
    int64_t value = 0;
    if (code_fault(device, "PmacGetVariableDouble", &value))
        return double(value);
    const SlWorld *w = sl_world();
    double v = fallback;
    if (w == nullptr || w->pmac_get(device, letter, number, fallback, &v) != SIM_OK)
        return fallback;
    return v;
}

void PmacSetVariableLong(uint32_t device, char letter, uint32_t number, int32_t value)
{
    log(device, "PmacSetVariableLong %c%u %d", letter, number, int(value));
    // With no result to return, a faulted write is dropped without the caller knowing; only the
    // log line shows it was tried.
    if (code_fault(device, "PmacSetVariableLong", nullptr))
        return;
    if (const SlWorld *w = sl_world())
        w->pmac_set(device, letter, number, value);
}

void PmacSetVariableDouble(uint32_t device, char letter, uint32_t number, double value)
{
    // 17 significant digits tell any two doubles apart, so the log gives the exact value: 0.1
    // appears as 0.10000000000000001.
    log(device, "PmacSetVariableDouble %c%u %.17g", letter, number, value);
    if (code_fault(device, "PmacSetVariableDouble", nullptr))
        return;
    if (const SlWorld *w = sl_world())
        w->pmac_set(device, letter, number, value);
}

int32_t PmacGetResponseA(uint32_t device, char *reply, uint32_t max_chars, const char *command)
{
    log(device, "PmacGetResponseA %s", command ? command : "");
    // Emptied ahead of every refusal below, so a caller that ignores the result doesn't read an
    // earlier reply again.
    if (reply && max_chars > 0)
        reply[0] = 0;
    if (code_fault(device, "PmacGetResponseA", nullptr))
        return 0;
    const SlWorld *w = sl_world();
    if (w == nullptr || reply == nullptr)
        return 0;
    // The size counts the closing zero, which max_chars does not: 255 becomes 256, and the
    // caller's buffer must hold that many. The cap keeps the sum within int32_t; 0xFFFFFFFF + 1
    // would wrap to 0.
    const int32_t size = max_chars > 0x7FFFFFFE ? 0x7FFFFFFF : int32_t(max_chars + 1);
    const int32_t n = w->pmac_command(device, command ? command : "", reply, size);
    // A failed command returns 0, the same as an empty reply.
    return n < 0 ? 0 : n;
}

#ifndef PC_WITHOUT_PmacReadReady
int32_t PmacReadReady(uint32_t device)
{
    const SlWorld *w = sl_world();
    if (w == nullptr)
        return 0;
    int64_t value = 0;
    // A fault here is a character the board sends unasked (an e-stop, say).
    if (code_fault(device, "PmacReadReady", &value))
        w->pmac_push_char(device, int32_t(value & 0xFF));
    const bool ready = w->pmac_ready(device) == 1;
    // Logged only when something waits, so a host polling an idle board doesn't fill the log.
    if (ready)
        log(device, "PmacReadReady");
    return ready ? 1 : 0;
}
#endif

// Hands over one character a call as a string of its own, so a host repeats it until it returns 0.
// The buffer needs two bytes even when max_chars is 1, as the limit leaves out the zero.
int32_t PmacGetLineA(uint32_t device, char *line, uint32_t max_chars)
{
    const SlWorld *w = sl_world();
    if (line == nullptr || max_chars == 0)
        return 0;
    line[0] = 0;
    const int32_t c = w ? w->pmac_next_char(device) : -1;
    if (c < 0)
        return 0;
    line[0] = char(c);
    line[1] = 0;
    // The character is logged as its number, which keeps control characters legible.
    log(device, "PmacGetLineA %d", int(c));
    return 1;
}

int32_t PmacINTRFireEventInit(uint32_t device, void *event, uint32_t mask)
{
    log(device, "PmacINTRFireEventInit %u", mask);
    if (code_fault(device, "PmacINTRFireEventInit", nullptr))
        return 0;
    const SlWorld *w = sl_world();
    return w && w->pmac_arm(device, event) == SIM_OK ? 1 : 0;
}

int32_t PmacINTRTerminate(uint32_t device)
{
    log(device, "PmacINTRTerminate");
    const SlWorld *w = sl_world();
    // Disarming is arming with a null event. The fault plan is not asked, so a planned code can't
    // refuse it.
    return w && w->pmac_arm(device, nullptr) == SIM_OK ? 1 : 0;
}

#ifndef PC_WITHOUT_PmacFlush
int32_t PmacFlush(uint32_t device)
{
    // Succeeds even without a world, and takes nothing from the board's waiting output.
    log(device, "PmacFlush");
    return 1;
}
#endif

// Always refused, with neither the fault plan nor the board consulted; the function handed in is
// never called.
int32_t PmacINTRFuncCallInit(uint32_t device, void *, uint32_t mask)
{
    log(device, "PmacINTRFuncCallInit %u", mask);
    return 0;
}

int32_t PmacDownloadA(uint32_t device, void *, void *, void *, const char *file, int32_t, int32_t, int32_t, int32_t)
{
    log(device, "PmacDownloadA %s", file ? file : "");
    return 0;
}

void PmacAbortDownload(uint32_t device)
{
    log(device, "PmacAbortDownload");
}

void PmacSetMaxDownloadErrors(uint32_t)
{
}

#ifndef PC_WITHOUT_PmacConfigure
int32_t PmacConfigure(void *, uint32_t)
{
    return 0;
}
#endif

}  // extern "C"
