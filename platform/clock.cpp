// The library's clock and sleep, with the process-wide time scale that tests use to speed time up.
#include "platform/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <mutex>
#include <new>
#include <sched.h>
#include <sys/time.h>

namespace {

// Library time = base + (real monotonic - real base) x scale; re-based whenever the scale changes so
// that library time never jumps.
struct Timebase {
    std::mutex lock;
    bool ready = false;
    double scale = 1.0;
    int64_t real_base_us = 0;   // monotonic, real
    int64_t mono_base_us = 0;   // monotonic, library time
    int64_t wall_base_us = 0;   // wall clock, library time
};

Timebase &timebase()
{
    // Made in place, never destroyed (threads may read it during exit), and never on the heap: a
    // thread that has run out of memory still reads the clock to stamp what it says.
    alignas(Timebase) static unsigned char room[sizeof(Timebase)];
    static Timebase *tb = new (room) Timebase;
    return *tb;
}

int64_t real_mono_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t real_wall_us()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void ensure_ready(Timebase &tb)
{
    if (!tb.ready) {
        tb.real_base_us = real_mono_us();
        tb.mono_base_us = 1000000;   // library time starts at 1 s, so that 0 never looks like "now"
        tb.wall_base_us = real_wall_us();
        tb.ready = true;
    }
}

int64_t scaled_elapsed_us(const Timebase &tb)
{
    double elapsed = double(real_mono_us() - tb.real_base_us) * tb.scale;
    return int64_t(elapsed);
}

// Sleeps the calling thread for real microseconds, through interruptions by signals.
void sleep_real_us(int64_t us)
{
    timespec req{};
    req.tv_sec = time_t(us / 1000000);
    req.tv_nsec = long((us % 1000000) * 1000);
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

}  // namespace

int64_t pl_clock_us()
{
    Timebase &tb = timebase();
    std::lock_guard<std::mutex> hold(tb.lock);
    ensure_ready(tb);
    return tb.mono_base_us + scaled_elapsed_us(tb);
}

int64_t pl_clock_ms() { return pl_clock_us() / 1000; }

int64_t pl_wall_us()
{
    Timebase &tb = timebase();
    std::lock_guard<std::mutex> hold(tb.lock);
    ensure_ready(tb);
    if (tb.scale == 1.0)
        return real_wall_us();
    return tb.wall_base_us + scaled_elapsed_us(tb);
}

int64_t pl_real_ms(int64_t ms)
{
    if (ms <= 0)
        return 0;
    double scale = pl_time_scale();
    double real = std::ceil(double(ms) / scale);
    if (real < 1.0)
        return 1;
    if (real > 9.0e15)
        return int64_t(9.0e15);
    return int64_t(real);
}

void pl_sleep_ms(int64_t ms)
{
    int64_t real = pl_real_ms(ms);
    if (real <= 0) {
        sched_yield();
        return;
    }
    sleep_real_us(real * 1000);
}

void pl_sleep_us(int64_t us)
{
    if (us <= 0) {
        sched_yield();
        return;
    }
    double real = std::ceil(double(us) / pl_time_scale());
    sleep_real_us(int64_t(real > 9.0e18 ? 9.0e18 : real));
}

void pl_set_time_scale(double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    Timebase &tb = timebase();
    std::lock_guard<std::mutex> hold(tb.lock);
    ensure_ready(tb);
    int64_t now_real = real_mono_us();
    int64_t elapsed = scaled_elapsed_us(tb);
    bool was_real = tb.scale == 1.0;
    tb.mono_base_us += elapsed;
    tb.wall_base_us = was_real ? real_wall_us() : tb.wall_base_us + elapsed;
    tb.real_base_us = now_real;
    tb.scale = scale;
}

double pl_time_scale()
{
    Timebase &tb = timebase();
    std::lock_guard<std::mutex> hold(tb.lock);
    return tb.scale;
}
