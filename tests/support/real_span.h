// The real time around a wait of library time. A busy machine stretches any wait, so a test bounds
// the library time a wait took from above only by the real time that passed around it (times the
// time scale, plus a margin), never by a fixed figure; lower bounds, order and counts say the rest.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

class RealSpan {
public:
    // Starts the span: read it before the cause (arming, sending, starting the wait).
    RealSpan() : start_(std::chrono::steady_clock::now()) {}

    // Real milliseconds since the span started.
    int64_t real_ms() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    }

    // The most library time (ms) that can have passed since the span started: the real time times
    // the time scale, plus a margin for the clock's rounding.
    int64_t library_ms_bound(int64_t margin_ms = 50) const
    {
        return int64_t(double(real_ms() + 1) * pl_time_scale()) + margin_ms;
    }

private:
    std::chrono::steady_clock::time_point start_;
};
