// Output of the read-eval loop and program loading, echoed to the log file.
#include "basic/repl_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/bic.h"
#include "core/util_string.h"

namespace {

void write_text(Channel *ch, const char *text, size_t length)
{
    if (ch->stream == nullptr || length == 0)
        return;
    std::fwrite(text, 1, length, ch->stream);
    std::fflush(ch->stream);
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
        std::fputc('\n', ch->stream);
        std::fflush(ch->stream);
        ch->column = 0;
    }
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
