// Output of the read-eval loop and program loading, echoed to the log file.
#include "basic/repl_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "core/util_string.h"
#include "platform/end_signal.h"
#include "platform/file_open.h"
#include "platform/process.h"

namespace {

// The echo of the line that ends the session, kept for a log that waits on a reader until the
// instrument is off; in room of its own, since quitting takes no memory.
char g_kept_echo[LINE_BUF_SIZE];
size_t g_kept_length = 0;

void write_text(Channel *ch, const char *text, size_t length)
{
    if (ch->stream == nullptr || length == 0)
        return;
    // A log file whose reader stopped reading is closed at the user's stop; the output says why.
    HeldText(ch, text, length, OnStop::Say);
    if (ch->stream == nullptr)
        return;
    // A UTF-8 character takes one column.
    const char *last_lf = static_cast<const char *>(memrchr(text, '\n', length));
    if (last_lf != nullptr)
        ch->column = static_cast<uint32_t>(u_text_chars(last_lf + 1, size_t(text + length - last_lf - 1)));
    else
        ch->column += static_cast<uint32_t>(u_text_chars(text, length));
}

}  // namespace

void ReplEndLine(Channel *ch)
{
    if (ch->stream != nullptr && ch->column > 0) {
        write_text(ch, "\n", 1);
        ch->column = 0;
    }
}

void ReplWriteLog(const char *text)
{
    write_text(&bic->log, text, std::strlen(text));
}

void ReplWriteLog(const char *text, size_t length)
{
    write_text(&bic->log, text, length);
}

void ReplEchoLine(const char *line, size_t length, bool ends_session)
{
    if (bic->log.stream == nullptr)
        return;
    // A log that waits on its reader (a FIFO, a pipe, a terminal) gets the echo of the line that ends
    // the session once the instrument is off: a reader that does not read must not keep it on.
    if (ends_session && length <= sizeof g_kept_echo && pl_regular_within(bic->log.stream) == EINVAL) {
        std::memcpy(g_kept_echo, line, length);
        g_kept_length = length;
    } else {
        ReplWriteLog(line, length);
    }
    bic->log.column = 0;
}

void ReplWriteKeptEcho()
{
    const size_t length = g_kept_length;
    g_kept_length = 0;
    if (length == 0 || bic->log.stream == nullptr)
        return;
    // Into the log's buffer only: it goes out with what the power-off said there, after the console's
    // own output has said it.
    HeldWrite(&bic->log, nullptr, OnStop::Say,
              [length](Channel *, FILE *stream) { std::fwrite(g_kept_echo, 1, length, stream); });
    bic->log.column = 0;
}

void ReplPrintf(const char *format, ...)
{
    // Formatted on the stack (a line and its message fit): saying that memory ran out needs none. A
    // longer text takes the heap, and without it is cut.
    char small[LINE_BUF_SIZE + 512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string large;
    if (length >= static_cast<int>(sizeof small)) {
        try {
            large = u_vformat(format, again);
        } catch (const std::bad_alloc &) {
        }
    }
    va_end(again);
    const char *text = large.empty() ? small : large.data();
    size_t size = large.size();
    if (large.empty())
        size = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof small - 1);
    write_text(&bic->out, text, size);
    write_text(&bic->log, text, size);
}

void ReportChildEndedAtBreak(const char *what)
{
    if (!pl_child_ended_at_break())
        return;
    ReplEndLine(&bic->out);
    if (bic->log.stream != nullptr)
        ReplEndLine(&bic->log);
    if (pl_end_signal_pending() != 0)
        ReplPrintf("'%s' was ended as the session ends.\n", what);
    else
        ReplPrintf("'%s' went on after a second Ctrl-C: it has been ended.\n", what);
}
