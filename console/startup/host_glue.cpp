// Glue between the console, the interpreter and the library: print hook and status checks.
#include "console/startup/host_glue.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "basic/bic.h"
#include "basic/run_error.h"
#include "core/err.h"
#include "core/hooks.h"
#include "platform/end_signal.h"
#include "platform/write_now.h"

int32_t fgInitStatus = 0;
const char TRACE_PHASE_ACQUISITION[] = "acquisition";

namespace {

void format_onto(Channel *ch, const char *format, va_list args)
{
    std::vfprintf(ch->stream, format, args);
    ch->column = 0;
}

}  // namespace

int BasicPrintHook(const char *format, ...)
{
    if (bic == nullptr)
        return 0;
    va_list args;
    if (pl_end_signal_forced_here()) {
        // The forced end's power-off, beside a main thread that may be stuck in a write: what it says
        // goes to standard error, never waiting on a reader.
        char text[512];
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        pl_say_now(text);
        return 0;
    }
    // Lines come from the bridge library's thread and the CAN threads too: each stays whole.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const bool printer_open = bic->printer.stream != nullptr;
    Channel *target = printer_open ? &bic->printer : &bic->out;
    if (target->stream != nullptr) {
        va_start(args, format);
        format_onto(target, format, args);
        va_end(args);
        std::fflush(target->stream);
    }
    if (!printer_open && bic->log.stream != nullptr) {
        va_start(args, format);
        format_onto(&bic->log, format, args);
        va_end(args);
        std::fflush(bic->log.stream);
    }
    return 0;
}

void CheckLibError(int32_t status)
{
    if (status == 0)
        return;
    RunError(BE_WX, "Wexhaven: %s", err_name(status));
}

void NotAvailable()
{
    RunError(BE_WX, "Wexhaven: %s", err_name(ERR_NOT_IMPLEMENTED));
}

void TracePhase(const char *phase, int begin)
{
    static uint8_t acquisition_on = 0;
    static uint8_t other_on = 0;
    // Only that very text object counts as the acquisition phase.
    uint8_t &flag = phase == TRACE_PHASE_ACQUISITION ? acquisition_on : other_on;
    if (begin && !flag) {
        u_print_hook("Begin %s\n", phase);
        flag = 1;
    } else if (!begin && flag) {
        u_print_hook("End %s\n", phase);
        flag = 0;
    }
}
