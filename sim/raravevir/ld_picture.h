// The live display's picture file: the display kept in memory and written to its PNG file by a
// thread of its own, from a copy, so that a frame or an overlay command costs what it changes and
// never waits for a picture being written. Writes are coalesced: a few a second (a quarter of a
// second of library time apart, a tenth of a real second at least), the first picture and one
// named anew at once.
#pragma once

#include <cstdint>
#include <string>

// Where the picture goes, asked at each request.
using ld_path_fn = std::string (*)();

// Shows a frame (w x h values of bits, centred on a display of display_w x display_h) and asks
// for the picture.
void ld_picture_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                      int32_t display_h, ld_path_fn path);
// Applies a graphics command block (twenty 32-bit words) and, when it changed the overlay, asks
// for the picture. A block that comes before the first frame is kept until the display has a size.
void ld_picture_graphics(const int32_t *words, ld_path_fn path);
// Waits until the file shows everything handed over before the call (or its writing has failed
// and been said).
void ld_picture_flush();
// The process is ending (its forced end, which ends it at once after): nothing is drawn or written
// from now on, and the picture being written stops, its part removed, so that no part of a picture
// is left behind. Returns once the writer has ended (a write the system holds up holds this).
void ld_picture_end();
