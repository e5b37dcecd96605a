// Mirroring a data map in x or y and moving its window inside bounded frame coordinates.
#pragma once

#include <cstdint>

#include "core/matrix.h"

// Reverse every row (x) or every column (y) of the map's window.
void mt_mirror_x(mt_matrix_t *map);
void mt_mirror_y(mt_matrix_t *map);

// The same inside the box of valid data only; ERR_ALL_BAD_DATA when there is none.
int mt_mirror_valid_x(mt_matrix_t *map);
int mt_mirror_valid_y(mt_matrix_t *map);

// Mirror about column (row) k of frame coordinates and keep the window inside
// 0 .. limit-1; trunc(k) == -1 mirrors the whole window in place, -2 the valid
// box. ERR_BAD_PARAM when the mirrored window would lie outside the limits.
int mt_mirror_about_col(mt_matrix_t *map, double k, uint32_t limit);
int mt_mirror_about_row(mt_matrix_t *map, double k, uint32_t limit);

// Mirror in both directions: about (cx, cy), or in place (either -1), or the
// valid box (either -2). ERR_INVALID_PARAM without a map; the first error stops it.
int mt_mirror_xy(mt_matrix_t *map, double cx, double cy, uint32_t limit_x, uint32_t limit_y);

// Moves the window by (dx, dy) within 0 .. limit-1. A window that would stick
// out is clamped inside and its data shifted by what the clamp took away, the
// uncovered pixels becoming 0x7FFFFFF8. ERR_BAD_PARAM when the moved window
// lies entirely outside (nothing changes).
int mt_recenter(mt_matrix_t *map, int32_t dx, int32_t dy, int32_t limit_x, int32_t limit_y);
