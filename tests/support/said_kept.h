// What the library's print hook says, kept in a buffer of static storage: where memory is refused on
// purpose, saying must take none. Install said_kept::keep as u_print_hook (core/hooks.h); text() is
// what it kept since forget() (cut at 8 KB).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace said_kept {

inline char g_text[8192];
inline size_t g_length = 0;

inline int vkeep(const char *format, va_list args)
{
    const int n = std::vsnprintf(g_text + g_length, sizeof g_text - g_length, format, args);
    if (n > 0)
        g_length = std::min(sizeof g_text - 1, g_length + size_t(n));
    return n;
}

inline int keep(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vkeep(format, args);
    va_end(args);
    return n;
}

inline const char *text() { return g_text; }
inline size_t length() { return g_length; }

inline void forget()
{
    g_length = 0;
    g_text[0] = '\0';
}

}  // namespace said_kept
