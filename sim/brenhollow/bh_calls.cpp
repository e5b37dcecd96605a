// The shapes of the substitute's entry points.
#include "sim/brenhollow/bh_calls.h"

// The format covers the arguments alone: bh_call puts the entry's name and the brackets around
// them, so axis 2 gives "StopAxis_BHW(2)".
int32_t bh_axis(const char *entry, int64_t h, uint16_t axis)
{
    SimBhwCall c = bh_args(h);
    c.axis = axis;
    return bh_call(entry, &c, "%u", unsigned(axis));
}

int32_t bh_plain(const char *entry, int64_t h)
{
    SimBhwCall c = bh_args(h);
    // "%s" with an empty text leaves nothing between the brackets.
    return bh_call(entry, &c, "%s", "");
}

int32_t bh_axis_value(const char *entry, int64_t h, uint16_t axis, double value)
{
    SimBhwCall c = bh_args(h);
    c.axis = axis;
    c.value = value;
    // Seventeen significant digits let the logged number be read back as the same double; 0.1
    // shows as 0.10000000000000001.
    return bh_call(entry, &c, "%u, %.17g", unsigned(axis), value);
}

int32_t bh_axis_flag(const char *entry, int64_t h, uint16_t axis, int32_t flag)
{
    SimBhwCall c = bh_args(h);
    c.axis = axis;
    c.flag = flag;
    return bh_call(entry, &c, "%u, %d", unsigned(axis), flag);
}

int32_t bh_flag(const char *entry, int64_t h, int32_t flag)
{
    SimBhwCall c = bh_args(h);
    c.flag = flag;
    return bh_call(entry, &c, "%d", flag);
}

int32_t bh_axis_double(const char *entry, int64_t h, uint16_t axis, double *out)
{
    SimBhwCall c = bh_args(h);
    c.axis = axis;
    // A planned fault code of 0 returns before the world runs, and the copy below then hands the
    // caller its own value back.
    c.out = out != nullptr ? *out : 0.0;   // a controller without a value leaves it as it is
    const int32_t n = bh_call(entry, &c, "%u", unsigned(axis));
    if (n == 0 && out != nullptr)
        *out = c.out;
    return n;
}
