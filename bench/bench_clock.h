// Helpers shared by the benchmark programs: the calling thread's CPU clock (so that other work on the
// machine waiting for a core is not counted) and a print hook that keeps the library quiet.
#pragma once

#include <ctime>

// Seconds of CPU time the calling thread has used.
inline double bench_thread_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// A print hook that prints nothing.
inline int bench_quiet_print(const char *, ...)
{
    return 0;
}
