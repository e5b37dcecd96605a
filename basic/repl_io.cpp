// Output of the read-eval loop and program loading, echoed to the log file.
#include "basic/repl_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "basic/bic.h"

namespace {

void write_text(Channel *ch, const char *text, size_t length)
{
    if (ch->stream == nullptr || length == 0)
        return;
    std::fwrite(text, 1, length, ch->stream);
    std::fflush(ch->stream);
    const char *last_lf = static_cast<const char *>(memrchr(text, '\n', length));
    if (last_lf != nullptr)
        ch->column = static_cast<uint32_t>(text + length - last_lf - 1);
    else
        ch->column += static_cast<uint32_t>(length);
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
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    const char *text = small;
    char *big = nullptr;
    if (static_cast<size_t>(n) >= sizeof small) {
        big = new (std::nothrow) char[static_cast<size_t>(n) + 1];
        if (big != nullptr) {
            std::vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
            text = big;
        } else {
            n = sizeof small - 1;  // keep what fits
        }
    }
    va_end(again);
    write_text(&bic->out, text, static_cast<size_t>(n));
    write_text(&bic->log, text, static_cast<size_t>(n));
    delete[] big;
}
