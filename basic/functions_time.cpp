// Time built-in functions: date$, time$ and timedate.
#include <cstdio>
#include <ctime>

#include "basic/functions.h"
#include "basic/functions_internal.h"
#include "core/util_time.h"

namespace {

constexpr int32_t kYearSeconds = 31536000;  // 365 days: shorter arguments are durations

const char *const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The broken-down time of an argument: a duration in UTC, a calendar time in local time.
bool broken_down(int32_t seconds, struct tm *out)
{
    time_t t = seconds < 0 ? 0 : seconds;
    if (t < kYearSeconds)
        return gmtime_r(&t, out) != nullptr;
    return localtime_r(&t, out) != nullptr;
}

}  // namespace

int FuncTime0(int32_t id, void *result)
{
    if (id != FN_TIMEDATE)
        return 0;
    *static_cast<double *>(result) = u_time_sec();
    return 1;
}

int FuncTime1(int32_t id, void *result, void *a1)
{
    if (id != FN_DATE && id != FN_TIME)
        return 0;
    struct tm tm {};
    char text[32] = "";
    if (broken_down(*static_cast<int32_t *>(a1), &tm)) {
        // The fields of the standard 24-character time text "Thu Jan  1 00:00:00 1970".
        if (id == FN_DATE)
            std::snprintf(text, sizeof text, "%s %s %2d %d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                          tm.tm_mday, tm.tm_year + 1900);
        else
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    *static_cast<char **>(result) = TempCopy(text, -1);
    return 1;
}
