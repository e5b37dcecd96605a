// The shapes of the substitute's entry points: an axis (or channel) and what goes in or comes out.
#pragma once

#include <cstdint>

#include "sim/brenhollow/bh_shell.h"

// Logged as "<entry>(<axis>)".
int32_t bh_axis(const char *entry, int64_t h, uint16_t axis);
// Logged as "<entry>()".
int32_t bh_plain(const char *entry, int64_t h);
// "<entry>(<axis>, <value>)": a double in.
int32_t bh_axis_value(const char *entry, int64_t h, uint16_t axis, double value);
// "<entry>(<axis>, <flag>)": a flag or mode in.
int32_t bh_axis_flag(const char *entry, int64_t h, uint16_t axis, int32_t flag);
// "<entry>(<flag>)".
int32_t bh_flag(const char *entry, int64_t h, int32_t flag);

// An answer out (untouched on failure): a double, or a word of the output's type.
int32_t bh_axis_double(const char *entry, int64_t h, uint16_t axis, double *out);
template <typename T>
int32_t bh_axis_word(const char *entry, int64_t h, uint16_t axis, T *out)
{
    SimBhwCall c = bh_args(h);
    c.axis = axis;
    const int32_t n = bh_call(entry, &c, "%u", unsigned(axis));
    if (n == 0 && out != nullptr)
        *out = T(c.word);
    return n;
}
template <typename T>
int32_t bh_word(const char *entry, int64_t h, T *out)
{
    SimBhwCall c = bh_args(h);
    const int32_t n = bh_call(entry, &c, "%s", "");
    if (n == 0 && out != nullptr)
        *out = T(c.word);
    return n;
}
