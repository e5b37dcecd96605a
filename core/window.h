// Image windows: the rectangle geometry of the camera frame and pixel addressing inside containers.
#pragma once

#include <cstdint>
#include <type_traits>

// A rectangle of the full camera frame: columns x .. x + width - 1, rows
// y .. y + height - 1. Width or height of 0 or less is empty.
struct Window {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};
static_assert(sizeof(Window) == 8 && std::is_standard_layout_v<Window>);

// A pixel in frame coordinates (the first half of a Window serves as one).
struct wn_point_t {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(wn_point_t) == 4);

// A frame size: width then height.
struct wn_size_t {
    int16_t width;
    int16_t height;
};
static_assert(sizeof(wn_size_t) == 4);

struct mt_matrix_t;
struct mt_frame_buf_t;

// Relation codes of wn_relation (first window a, second b).
enum : int {
    WN_DISJOINT = 1,
    WN_EQUAL = 2,
    WN_OVERLAP = 3,
    WN_INSIDE = 4,    // a lies inside b
    WN_CONTAINS = 5,  // a contains b
};

// ---- Geometry (nothing allocates) ----

int wn_relation(const Window *a, const Window *b);
// Whether all four fields are equal (unlike wn_relation's WN_EQUAL, also for empty windows).
bool wn_identical(const Window *a, const Window *b);
// Pixels of a window in 64 bits: width x height, 0 for an empty window.
int64_t wn_pixel_count(const Window *w);
// 0 and the intersection in out, or ERR_WINDOWS_DISJOINT (out untouched).
int wn_intersect(const Window *a, const Window *b, Window *out);
// Integer centre, rounded toward minus infinity (even widths: the left middle pixel).
void wn_center(const Window *w, int16_t *cx, int16_t *cy);
void wn_center_f64(const Window *w, double *cx, double *cy);
// Extent of w relative to the centre (cx, cy); a negative cx or cy means w's own wn_center.
void wn_extent_from_center(const Window *w, int16_t cx, int16_t cy,
                           int16_t *x0, int16_t *y0, int16_t *x1, int16_t *y1);
// Widen to the enclosing multiples of 4 columns (rows), in place.
void wn_align4_x(Window *w);
void wn_align4_y(Window *w);
// A copy of w widened both ways (wn_align4_x, then wn_align4_y).
Window wn_aligned4(const Window *w);
// Cut a frame into a left and a right window around a gap; x <= 0 means the middle,
// a negative gap is 0. Either output may be null. 0 or ERR_PARAM_OUT_OF_RANGE.
int wn_split_x(const wn_size_t *frame, int16_t x, int16_t gap, Window *left, Window *right);
// Replace w by the bounding box of its corner pixels rotated by angle (radians) about (cx, cy).
void wn_rotate_bbox(Window *w, double cx, double cy, double angle);
// Map win_a, given in a frame of size size_a (only width/height used), into a frame of
// size size_b. Factors: k > 0 target k times larger, -k k times smaller. win_a, win_b,
// fx, fy may be null. 0, ERR_INVALID_PARAM, ERR_IMPROPER_WINDOW.
int wn_map_window(const Window *size_a, const Window *win_a, const Window *size_b, Window *win_b,
                  int32_t *fx, int32_t *fy);
// As wn_map_window, but also maps when B is smaller than A in both directions by
// non-integer ratios (scaled by the smaller ratio, centred vertically).
int wn_map_window2(const Window *size_a, const Window *win_a, const Window *size_b, Window *win_b,
                   int32_t *fx, int32_t *fy);

// ---- Addressing: one pixel (p must lie inside the container's window; unchecked) ----

int32_t *wn_pixel_ptr_map32(const mt_matrix_t *m, wn_point_t p);
// A 16-bit map, or the first frame of an intensity matrix.
uint16_t *wn_pixel_ptr_map16(const mt_matrix_t *m, wn_point_t p);
// An 8-bit mask image: rows padded to 4 bytes, last row first in memory.
uint8_t *wn_pixel_ptr_mask8(const mt_matrix_t *m, wn_point_t p);

// ---- Addressing: pointer tables ----
// The window may be null: the container's own window (frame buffer: its `window`).
// It must lie inside the container (frame buffer: inside `stored`); callers check
// with wn_relation. The table needs one entry per window row (or per frame).
// A table of WN_MAX_ROWS entries is always enough for rows.
constexpr int WN_MAX_ROWS = 32768;

// n rows of row_len 4-byte elements one after another from base.
void wn_row_ptrs_block32(int32_t n, int32_t row_len, void *base, int32_t **table);
void wn_row_ptrs_map32(const mt_matrix_t *m, const Window *w, int32_t **table);
void wn_row_ptrs_map16(const mt_matrix_t *m, const Window *w, uint16_t **table);
void wn_row_ptrs_f64(const mt_matrix_t *m, const Window *w, double **table);
// Single-precision matrices (the second 4-byte matrix family).
void wn_row_ptrs_f32(const mt_matrix_t *m, const Window *w, float **table);
// First entry: the window's top row (highest address); each next one padded width lower.
void wn_row_ptrs_mask8(const mt_matrix_t *m, const Window *w, uint8_t **table);
void wn_row_ptrs_intens(const mt_matrix_t *m, const Window *w, int32_t frame, uint16_t **table);
// Byte pointers into frame f; rows step by stored.width * elem_size bytes.
void wn_row_ptrs_fb(const mt_frame_buf_t *fb, const Window *w, int32_t frame, uint8_t **table);
// Pixel p (null: the first element) of every frame of an intensity matrix (its frame count entries).
void wn_frame_ptrs_intens(const mt_matrix_t *m, const wn_point_t *p, uint16_t **table);
// Pixel p (null: the frame start) of frames first .. first + n - 1, in either buffer layout.
void wn_frame_ptrs_fb(const mt_frame_buf_t *fb, const wn_point_t *p, int32_t first, int32_t n,
                      uint8_t **table);

// Copies n 16-bit values in ascending order; returns 0.
int wn_copy_pixels16(uint16_t *dst, const uint16_t *src, int32_t n);
