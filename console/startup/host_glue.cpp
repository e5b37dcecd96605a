// Glue between the console, the interpreter and the library: print hook and status checks.
#include "console/startup/host_glue.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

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
#include "platform/files.h"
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

// What the library said, while the end switched the instrument off, to each channel that waits on a
// reader, in the order the channels were first written; under ChannelsLock().
struct HeldPrints {
    Channel *channel;
    std::string text;
};
bool g_holding_prints = false;
std::vector<HeldPrints> g_held_prints;

// A channel whose stream may wait on its reader: anything but a regular file.
bool waits_on_a_reader(const Channel *ch)
{
    PlFileInfo info{};
    return ch != nullptr && ch->stream != nullptr && pl_stream_info(ch->stream, info) && !info.is_regular;
}

// Under ChannelsLock(), while the power-off runs: the line is kept for a channel that waits on a
// reader (true), when memory can keep it; otherwise it is written now, as at any other time.
bool kept_for_later(Channel *ch, LibraryLine &line)
{
    if (line.length < 0)
        return false;
    try {
        // Asking what the stream is may take memory too (a file's extended attributes).
        if (!waits_on_a_reader(ch))
            return false;
        std::string text;
        if (line.whole()) {
            text.assign(line.text, size_t(line.length));
        } else {
            va_list again;
            va_copy(again, *line.args);
            text = u_vformat(line.format, again);
            va_end(again);
        }
        for (HeldPrints &held : g_held_prints) {
            if (held.channel == ch) {
                held.text += text;
                return true;
            }
        }
        g_held_prints.push_back(HeldPrints{ch, std::move(text)});
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Under ChannelsLock(): the library's text written on its channels by put(stream), held as every
// write there: a printer or log whose reader stopped reading is closed at the user's stop, which also
// stops the statement that prints (its library cannot be interrupted by an error); another thread
// leaves a stream that failed to the session's thread, which reports and closes it.
template <typename Put>
void write_print(Channel *first, Channel *second, bool session, Put put)
{
    errno = 0;
    Channel *stopped = HeldWrite(first, second, session ? OnStop::Return : OnStop::Leave,
                                 [&](Channel *ch, FILE *stream) {
                                     if (!session && std::ferror(stream))
                                         return;
                                     put(stream);
                                     ch->column = 0;
                                     std::fflush(stream);
                                 });
    // The console's own output whose reader has gone ends the session, whoever met it.
    if (first == &bic->out)
        EndIfOutputBroken();
    if (stopped != nullptr) {
        SayWriteStopped(stopped);
        if (!pl_break_holds_stopping()) {
            CountBreak();
            CountBreak();
        }
    }
}

// A library line to the printer when open, else to the output channel and the log file; with
// output_only, to the output channel alone.
void say_library_line(bool output_only, const char *format, va_list given)
{
    if (bic == nullptr)
        return;
    va_list args;
    va_copy(args, given);
    if (pl_end_signal_forced_here()) {
        // The forced end's power-off, beside a main thread that may be stuck in a write: what it says
        // goes to standard error, never waiting on a reader (nor on the channels' lock).
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        pl_say_now(text);
        return;
    }
    LibraryLine line;
    line.format = format;
    line.args = &args;
    {
        va_list first;
        va_copy(first, args);
        line.length = std::vsnprintf(line.text, sizeof line.text, format, first);
        va_end(first);
    }
    {
        // Lines come from the bridge library's thread and the CAN threads too: each stays whole, and
        // no stream is closed under it.
        std::lock_guard<std::recursive_mutex> lock(ChannelsLock());
        const bool printer_open = !output_only && bic->printer.stream != nullptr;
        Channel *first = printer_open ? &bic->printer : &bic->out;
        Channel *second = printer_open || output_only ? nullptr : &bic->log;
        if (g_holding_prints) {
            if (kept_for_later(first, line))
                first = nullptr;
            if (kept_for_later(second, line))
                second = nullptr;
        }
        if (first != nullptr || second != nullptr)
            write_print(first, second, pl_break_on_session_thread(),
                        [&line](FILE *stream) { write_line(line, stream); });
    }
    va_end(args);
}

}  // namespace

int BasicPrintHook(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    say_library_line(false, format, args);
    va_end(args);
    return 0;
}

int BasicStdoutHook(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    say_library_line(true, format, args);
    va_end(args);
    return 0;
}

void HoldPrintsThatWait()
{
    std::lock_guard<std::recursive_mutex> lock(ChannelsLock());
    g_holding_prints = true;
}

void WriteHeldPrints()
{
    std::lock_guard<std::recursive_mutex> lock(ChannelsLock());
    g_holding_prints = false;
    std::vector<HeldPrints> held;
    held.swap(g_held_prints);
    // The console's own output first: it says the instrument is off before a reader of the log or
    // the printer that does not read holds the rest.
    for (const HeldPrints &prints : held)
        write_print(prints.channel, nullptr, true, [&prints](FILE *stream) {
            std::fwrite(prints.text.data(), 1, prints.text.size(), stream);
        });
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
