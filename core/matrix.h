// Matrices, lists and typed arrays: caller-owned headers whose data blocks the library sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/window.h"

// The header of every windowed matrix. Kinds: data matrix (int32), intensity
// matrix (uint16, n_frames planes one after another), 16-bit map (uint16),
// 8-bit mask image (rows padded to 4 bytes, last row first), double matrix,
// single-precision matrix. The block belongs to the header.
struct mt_matrix_t {
    uint32_t size;  // elements the block holds (mask: bytes, padding included); 0 = none
    Window window;  // the part of the camera frame covered
    union {
        int16_t n_frames;  // intensity matrix: planes; 0 in the other kinds
        uint8_t bits;      // mask image: the mask's bit pattern
    };
    uint16_t max_value;  // intensity matrix: full scale of the frames its data came from
    void *matrix;        // the data block, null when nothing is allocated
};
static_assert(sizeof(mt_matrix_t) == 24 && std::is_standard_layout_v<mt_matrix_t>);
static_assert(offsetof(mt_matrix_t, window) == 4 && offsetof(mt_matrix_t, n_frames) == 12 &&
              offsetof(mt_matrix_t, max_value) == 14 && offsetof(mt_matrix_t, matrix) == 16);

// No-data markers.
constexpr uint16_t MT_INTENS_NODATA = 65535;
constexpr int32_t MT_MAP32_NODATA = 0x7FFFFFF8;
constexpr double MT_F64_NODATA = 3.4028234663852886e38;  // the largest float
constexpr float MT_PAIR_NODATA = 3.4028234663852886e38f;

// The header of every one-dimensional list. The block belongs to the header.
struct mt_vector_t {
    uint32_t capacity;  // elements the block holds
    uint32_t count;     // elements in use
    void *data;
};
static_assert(sizeof(mt_vector_t) == 16 && std::is_standard_layout_v<mt_vector_t>);

// One element of a pair list.
struct mt_pair_t {
    float x;
    float y;
};
static_assert(sizeof(mt_pair_t) == 8);

// A list of count owned blocks.
struct mt_ptr_list_t {
    int32_t count;
    void **ptrs;
};

// A plain columns x rows table of 4-byte elements, no window.
struct mt_table2d_t {
    uint32_t size;
    int16_t n_cols;
    int16_t n_rows;
    int32_t *data;
};
static_assert(sizeof(mt_table2d_t) == 16 && std::is_standard_layout_v<mt_table2d_t>);

// Results: 0, ERR_PARAM_OUT_OF_RANGE for an empty (or negative) request to an
// allocate operation, ERR_NO_MEM when no memory (or the count cannot be held in
// the header). Re-size with keep re-uses a block that is large enough; contents are
// never carried over. Initialise and free return nothing; free is safe twice.

// Whether a matrix has a block and a non-empty window, and its block holds frames planes of that
// window.
bool mt_has_data(const mt_matrix_t *m, uint64_t frames = 1);

// ---- Data matrix (signed 32-bit) ----
void mt_init_map32(mt_matrix_t *m);
int mt_alloc_map32(mt_matrix_t *m);
int mt_resize_map32(mt_matrix_t *m, const Window *w, uint8_t keep);
void mt_free_map32(mt_matrix_t *m);
// Widen the header's own window to multiples of 4 and re-size to it with keep.
int mt_align4_map32(mt_matrix_t *m);

// ---- Intensity matrix (unsigned 16-bit, n_frames planes) ----
void mt_init_intens(mt_matrix_t *m);
int mt_alloc_intens(mt_matrix_t *m);
// n_frames outside 0 .. 32767 is refused with ERR_PARAM_OUT_OF_RANGE.
int mt_resize_intens(mt_matrix_t *m, const Window *w, int32_t n_frames, uint8_t keep);
void mt_free_intens(mt_matrix_t *m);

// ---- 16-bit map ----
void mt_init_map16(mt_matrix_t *m);
int mt_alloc_map16(mt_matrix_t *m);
int mt_resize_map16(mt_matrix_t *m, const Window *w, uint8_t keep);
void mt_free_map16(mt_matrix_t *m);

// ---- 8-bit mask image ----
void mt_init_mask8(mt_matrix_t *m);
int mt_alloc_mask8(mt_matrix_t *m);
int mt_resize_mask8(mt_matrix_t *m, const Window *w, uint8_t keep);
void mt_free_mask8(mt_matrix_t *m);
// Row length in bytes of a mask of this width: width rounded up to a multiple of 4.
int32_t mt_mask8_stride(int32_t width);

// ---- Double matrix ----
void mt_init_f64(mt_matrix_t *m);
int mt_alloc_f64(mt_matrix_t *m);
int mt_calloc_f64(mt_matrix_t *m);  // zero-filled; an empty window is not refused
int mt_resize_f64(mt_matrix_t *m, const Window *w, uint8_t keep);
void mt_free_f64(mt_matrix_t *m);
int mt_align4_f64(mt_matrix_t *m);

