// The substitute's link to the live-display substitute: overlay blocks and frames to show, and the
// thread that keeps the display fed (the newest frame while live video runs, the last frame of a
// grab once it has stopped).
#pragma once

#include <cstdint>

struct zv_state_t;

// Finds the live-display substitute's display entry points (loading it when needed); drops them.
void zv_display_bind();
void zv_display_unbind();
// Hands one graphics command block (twenty 32-bit words) to the display.
void zv_display_graphics(const void *block);
// Waits until the display's picture file shows everything handed to it.
void zv_display_flush();
// Starts and stops the display thread; a wake makes it look at the state at once.
void zv_display_start(zv_state_t &s);
void zv_display_stop(zv_state_t &s);
void zv_display_wake(zv_state_t &s);
// Shows the first frame of the live video that has just started, on the caller's thread.
void zv_display_show_now(zv_state_t &s);
