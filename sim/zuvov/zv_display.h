// The substitute's link to the live-display substitute: overlay blocks and frames to show, and the
// thread that keeps the display fed while live video runs.
#pragma once

#include <cstdint>

struct zv_state_t;

// Finds the live-display substitute's display entry points (loading it when needed); drops them.
void zv_display_bind();
void zv_display_unbind();
// Hands one graphics command block (twenty 32-bit words) to the display.
void zv_display_graphics(const void *block);
// Hands the output frame (w x h values of bits) to the display.
void zv_display_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                      int32_t display_h);
// Starts (the state's lock held; the first frame is shown at once) or stops the thread that shows
// the newest frame a few times per second of library time.
void zv_live_start(zv_state_t &s);
void zv_live_stop(zv_state_t &s);
// Releases what the live thread used (after zv_live_stop).
void zv_live_release(zv_state_t &s);
