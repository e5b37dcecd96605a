// Glue between the console, the interpreter and the library: print hook and status checks.
#include "console/startup/host_glue.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "basic/run_error.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_string.h"
#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "platform/write_now.h"

int32_t fgInitStatus = 0;
const char TRACE_PHASE_ACQUISITION[] = "acquisition";

int BasicPrintHook(const char *format, ...)
{
    if (bic == nullptr)
        return 0;
    va_list args;
    if (pl_end_signal_forced_here()) {
        // The forced end's power-off, beside a main thread that may be stuck in a write: what it says
        // goes to standard error, never waiting on a reader (nor on the channels' lock).
        char text[512];
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        pl_say_now(text);
        return 0;
    }
    va_start(args, format);
    const std::string text = u_vformat(format, args);
    va_end(args);
    // Lines come from the bridge library's thread and the CAN threads too: each stays whole, and no
    // stream is closed under it.
    std::lock_guard<std::recursive_mutex> lock(ChannelsLock());
    const bool session = pl_break_on_session_thread();
    const bool printer_open = bic->printer.stream != nullptr;
    Channel *first = printer_open ? &bic->printer : &bic->out;
    Channel *second = printer_open ? nullptr : &bic->log;
    // Held as every write there: a printer or log whose reader stopped reading is closed at the
    // user's stop, which also stops the statement that prints (its library cannot be interrupted by
    // an error); another thread leaves a stream that failed to the session's thread, which reports
    // and closes it.
    errno = 0;
    Channel *stopped = HeldWrite(first, second, session ? OnStop::Return : OnStop::Leave,
                                 [&](Channel *ch, FILE *stream) {
                                     if (!session && std::ferror(stream))
                                         return;
                                     std::fwrite(text.data(), 1, text.size(), stream);
                                     ch->column = 0;
                                     std::fflush(stream);
                                 });
    // The console's own output whose reader has gone ends the session, whoever met it.
    if (!printer_open)
        EndIfOutputBroken();
    if (stopped != nullptr) {
        SayWriteStopped(stopped);
        if (!pl_break_holds_stopping()) {
            CountBreak();
            CountBreak();
        }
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
