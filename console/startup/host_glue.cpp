// Glue between the console, the interpreter and the library: print hook and status checks.
#include "console/startup/host_glue.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "basic/bic.h"
#include "basic/break_count.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "basic/run_error.h"
#include "core/err.h"
#include "core/hooks.h"
#include "platform/break_signal.h"
#include "platform/end_signal.h"
#include "platform/write_now.h"

int32_t fgInitStatus = 0;
const char TRACE_PHASE_ACQUISITION[] = "acquisition";

namespace {

// A library line is formatted here, on the stack: saying that something failed never needs memory,
// whichever thread says it (a thread that ran out of it says so too). Longer lines, rare, are
// formatted again straight onto each stream they go to, which takes no memory either.
constexpr size_t kLineRoom = 1024;

struct LibraryLine {
    const char *format;
    va_list *args;
    char text[kLineRoom];
    int length;   // the whole line's length; negative: it could not be formatted
    bool whole() const { return length >= 0 && size_t(length) < sizeof text; }
};

void write_line(LibraryLine &line, FILE *stream)
{
    if (line.whole()) {
        std::fwrite(line.text, 1, size_t(line.length), stream);
        return;
    }
    if (line.length < 0)
        return;
    va_list again;
    va_copy(again, *line.args);
    std::vfprintf(stream, line.format, again);
    va_end(again);
}

}  // namespace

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
    LibraryLine line;
    line.format = format;
    line.args = &args;
    {
        va_list first;
        va_copy(first, args);
        line.length = std::vsnprintf(line.text, sizeof line.text, format, first);
        va_end(first);
    }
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
                                     write_line(line, stream);
                                     ch->column = 0;
                                     std::fflush(stream);
                                 });
    va_end(args);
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
