// The library's clock and sleep: a monotonic millisecond clock, a wall clock and sleeping, all of
// which a test may speed up with one process-wide time scale.
#pragma once

#include <cstdint>

// Milliseconds on a monotonic clock (arbitrary origin), scaled: with scale s, s ms pass per real ms.
int64_t pl_clock_ms();
// Microseconds on the same scaled monotonic clock (origin near the first use in the process).
int64_t pl_clock_us();
// Microseconds since the epoch on the wall clock; runs at the same scaled rate as pl_clock_ms.
int64_t pl_wall_us();
// Sleeps the calling thread for the given (scaled) milliseconds; 0 or less just yields.
void pl_sleep_ms(int64_t ms);
// Sleeps the calling thread for the given (scaled) microseconds; 0 or less just yields.
void pl_sleep_us(int64_t us);
// Converts a scaled duration to the real milliseconds a wait must last (at least 1 for ms > 0).
int64_t pl_real_ms(int64_t ms);

// Sets how fast library time runs compared with real time (1.0 = real time; 100.0 makes a
// 5000 ms wait last 50 ms). Values not above 0 are ignored. Meant for tests.
void pl_set_time_scale(double scale);
double pl_time_scale();
