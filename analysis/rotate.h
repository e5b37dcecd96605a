// Rotation of image containers: quarter turns of a window into another container,
// and rotation of a data map by any angle about a centre.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"

// Sense shared by every rotation here: with x to the right and y downward, a
// positive angle a moves the offset (dx, dy) from the centre to
// (cos a*dx + sin a*dy, -sin a*dx + cos a*dy); +90 takes (dx, dy) to (dy, -dx).

// ---- Quarter turns (angle 90 or -90) ----
// The window (null: the source's own) must lie inside the source's window.
// +90: destination row W-1-c, column r; -90: row c, column H-1-r (r, c counted
// inside the window, W x H its size); the destination is H wide and W high.
// Status: ERR_INVALID_PARAM (missing or identical containers, a window not
// inside the source, a destination that does not fit), ERR_PARAM_OUT_OF_RANGE
// (angle), ERR_NO_MEM, or the re-size's error.

// Re-sizes the destination (with keep) to {w.y, w.x, w.height, w.width}
// unless it already holds data of that width and height.
int mt_rotate90_32(const mt_matrix_t *src, const Window *win, mt_matrix_t *dst, int32_t angle);
// Every frame. With a window the destination is re-sized to the swapped window
// and the source's frame count; without one an existing destination must be
// the swapped size with at most the source's frames, an empty one is given
// them. Destination frames 0 .. its count - 1 are turned.
int mt_rotate90_16(const mt_matrix_t *src, const Window *win, mt_matrix_t *dst, int32_t angle);
// As mt_rotate90_16 for 8- or 16-bit frame buffers (window checked against the
// source's `window`); the destination takes elem_size and elem_res.
int mt_rotate90_fb(const mt_frame_buf_t *src, const Window *win, mt_frame_buf_t *dst, int32_t angle);
// An 8-bit mask (bottom-up rows); the destination is re-sized (keep) to the
// swapped window and takes the mask's bit pattern.
int mt_rotate90_mask8(const mt_matrix_t *src, const Window *win, mt_matrix_t *dst, int32_t angle);

// ---- Rotation by any angle ----
// Flags of mt_rotate / mt_rotate_nearest.
enum : uint32_t {
    MT_ROT_WIN_MASK = 7,          // output window: 0-1 given, 2 rotated box clipped, 3+ box fitted
    MT_ROT_WIN_ORIGIN0 = 4,       // (mode 4) output window origin moved to (0, 0)
    MT_ROT_CENTER_VALID = 8,      // centre of the valid-data box
    MT_ROT_CENTER_WINDOW = 16,    // centre of the map window
    MT_ROT_QUARTERS_ONLY = 32,    // refuse angles that are not multiples of 90
    MT_ROT_NO_EXACT = 64,         // always resample, no centre adjustment
};

// Replaces the map by its image rotated by angle (degrees) about (cx, cy) in
// frame coordinates, resampled by 2 x 2 cell interpolation; quarter and half
// turns about pixel or half-pixel centres are exact. cx and cy receive the
// centre used. A failed rotation leaves the map as it was.
int mt_rotate(mt_matrix_t *map, const Window *out_win, double *cx, double *cy, double angle, uint32_t flags);
// The same, resampled by nearest neighbour.
int mt_rotate_nearest(mt_matrix_t *map, const Window *out_win, double *cx, double *cy, double angle,
                      uint32_t flags);
// Exact turn by 90, -90 or 180 about (cx, cy), multiples of 0.5, from src into
// dst (both windows in frame coordinates); positions outside dst are dropped.
int mt_rotate_quarter(const mt_matrix_t *src, mt_matrix_t *dst, double cx, double cy, int32_t angle);
// Fills every dst pixel from the src position that rotates onto it.
int mt_rotate_resample_interp(const mt_matrix_t *src, mt_matrix_t *dst, double cx, double cy, double angle);
int mt_rotate_resample_nearest(const mt_matrix_t *src, mt_matrix_t *dst, double cx, double cy, double angle);
// Rotates in place by angle (radians) about the window-relative centre (cx,
// cy); a coordinate of -2 selects the valid-data centre, -1 the integer window
// centre (written back window-relative).
int mt_rotate_interp(mt_matrix_t *map, double *cx, double *cy, double angle);
