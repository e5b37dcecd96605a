// A part of a test run at another speed: while a WorldSpeed is in scope the library's clock, and the
// simulated world's that follows it, runs at the given time scale; the scale before comes back at
// its end.
//
//   { const WorldSpeed wait_out(50.0); EXPECT_EQ(can_agc_stop(si), ERR_INTERNAL_WX); }   // 5 s in 100 ms
//
// A test's world runs at a speed where every library bound that must hold (a read time-out while a
// model's thread answers, a thread's stop) is real time a busy machine gives. Only a part that waits
// a bound out, or waits for what the world does on its own clock, runs faster.
#pragma once

#include "platform/clock.h"

class WorldSpeed {
public:
    explicit WorldSpeed(double scale) : saved_(pl_time_scale()) { pl_set_time_scale(scale); }
    ~WorldSpeed() { pl_set_time_scale(saved_); }
    WorldSpeed(const WorldSpeed &) = delete;
    WorldSpeed &operator=(const WorldSpeed &) = delete;

private:
    double saved_;
};