// ---- Single-precision matrix (the second 4-byte matrix) ----
void mt_init_f32(mt_matrix_t *m);
int mt_alloc_f32(mt_matrix_t *m);
int mt_calloc_f32(mt_matrix_t *m);
int mt_resize_f32(mt_matrix_t *m, const Window *w, uint8_t keep);
void mt_free_f32(mt_matrix_t *m);

// ---- Lists ----
// Pixel list: 12-byte camera bad-pixel entries.
void mt_init_pixels(mt_vector_t *v);
int mt_alloc_pixels(mt_vector_t *v);
int mt_resize_pixels(mt_vector_t *v, uint32_t count, uint8_t keep);
void mt_free_pixels(mt_vector_t *v);
// Pair list: mt_pair_t elements.
void mt_init_pairs(mt_vector_t *v);
int mt_alloc_pairs(mt_vector_t *v);
int mt_resize_pairs(mt_vector_t *v, uint32_t count, uint8_t keep);
void mt_free_pairs(mt_vector_t *v);
// Byte list.
void mt_init_bytes(mt_vector_t *v);
int mt_alloc_bytes(mt_vector_t *v);
int mt_resize_bytes(mt_vector_t *v, uint32_t count, uint8_t keep);
void mt_free_bytes(mt_vector_t *v);
// Short list: 16-bit values.
void mt_init_shorts(mt_vector_t *v);
int mt_alloc_shorts(mt_vector_t *v);
int mt_resize_shorts(mt_vector_t *v, uint32_t count, uint8_t keep);
void mt_free_shorts(mt_vector_t *v);
// Any element size (the further 12-, 8- and 4-byte lists): the same rules.
void mt_init_vector(mt_vector_t *v);
int mt_alloc_vector(mt_vector_t *v, uint32_t elem_size);
int mt_resize_vector(mt_vector_t *v, uint32_t count, uint8_t keep, uint32_t elem_size);
void mt_free_vector(mt_vector_t *v);

// ---- Owned-pointer list ----
void mt_init_ptrs(mt_ptr_list_t *l);
int mt_alloc_ptrs(mt_ptr_list_t *l);  // count zero-filled entries; count < 1: ERR_PARAM_OUT_OF_RANGE
void mt_free_ptrs(mt_ptr_list_t *l);  // frees every non-null entry, then the array

// ---- Plain 2-D table ----
void mt_init_table2d(mt_table2d_t *t);
int mt_alloc_table2d(mt_table2d_t *t);
int mt_resize_table2d(mt_table2d_t *t, uint32_t n_cols, uint32_t n_rows, uint8_t keep);
void mt_free_table2d(mt_table2d_t *t);

// ---- Typed image objects ----
enum : uint32_t {
    MT_TYPE_I8 = 0,
    MT_TYPE_U8 = 1,
    MT_TYPE_I16 = 2,
    MT_TYPE_U16 = 3,
    MT_TYPE_I32 = 4,
    MT_TYPE_U32 = 5,
    MT_TYPE_I32B = 6,
    MT_TYPE_U32B = 7,
    MT_TYPE_F32 = 8,
    MT_TYPE_F64 = 9,
};

struct mt_image_t {
    void *data;
    uint32_t type;
    uint64_t count;
    void *nodata;  // one element holding the type's no-data value
    uint8_t flags;
    uint64_t alloc_count;
    uint64_t elem_size;
};

struct mt_image2d_t {
    void **rows;  // height row pointers
    uint32_t type;
    Window window;  // {0, 0, width, height}
    uint64_t count;
    void *nodata;
    uint8_t flags;
    void *data;
    uint64_t alloc_count;
    uint64_t elem_size;
};

// Null for a count of 0, a type code above 9 or no memory.
mt_image_t *mt_create_image(uint64_t count, uint32_t type);
mt_image_t *mt_create_image_zeroed(uint64_t count, uint32_t type);
void mt_destroy_image(mt_image_t *img);
// Null also for a width or height outside 1 .. 32767.
mt_image2d_t *mt_create_image2d(int32_t width, int32_t height, uint32_t type);
mt_image2d_t *mt_create_image2d_zeroed(int32_t width, int32_t height, uint32_t type);
void mt_destroy_image2d(mt_image2d_t *img);

// ---- Row-pointer blocks ----
// One block from u_malloc_hook: rows pointers, then the rows; entry i points to row i.
// Null for an empty or negative request, a size that does not fit, or no memory.
// Free the block with one call of u_free_hook.
void **mt_alloc_2d(int32_t rows, int32_t cols, int32_t elem_size);
void **mt_alloc_rows(uint32_t rows, uint32_t cols, uint32_t elem_size);

// True when v is a multiple of 4 (negative multiples included).
bool mt_is_mult4(int32_t v);
