// Data-map utilities: camera frames into 32-bit maps, map differences, rescaled counts, value range, fills, copies.
#pragma once

#include <cstdint>

#include "core/framebuf.h"
#include "core/matrix.h"

// The limits the console's subtract statement passes to mt_subtract_maps.
constexpr int32_t MT_SUBTRACT_LOW = -67108864;
constexpr int32_t MT_SUBTRACT_HIGH = 67108863;

// Frame `frame` of an intensity matrix into map (windows equal): values below
// 65535 unchanged, 65535 -> 0x7FFFFFF8. `flag` is not read. Status:
// ERR_WINDOWS_MISMATCHED, ERR_PARAM_OUT_OF_RANGE (frame index), ERR_NO_MEM,
// ERR_BAD_PARAM (data blocks too small for their windows).
int mt_copy_intens_frame_to_map(const mt_matrix_t *intens, int32_t frame, uint8_t flag, mt_matrix_t *map);

// Frame `frame` of a frame buffer (8- or 16-bit pixels) into map (its window
// equal to the buffer's window): values below full scale unchanged, the others
// full scale when keep_sat is set, else 0x7FFFFFF8. Status:
// ERR_WINDOWS_MISMATCHED, ERR_BAD_PARAM (frame index, elem_res below 1, missing
// data), ERR_NO_MEM.
int mt_copy_fb_frame_to_map(const mt_frame_buf_t *fb, int32_t frame, uint8_t keep_sat, mt_matrix_t *map);

// a := a - b over the overlap of the two windows; 0x7FFFFFF8 where either is
// invalid and everywhere outside the overlap. Differences are stored as they
// are (32-bit wrap); one outside [low, high] makes the result
// ERR_SUBTRACT_OVERFLOW after the whole map is done. ERR_WINDOWS_DISJOINT
// changes nothing.
int mt_subtract_maps(mt_matrix_t *a, const mt_matrix_t *b, int32_t low, int32_t high);

// dst := src with its counts taken from a phase period of from_period to one of to_period counts
// per fringe (windows equal; each period divides the other, as the powers of two of the phase
// resolutions do): multiplied by to / from, or divided by from / to and rounded half away from
// zero. Invalid pixels (0x7FFFFFF8 and above) stay 0x7FFFFFF8. Status: ERR_WINDOWS_MISMATCHED,
// ERR_PARAM_OUT_OF_RANGE (periods), ERR_MULTIPLY_OVERFLOW when a scaled count would not be a valid
// 32-bit count (dst then holds no meaning).
int mt_rescale_map32(const mt_matrix_t *src, mt_matrix_t *dst, int32_t from_period, int32_t to_period);

// Smallest and largest valid value; min starts at 0x7FFFFFFF, max at
// 0x80000000 and stay so with ERR_ALL_BAD_DATA when there is none.
int mt_map_min_max(const mt_matrix_t *map, int32_t *min, int32_t *max);

// Every value of the window's width x height (data assumed allocated for it).
void mt_fill_map32(mt_matrix_t *map, int32_t value);
void mt_fill_map16(mt_matrix_t *img, uint16_t value);

// Every pixel of window w inside a 16-bit image. ERR_BAD_PARAM (image, data or
// window missing), ERR_IMPROPER_WINDOW (w neither equal to nor inside the image window).
int mt_fill_window16(mt_matrix_t *img, const Window *w, uint16_t value);

// Whole-map copy; ERR_WINDOWS_MISMATCHED unless the windows are equal.
int mt_copy_map32(const mt_matrix_t *src, mt_matrix_t *dst);

// The pixels of src_win in src into dst_win in dst, row by row.
// ERR_IMPROPER_WINDOW when a window is not equal to or inside its map's window
// or the two windows differ in size.
int mt_copy_window32(const mt_matrix_t *src, const Window *src_win, mt_matrix_t *dst, const Window *dst_win);
