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
#include "basic/lexer.h"
#include "core/util_string.h"
#include "platform/end_signal.h"
#include "platform/file_open.h"
#include "platform/process.h"

namespace {

// What the log is owed while it waits on a reader (a FIFO, a pipe, a terminal): what the console
// writes there as it waits for the next line (the prompt, the line end a Ctrl-C or an end of input at
// the prompt gives), until that line has been read, so that a reader that does not read never keeps
// the line unread; then, for the line that ends the session, that line too until the instrument is
// off. The log's column already counts what is owed. In room of its own, since quitting takes no memory.
constexpr size_t kOwedRoom = 64;
char g_kept[kOwedRoom + LINE_BUF_SIZE];
size_t g_kept_length = 0;
bool g_kept_ends_session = false;   // the kept text ends with the echo of the line that ends the session

bool waits_on_reader(FILE *stream)
{
    return pl_regular_within(stream) == EINVAL;
}

// The channel's column once the text is in. A UTF-8 character takes one column.
void follow_column(Channel *ch, const char *text, size_t length)
{
    const char *last_lf = static_cast<const char *>(memrchr(text, '\n', length));
    if (last_lf != nullptr)
        ch->column = static_cast<uint32_t>(u_text_chars(last_lf + 1, size_t(text + length - last_lf - 1)));
    else
        ch->column += static_cast<uint32_t>(u_text_chars(text, length));
}

// What the log is owed goes in before anything else the console writes there.
void write_owed()
{
    if (g_kept_length == 0 || g_kept_ends_session)
        return;
    const size_t length = g_kept_length;
    g_kept_length = 0;
    if (bic->log.stream != nullptr)
        HeldText(&bic->log, g_kept, length, OnStop::Say);
}

void write_text(Channel *ch, const char *text, size_t length)
{
    if (ch == &bic->log)
        write_owed();
    if (ch->stream == nullptr || length == 0)
        return;
    // A log file whose reader stopped reading is closed at the user's stop; the output says why.
    HeldText(ch, text, length, OnStop::Say);
    if (ch->stream != nullptr)
        follow_column(ch, text, length);
}

// Text for the log as the console waits for the next line: owed to a log that waits on a reader,
// written at once into any other.
void owe_log(const char *text, size_t length)
{
    if (bic->log.stream == nullptr)
        return;
    g_kept_ends_session = false;   // a `quit` kept though the session went on (its line refused) is owed now
    if (g_kept_length + length > kOwedRoom)
        write_owed();   // a prompt given again and again, a Ctrl-C after another: the oldest go in now
    if (length > kOwedRoom || !waits_on_reader(bic->log.stream)) {
        write_text(&bic->log, text, length);
        return;
    }
    std::memcpy(g_kept + g_kept_length, text, length);
    g_kept_length += length;
    follow_column(&bic->log, text, length);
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

void ReplLogPrompt(const char *prompt)
{
    if (bic->log.stream == nullptr)
        return;
    if (bic->log.column > 0)
        owe_log("\n", 1);
    owe_log(prompt, std::strlen(prompt));
}

void ReplEndPromptLine()
{
    write_text(&bic->out, "\n", 1);
    owe_log("\n", 1);
}

void ReplEchoLine(const char *line, size_t length, bool session_input)
{
    if (bic->log.stream == nullptr) {
        g_kept_length = 0;
        g_kept_ends_session = false;
        return;
    }
    // The line that ends the session goes into a log that waits on a reader once the instrument is
    // off, with the prompt before it: a reader that does not read must not keep the instrument on.
    if (session_input && LineIsQuit(line) && g_kept_length + length <= sizeof g_kept &&
        waits_on_reader(bic->log.stream)) {
        std::memcpy(g_kept + g_kept_length, line, length);
        g_kept_length += length;
        g_kept_ends_session = true;
    } else {
        ReplWriteLog(line, length);
    }
    bic->log.column = 0;
}

void ReplWriteKeptEcho()
{
    const size_t length = g_kept_length;
    g_kept_length = 0;
    g_kept_ends_session = false;
    if (length == 0 || bic->log.stream == nullptr)
        return;
    // Into the log's buffer only: it goes out with what the power-off said there, after the console's
    // own output has said it.
    HeldWrite(&bic->log, nullptr, OnStop::Say,
              [length](Channel *, FILE *stream) { std::fwrite(g_kept, 1, length, stream); });
}

void ReplPrintf(const char *format, ...)
{
    // Formatted on the stack (a line and its message fit): saying that memory ran out needs none. A
    // longer text takes the heap, and without it is cut.
    char small[LINE_BUF_SIZE + 512];
    va_list args;
    va_start(args, format);
    std::string large;
    const FormattedText formatted = u_vformat_within(small, sizeof small, &large, format, args);
    va_end(args);
    write_text(&bic->out, formatted.text, formatted.size);
    write_text(&bic->log, formatted.text, formatted.size);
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
