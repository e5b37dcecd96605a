// The live display of the live-display substitute: the frame shown at the display position and the
// overlay drawn by graphics command blocks, as one RGB picture.
#pragma once

#include <cstdint>
#include <vector>

struct ld_display_t {
    int32_t width = 0;                 // display size
    int32_t height = 0;
    std::vector<uint8_t> frame;        // grey frame at its position on the display (display size)
    std::vector<uint32_t> overlay;     // 0: nothing drawn; else 0x01BBGGRR
};

// Shows a frame of w x h values of bits, centred on a display of display_w x display_h.
void ld_set_frame(ld_display_t &d, const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                  int32_t display_h);
// Applies one graphics command block (twenty 32-bit words): line, rectangle, circle, clear.
// Returns true when the overlay changed.
bool ld_apply_block(ld_display_t &d, const int32_t *words);
// The picture: the frame with the overlay on top, 3 bytes per pixel, row after row.
std::vector<uint8_t> ld_compose(const ld_display_t &d);
