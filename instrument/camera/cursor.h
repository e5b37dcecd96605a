// Display cursors: rectangles, circles and lines drawn over live video through the frame grabber's
// display overlay, from windows given in grab coordinates.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/window.h"

struct sysInfo;

// Cursor shapes; the word table holds "None", "Rectangle", "Circle".
enum : uint32_t {
    CURSOR_NONE = 0,
    CURSOR_RECT = 1,
    CURSOR_CIRCLE = 2,
};
extern const char *const cursorShapeName[3];

// One graphics command block as the display receives it: twenty 32-bit words, zero except those
// the command fills (kind 2 line, 4 rectangle, 5 circle, 9 clear; words 8, 9, 11 hold 1, 2, 1).
struct cursor_block_t {
    int32_t word[20];
};
static_assert(sizeof(cursor_block_t) == 80 && std::is_standard_layout_v<cursor_block_t>);

// The frame grabber fills these at start-up (the drawing happens there); null: nothing is drawn.
extern void (*cursor_clear_overlay_hook)(sysInfo *si);
extern void (*cursor_graphics_hook)(const cursor_block_t *block);

// Shape 0 clears the overlay. Otherwise the window is mapped onto the displayed frame, checked and
// shifted to the display position: 0, ERR_INVALID_PARAM ("Cursor entirely outside of window",
// "Invalid cursor type", a sub-sampling factor below 1), or the mapping's error.
int32_t cursor_draw(sysInfo *si, const Window *w, uint32_t shape, uint32_t colour);
// As cursor_draw, always a rectangle; flag 0 clears.
int32_t cursor_draw_rect(sysInfo *si, const Window *w, uint32_t on, uint32_t colour);
// Send one block: rectangle or inscribed circle of the cursor window (display coordinates). 0.
int32_t cursor_send_rect(uint32_t colour, sysInfo *si, const Window *frame, const Window *cursor);
int32_t cursor_send_circle(uint32_t colour, sysInfo *si, const Window *frame, const Window *cursor);
// A line with the coordinates as given. 0.
int32_t cursor_draw_line(sysInfo *si, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
