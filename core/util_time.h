// Wall-clock and performance-counter timing, the library's time text, sleeping, and the
// time-stamped message line.
#pragma once

#include <cstdint>
#include <ctime>

// Wall-clock time since the epoch; the microseconds are whole milliseconds times 1000.
void u_get_time(int64_t *seconds, int64_t *microseconds);
// Wall-clock seconds with the fraction; the clock of every library time-out.
double u_time_sec();
// The process-wide stopwatch.
void u_timer_start();
double u_timer_elapsed();

// Performance counter (microsecond ticks of the library's monotonic clock).
void u_perf_calibrate();
int32_t u_perf_lap_us();
int64_t u_perf_count();
int32_t u_perf_diff_us(int64_t first, int64_t second);
int32_t u_perf_since_us();
int64_t u_get_ticks();   // always 0

// The time text "%Y-%m-%d %H:%M:%S" (local time, 19 characters); the buffer holds at least 40 bytes.
void u_timestamp(char *buffer);
void u_format_timestamp(time_t time, char *buffer);
// "%02.0f:%02.0f:%02.0f" hours, minutes, seconds; eight blanks for a time not known (HUGE_VAL or any
// value that is not finite or whose hours would need more than five digits). Buffer of 16 bytes.
void u_format_hms(char *buffer, double seconds);
// Sleeps the calling thread (library time; a value of 0 or less only yields). A pause that must
// last whole (a device settling); a wait the user may want to end early is u_wait_ms.
void u_sleep_ms(int64_t milliseconds);
// A wait the user may cut short with Ctrl-C: it lasts the given library time, but asks the abort
// hook before it starts and again at least every U_WAIT_POLL_MS of library time (and every
// U_WAIT_POLL_REAL_MS of real time, so that a slowed-down clock answers as fast), calling the yield
// hook between. ERR_WEXHAVEN_ABORTED as soon as the hook asks to stop, 0 once the time has passed.
constexpr int64_t U_WAIT_POLL_MS = 100;
constexpr int64_t U_WAIT_POLL_REAL_MS = 50;
int32_t u_wait_ms(int64_t milliseconds);

// Prints the time text, a blank and the formatted message (under 512 characters) through
// u_print_hook; no line feed is added.
void u_log_stamped(const char *format, ...) __attribute__((format(printf, 1, 2)));
