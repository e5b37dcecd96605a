// Output of the read-eval loop and program loading, echoed to the log file.
#include "basic/repl_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "basic/channel_io.h"
#include "basic/held_write.h"
#include "core/util_string.h"
#include "platform/end_signal.h"
#include "platform/process.h"

namespace {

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

void ReplPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = u_vformat(format, args);
    va_end(args);
    write_text(&bic->out, text.data(), text.size());
    write_text(&bic->log, text.data(), text.size());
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
