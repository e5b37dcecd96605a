// Arguments and results of the instrument functions: reading an Integer or Real argument and filling
// the result cell with an Integer, a Real or a new string temporary.
#pragma once

#include <cstdint>
#include <cstring>

#include "basic/value.h"

namespace instfn {

// An Integer argument (a pointer to a signed 32-bit value).
inline int32_t int_arg(void *arg)
{
    int32_t value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

// An Integer argument handed to a field or register narrower than an Integer: one outside low to high
// is error 104 naming that range, never its low bits.
inline int32_t int_arg_in(void *arg, int32_t low, int32_t high)
{
    return IntInRange(int_arg(arg), low, high);
}

inline void set_int(void *result, int32_t value)
{
    std::memcpy(result, &value, sizeof value);
}

// A Real argument (a pointer to a double) and a Real result.
inline double real_arg(void *arg)
{
    double value;
    std::memcpy(&value, arg, sizeof value);
    return value;
}

inline void set_real(void *result, double value)
{
    std::memcpy(result, &value, sizeof value);
}

// A new string temporary holding the text (cut at the temporary's length).
inline void set_string(void *result, const char *text)
{
    char *temp = StringTemp();
    std::strncpy(temp, text, STRING_TEMP_TEXT);
    temp[STRING_TEMP_TEXT] = '\0';
    std::memcpy(result, &temp, sizeof temp);
}

}  // namespace instfn
