// Wall-clock and performance-counter timing, time texts, sleeping and time-stamped lines.
#include "core/util_time.h"

#include "core/err.h"
#include "core/hooks.h"
#include "platform/clock.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

double stopwatch_start = 0.0;

constexpr int64_t perf_frequency = 1000000;   // ticks per second
int64_t perf_overhead = -1;                   // not yet measured
int64_t perf_previous = 0;

bool tz_ready = false;

void ensure_tz()
{
    if (!tz_ready) {
        tzset();
        tz_ready = true;
    }
}

int32_t clamp32(double v)
{
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int32_t(v);
}

void format_local(time_t t, char *buffer)
{
    ensure_tz();
    struct tm local {};
    if (!localtime_r(&t, &local) || std::strftime(buffer, 40, "%Y-%m-%d %H:%M:%S", &local) == 0)
        std::snprintf(buffer, 40, "0000-00-00 00:00:00");
}

}  // namespace

void u_get_time(int64_t *seconds, int64_t *microseconds)
{
    ensure_tz();
    int64_t us = pl_wall_us();
    if (seconds)
        *seconds = us / 1000000;
    if (microseconds)
        *microseconds = (us % 1000000) / 1000 * 1000;
}

double u_time_sec()
{
    int64_t s = 0, us = 0;
    u_get_time(&s, &us);
    return double(s) + double(us) / 1e6;
}

void u_timer_start() { stopwatch_start = u_time_sec(); }

double u_timer_elapsed() { return u_time_sec() - stopwatch_start; }

int64_t u_perf_count() { return pl_clock_us(); }

void u_perf_calibrate()
{
    int64_t first = u_perf_count();
    int64_t second = u_perf_count();
    perf_overhead = second - first;
    perf_previous = second;
}

int32_t u_perf_lap_us()
{
    if (perf_overhead == -1)
        u_perf_calibrate();
    int64_t now = u_perf_count();
    double us = double(now - perf_previous) * 1e6 / double(perf_frequency) - double(perf_overhead);
    perf_previous = now;
    return us < 0.0 ? 0 : clamp32(us);
}

int32_t u_perf_diff_us(int64_t first, int64_t second)
{
    double us = 1e6 * double(second - first) / double(perf_frequency);
    return clamp32(std::round(us));   // round half away from zero
}

int32_t u_perf_since_us()
{
    if (perf_overhead == -1)
        u_perf_calibrate();
    int64_t ticks = u_perf_count() - perf_overhead;
    // A 32-bit count of microseconds wraps after about 35 minutes; wrap it rather than overflow.
    return int32_t(uint32_t(uint64_t(ticks * (1000000 / perf_frequency))));
}

int64_t u_get_ticks() { return 0; }

void u_timestamp(char *buffer)
{
    if (!buffer)
        return;
    format_local(time_t(pl_wall_us() / 1000000), buffer);
}

void u_format_timestamp(time_t time, char *buffer)
{
    if (buffer)
        format_local(time, buffer);
}

void u_format_hms(char *buffer, double seconds)
{
    if (!buffer)
        return;
    // Beyond 99999 hours the text would not fit any buffer the callers pass: treat it as not known.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 99999.0 * 3600.0) {
        std::memcpy(buffer, "        ", 9);
        return;
    }
    double hours = std::floor(seconds / 3600.0);
    double minutes = std::floor((seconds - hours * 3600.0) / 60.0);
    double rest = seconds - hours * 3600.0 - minutes * 60.0;
    std::snprintf(buffer, 16, "%02.0f:%02.0f:%02.0f", hours, minutes, rest);
}

void u_sleep_ms(int64_t milliseconds) { pl_sleep_ms(milliseconds); }

int32_t u_wait_ms(int64_t milliseconds)
{
    // Library time in microseconds; a wait beyond what the clock can count lasts as long as it can.
    const int64_t total_us = milliseconds > INT64_MAX / 2000 ? INT64_MAX / 2 : milliseconds * 1000;
    const int64_t end_us = pl_clock_us() + (total_us > 0 ? total_us : 0);
    for (;;) {
        if (u_abort_requested() != 0)
            return ERR_WEXHAVEN_ABORTED;
        const int64_t left_us = end_us - pl_clock_us();
        if (left_us <= 0)
            return 0;
        // The slice: at most the poll period of library time and of real time.
        double slice_us = double(U_WAIT_POLL_REAL_MS) * 1000.0 * pl_time_scale();
        if (slice_us > double(U_WAIT_POLL_MS) * 1000.0)
            slice_us = double(U_WAIT_POLL_MS) * 1000.0;
        const int64_t slice = left_us < int64_t(slice_us) ? left_us : int64_t(slice_us);
        pl_sleep_us(slice > 0 ? slice : 1);
        u_yield_hook();
    }
}

void u_log_stamped(const char *format, ...)
{
    char stamp[40];
    u_timestamp(stamp);
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    // One call, so that a line from another thread never lands between the stamp and the message.
    u_print_hook("%s %s", stamp, message);
}
