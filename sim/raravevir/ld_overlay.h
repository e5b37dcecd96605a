// The live display of the live-display substitute: the frame shown at the display position and the
// overlay drawn by graphics command blocks, and the picture made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct ld_display_t {
    int32_t width = 0;                 // display size
    int32_t height = 0;
    std::vector<uint8_t> frame;        // grey frame at its position on the display (display size)
    uint64_t frame_serial = 0;         // counts the frames shown, so a copy knows when it is stale
    std::vector<uint32_t> overlay;     // 0: nothing drawn; else 0x01BBGGRR
    // Every drawn overlay pixel, by index (also some cleared since, and some twice): what a clear
    // and a picture visit instead of the whole display, so an overlay command costs what it draws.
    std::vector<uint32_t> inked;
    size_t inked_limit = 0;            // the list is tidied when it grows past this
};

// What a picture is made of, copied from the display: its frame (copied again only when a new one
// has come) and the overlay's drawn pixels.
struct ld_snapshot_t {
    int32_t width = 0;
    int32_t height = 0;
    uint64_t frame_serial = 0;
    std::vector<uint8_t> frame;
    std::vector<std::pair<uint32_t, uint32_t>> ink;   // pixel index, 0x01BBGGRR
};

// Shows a frame of w x h values of bits, centred on a display of display_w x display_h.
void ld_set_frame(ld_display_t &d, const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                  int32_t display_h);
// Applies one graphics command block (twenty 32-bit words): line, rectangle, circle, clear.
// Returns true when the overlay changed.
bool ld_apply_block(ld_display_t &d, const int32_t *words);
// Brings the snapshot up to date with the display.
void ld_take_snapshot(const ld_display_t &d, ld_snapshot_t *s);
// The picture: the frame with the overlay on top, 3 bytes per pixel, row after row.
void ld_compose(const ld_snapshot_t &s, std::vector<uint8_t> *rgb);
