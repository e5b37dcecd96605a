// The live display of the live-display substitute: the frame shown at the display position and the
// overlay drawn by graphics command blocks, and the picture made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A grey frame at its position on the display (display size), never changed once shown: the
// display and a copy of it share it.
using ld_plane_t = std::shared_ptr<const std::vector<uint8_t>>;

struct ld_display_t {
    int32_t width = 0;                 // display size
    int32_t height = 0;
    ld_plane_t frame;                  // the frame shown
    std::vector<uint32_t> overlay;     // 0: nothing drawn; else 0x01BBGGRR
    // Every drawn overlay pixel, by index (also some cleared since, and some twice): what a clear
    // and a picture visit instead of the whole display, so an overlay command costs what it draws.
    std::vector<uint32_t> inked;
    size_t inked_limit = 0;            // the list is tidied when it grows past this
};

// What a picture is made of, taken from the display: its frame (shared) and the overlay's drawn
// pixels (copied).
struct ld_snapshot_t {
    int32_t width = 0;
    int32_t height = 0;
    ld_plane_t frame;
    std::vector<std::pair<uint32_t, uint32_t>> ink;   // pixel index, 0x01BBGGRR
};

// The plane of a frame of w x h values of bits centred on a display of display_w x display_h (made
// at least as large as the frame), and the display's size; null for a display too large to list.
ld_plane_t ld_frame_plane(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t *display_w,
                          int32_t *display_h);
// Shows a plane of ld_frame_plane on the display, which takes its size.
void ld_show_plane(ld_display_t &d, ld_plane_t plane, int32_t display_w, int32_t display_h);
// Applies one graphics command block (twenty 32-bit words): line, rectangle, circle, clear.
// Returns true when the overlay changed.
bool ld_apply_block(ld_display_t &d, const int32_t *words);
// Takes what the display shows now: a cost of the overlay's drawn pixels, not of the display's size.
void ld_take_snapshot(const ld_display_t &d, ld_snapshot_t *s);
// The picture: the frame with the overlay on top, 3 bytes per pixel, row after row.
void ld_compose(const ld_snapshot_t &s, std::vector<uint8_t> *rgb);
