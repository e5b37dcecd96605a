// The frame clock of an acquisition: the world's frame clock of the mode's rate, frames starting at
// the first tick after the start (or at the played ramp's trigger point), every skip-th frame
// delivered.
#pragma once

#include <cstdint>

struct zv_acq_t;

// Fills the clock of an acquisition started now (world time) at the mode's rate, with the frame
// skip and trigger mode set.
void zv_clock_start(zv_acq_t *acq, int64_t now_us, double rate, int32_t skip, bool triggered);
// Learns frame 0's start from the world's trigger point once a ramp started after the acquisition
// has played it; true when frame 0's start is known.
bool zv_clock_known(zv_acq_t *acq, int64_t trigger_us);
// When frame n's exposure starts and when it is complete (frame 0's start known).
int64_t zv_clock_frame_start(const zv_acq_t &acq, int64_t n);
int64_t zv_clock_frame_done(const zv_acq_t &acq, int64_t n);
// The newest frame complete at now (-1 none yet); for a grab never past its last frame.
int64_t zv_clock_newest(const zv_acq_t &acq, int64_t now_us);
