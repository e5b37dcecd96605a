// The CAN gain control's arithmetic: histogram, brightest-100 level and the ND wheel's step.
#include "instrument/acquire/can_agc_calc.h"

#include <cmath>
#include <cstring>

namespace {

// An error just past the tolerance of 1/32 gives a proportional part of about 94 levels out of
// 65535.
constexpr double GAIN = 3000.0;
constexpr double DAMP = 1000.0;
constexpr int32_t DAMP_EVERY = 10;
constexpr double LEVEL_MAX = 65535.0;

template <typename Pixel>
void count_rows(const uint8_t *frame, int32_t width, int32_t height, int32_t stride, uint32_t full_scale,
                uint32_t *hist)
{
    for (int32_t r = 0; r < height; ++r) {
        // The cast comes before the addition, so stride advances in pixels, not bytes.
        const Pixel *row = reinterpret_cast<const Pixel *>(frame) + static_cast<size_t>(r) * static_cast<size_t>(stride);
        for (int32_t c = 0; c < width; ++c) {
            const uint32_t v = row[c];
            // Folding brighter values into the last bin keeps the index inside the full_scale + 1
            // counters.
            ++hist[v > full_scale ? full_scale : v];
        }
    }
}

}  // namespace

double can_agc_target(uint16_t llc_target)
{
    // A target of 127 gives 0.5 and 255 gives 1.0, the same plus-one scaling can_agc_error applies
    // to the level.
    return (static_cast<double>(llc_target) + 1.0) / 256.0;
}

void can_agc_histogram(const uint8_t *frame, int32_t width, int32_t height, int32_t stride, int32_t bytes,
                       uint32_t full_scale, uint32_t *hist)
{
    // Cleared before the early return, so an empty frame leaves zeros and can_agc_brightest then
    // yields 0.
    std::memset(hist, 0, (static_cast<size_t>(full_scale) + 1) * sizeof *hist);
    if (frame == nullptr || width < 1 || height < 1)
        return;
    if (bytes == 1)
        count_rows<uint8_t>(frame, width, height, stride, full_scale, hist);
    else
        count_rows<uint16_t>(frame, width, height, stride, full_scale, hist);
}

uint32_t can_agc_brightest(const uint32_t *hist, uint32_t full_scale)
{
    uint64_t sum = 0;
    // Testing before decrementing lets the unsigned bin reach 0 without wrapping. With 60 pixels
    // in bin 255 and 50 in bin 254, the sum passes 100 at 254.
    for (uint32_t bin = full_scale + 1; bin-- > 0;) {
        sum += hist[bin];
        if (sum >= CAN_AGC_BRIGHTEST)
            return bin;
    }
    return 0;
}

uint32_t can_agc_frame_level(const uint8_t *frame, int32_t width, int32_t height, int32_t stride, int32_t bytes,
                             uint32_t full_scale, uint32_t *hist)
{
    can_agc_histogram(frame, width, height, stride, bytes, full_scale, hist);
    return can_agc_brightest(hist, full_scale);
}

double can_agc_error(uint32_t level, uint32_t full_scale, double target)
{
    // Positive means too bright: level 191 of 255 against a target of 0.5 gives 0.25.
    return (static_cast<double>(level) + 1.0) / (static_cast<double>(full_scale) + 1.0) - target;
}

void can_agc_ctl_start(can_agc_ctl_t *ctl, uint16_t level)
{
    ctl->level = level;
    ctl->written = level;
    // With no earlier error, the first correction's derivative equals its proportional part: an
    // error of 0.25 moves the level by 750 + 750.
    ctl->prev_error = 0.0;
    ctl->corrections = 0;
}

can_agc_step_t can_agc_step(can_agc_ctl_t *ctl, double e, uint16_t *level)
{
    *level = ctl->written;
    if (std::fabs(e) <= CAN_AGC_TOLERANCE) {
        // The previous error stays: the next correction's derivative spans the quiet frames.
        ctl->corrections = 0;
        return CAN_AGC_HOLD;
    }
    ++ctl->corrections;
    double p = GAIN * e;
    double d = GAIN * (e - ctl->prev_error);
    ctl->prev_error = e;
    if (ctl->corrections % DAMP_EVERY == 0) {
        if (p > DAMP)
            p -= DAMP;
        if (d > DAMP)
            d -= DAMP;
    }
    // Adds to the untruncated level, so fractions lost in the written value still accumulate over
    // corrections.
    double next = ctl->level + p + d;
    if (!(next >= 0.0))   // also NaN
        next = 0.0;
    if (next > LEVEL_MAX)
        next = LEVEL_MAX;
    ctl->level = next;
    const uint16_t truncated = static_cast<uint16_t>(next);
    // Also reached when the level is pinned at 0 or 65535: nothing new to write, and the damping
    // count starts over.
    if (truncated == ctl->written) {
        ctl->corrections = 0;
        return CAN_AGC_HOLD;
    }
    ctl->written = truncated;
    *level = truncated;
    return CAN_AGC_MOVE;
}
