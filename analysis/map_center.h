// The centre of the valid data of a phase map.
#pragma once

#include <cstdint>

struct mt_matrix_t;

// The centre (map coordinates) of the smallest window holding every valid pixel of the 32-bit map;
// 0, or the status of the box (ERR_ALL_BAD_DATA when no pixel is valid).
int32_t u_map_center(const mt_matrix_t *map, double *x, double *y);
