// Request blocks of the acquisition manager library (acquisition start, frame read, graphics command)
// and the sampling record of the frame-grabber facade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/window.h"

// Kinds of an acquisition start.
enum : int32_t {
    PL_ACQ_GRAB = 1,
    PL_ACQ_LIVE = 2,
    PL_ACQ_ONBOARD = 4,
};

// Kinds of a frame read.
enum : int32_t {
    PL_READ_CURRENT = 2,
    PL_READ_FRAME = 3,
    PL_READ_ONBOARD_5 = 5,
    PL_READ_ONBOARD_6 = 6,
    PL_READ_ONBOARD_7 = 7,
};

// Kinds of a graphics command block.
enum : int32_t {
    PL_GFX_LINE = 2,
    PL_GFX_RECT = 4,
    PL_GFX_CIRCLE = 5,
    PL_GFX_CLEAR = 9,
    PL_GFX_DISPLAY = 10,
};

// AcquireStart's block: eight signed 32-bit words. A live-display start writes only the kind.
struct pl_acquire_req_t {
    int32_t kind;
    int32_t zero;
    int32_t count;
    int32_t wait;
    int32_t x;       // window of on-board processing (kind 4)
    int32_t y;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(pl_acquire_req_t) == 32 && std::is_standard_layout_v<pl_acquire_req_t>);

// ReadDevice's block, 72 bytes; the library writes the frame at dest.
struct pl_read_req_t {
    int32_t kind;
    int32_t zero;
    int32_t frame;        // frame number (kind 3)
    int32_t timeout_ms;   // kinds 2 and 3; the caller's value for the on-board kinds
    int32_t x;            // destination window
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t unused[6];
    int32_t count;        // buffer count: 1
    int32_t pad;
    void *dest;           // destination address
};
static_assert(sizeof(pl_read_req_t) == 72 && std::is_standard_layout_v<pl_read_req_t>);
static_assert(offsetof(pl_read_req_t, x) == 16 && offsetof(pl_read_req_t, height) == 28 &&
              offsetof(pl_read_req_t, count) == 56 && offsetof(pl_read_req_t, dest) == 64);

// The graphics command block: twenty words, zero except those a command fills. Words 8, 9 and 11
// always hold 1, 2 and 1.
struct pl_graphics_cmd_t {
    int32_t command;   // PL_GFX_*
    int32_t x0;        // line ends, rectangle corners, or the cleared window's x, y, width, height
    int32_t y0;
    int32_t x1;
    int32_t y1;
    int32_t radius;    // circle
    int32_t cx;
    int32_t cy;
    int32_t one8;
    int32_t two9;
    int32_t colour;    // 0 clears
    int32_t one11;
    int32_t setting;   // display setting (2 or 4)
    int32_t rest[7];
};
static_assert(sizeof(pl_graphics_cmd_t) == 80 && std::is_standard_layout_v<pl_graphics_cmd_t>);
static_assert(offsetof(pl_graphics_cmd_t, one8) == 32 && offsetof(pl_graphics_cmd_t, colour) == 40 &&
              offsetof(pl_graphics_cmd_t, setting) == 48);

// A zero-filled block of a command with words 8, 9 and 11 set.
pl_graphics_cmd_t pl_graphics_block(int32_t command);

// Grab sampling of the facade: camera mode index, frame skip, sub-sampling factor, image window.
struct pl_sampling_t {
    int32_t mode;
    int32_t skip;
    int32_t under;
    Window window;
};
