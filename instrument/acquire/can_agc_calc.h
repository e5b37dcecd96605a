// The CAN gain control's arithmetic, apart from its thread: the histogram of a frame, the intensity
// at which its brightest 100 pixels begin, and the proportional-plus-derivative step of the ND wheel.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixels counted from the top of the histogram down to the level the control regulates.
constexpr uint32_t CAN_AGC_BRIGHTEST = 100;
// |error| at or below this (a 32nd of full scale) leaves the wheel where it is.
constexpr double CAN_AGC_TOLERANCE = 1.0 / 32.0;

// The target as a fraction of full scale: (llcTarget + 1) / 256.
double can_agc_target(uint16_t llc_target);

// Fills hist (full_scale + 1 counters, cleared here) from the window of a frame: rows of width
// pixels, stride pixels apart, bytes 1 or 2 per pixel; values above full_scale count at full_scale.
void can_agc_histogram(const uint8_t *frame, int32_t width, int32_t height, int32_t stride, int32_t bytes,
                       uint32_t full_scale, uint32_t *hist);
// Going down from the top bin, the bin at which the sum first reaches CAN_AGC_BRIGHTEST; 0 when the
// frame holds fewer pixels.
uint32_t can_agc_brightest(const uint32_t *hist, uint32_t full_scale);
// Both of the above.
uint32_t can_agc_frame_level(const uint8_t *frame, int32_t width, int32_t height, int32_t stride, int32_t bytes,
                             uint32_t full_scale, uint32_t *hist);

// The error of a frame: (level + 1) / (full_scale + 1) - target.
double can_agc_error(uint32_t level, uint32_t full_scale, double target);

// The controller between frames: the level as a real value, the level last written, the previous
// error and the corrections since the level last held still.
struct can_agc_ctl_t {
    double level;
    uint16_t written;
    double prev_error;
    int32_t corrections;
};

enum can_agc_step_t : int32_t {
    CAN_AGC_HOLD = 0,   // within tolerance, or the step rounds to the level already written
    CAN_AGC_MOVE = 1,   // *level is a new level to write
};

// Starts the controller at the wheel's current level.
void can_agc_ctl_start(can_agc_ctl_t *ctl, uint16_t level);
// One frame's step for error e: P = 3000 e and D = 3000 (e - e'), each less 1000 (when above 1000)
// every tenth correction; the level clamped to 0..65535 and truncated.
can_agc_step_t can_agc_step(can_agc_ctl_t *ctl, double e, uint16_t *level);
