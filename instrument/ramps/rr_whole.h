// Whole parts of the ramp code's computed values, kept inside the 32-bit range.
#pragma once

#include <cmath>
#include <cstdint>

// The integer part of v (toward zero), clamped to the 32-bit range; 0 for a value that is not finite.
inline int32_t rr_whole(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
