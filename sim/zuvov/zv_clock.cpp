// The frame clock of the substitute's acquisitions.
#include "sim/zuvov/zv_clock.h"

#include <cmath>

#include "sim/zuvov/zv_state.h"

void zv_clock_start(zv_acq_t *acq, int64_t now_us, double rate, int32_t skip, bool triggered)
{
    acq->start_us = now_us;
    acq->period_us = 1e6 / rate;
    acq->skip = skip < 1 ? 1 : skip;
    acq->triggered = triggered;
    // Free running: the first tick of the world's frame clock at or after the start.
    acq->first_us = triggered ? -1 : int64_t(std::llround(std::ceil(double(now_us) / acq->period_us) * acq->period_us));
    // No frame has been handed over yet; a live read asks for at least shown + 1, so its first
    // frame can be 0.
    acq->shown = -1;
}

bool zv_clock_known(zv_acq_t *acq, int64_t trigger_us)
{
    // A trigger point before the start belongs to an earlier ramp and is ignored; once set, frame
    // 0 no longer moves.
    if (acq->first_us < 0 && acq->triggered && trigger_us >= acq->start_us)
        acq->first_us = trigger_us;
    return acq->first_us >= 0;
}

int64_t zv_clock_frame_start(const zv_acq_t &acq, int64_t n)
{
    return acq.first_us + int64_t(std::llround(double(n) * acq.skip * acq.period_us));
}

int64_t zv_clock_frame_done(const zv_acq_t &acq, int64_t n)
{
    return acq.first_us + int64_t(std::llround((double(n) * acq.skip + 1.0) * acq.period_us));
}

int64_t zv_clock_newest(const zv_acq_t &acq, int64_t now_us)
{
    if (acq.first_us < 0)
        return -1;
    // A frame counts only when its whole period is over. With period 40000, skip 2 and first_us
    // 120000, at 240000 since is 80000, and 80000 / 80000 gives frame 1.
    double since = double(now_us - acq.first_us) - acq.period_us;
    if (since < 0)
        return -1;
    int64_t n = int64_t(std::floor(since / (acq.skip * acq.period_us)));
    if (acq.kind == 1 && n > acq.count - 1)
        n = acq.count - 1;
    return n;
}
