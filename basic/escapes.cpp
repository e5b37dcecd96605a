// Escape processing: the text of a string literal turned into its value.
#include "basic/compile_error.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "core/serial_port.h"
#include "basic/value.h"

void ProcessEscapes(const char *src, char *dst)
{
    while (*src != '\0') {
        char c = *src++;
        if ((c == '\'' || c == '"') && *src == c) {  // a doubled quote stands for one
            *dst++ = c;
            ++src;
            continue;
        }
        if (c != '\\') {
            *dst++ = c;
            continue;
        }
        char e = *src;
        if (e == '\0')  // a backslash at the end gives nothing
            break;
        ++src;
        if (e >= '0' && e <= '9') {
            unsigned v = static_cast<unsigned>(e - '0');
            for (int i = 0; i < 2 && *src >= '0' && *src <= '9'; ++i)
                v = 8 * v + static_cast<unsigned>(*src++ - '0');
            v &= 0xFFu;
            if (v == 0)
                CompileError("\\0 ignored.");
            else
                *dst++ = static_cast<char>(v);
            continue;
        }
        switch (e) {
        case 'b': *dst++ = '\b'; break;
        case 'f': *dst++ = '\f'; break;
        case 'n': *dst++ = '\n'; break;
        case 'r': *dst++ = '\r'; break;
        case 't': *dst++ = '\t'; break;
        case 'v': *dst++ = '\v'; break;
        default: *dst++ = e; break;  // quotes, backslash and every other character stand for themselves
        }
    }
    *dst = '\0';
}
