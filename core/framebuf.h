// Frame buffers: camera frames of one capture window, stored 4-pixel aligned, contiguous or one block per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/window.h"

// The frame-buffer descriptor. The alloc_ fields describe the memory held, the
// others the frames held (fewer or smaller after an in-place re-size). Its
// 96-byte image (little-endian, this field order) is the frame-buffer file's header.
struct mt_frame_buf_t {
    uint32_t alloc_size;       // bytes allocated for all frames
    Window alloc_win;          // aligned window at allocation, each value times the element size
    uint32_t alloc_blocks;     // frames allocated
    uint32_t alloc_blocksize;  // bytes of one allocated frame
    uint32_t alloc_elem_size;  // element size at allocation
    uint32_t ptr_capacity;     // entries of frame_ptrs
    uint32_t per_frame;        // non-zero: one block per frame; 0: one contiguous block
    uint32_t elem_size;        // bytes per pixel: 1 or 2
    uint32_t elem_res;         // bits per pixel; saturation at 2^elem_res - 1
    uint32_t size;             // blocksize * n_blocks
    uint32_t blocksize;        // window.width * window.height * elem_size
    uint32_t n_blocks;         // frames held
    Window window;             // the capture window as requested
    Window stored;             // window widened to multiples of 4; each frame is stored.width x stored.height
    uint32_t pad0;
    uint8_t *matrix;       // the first frame (the contiguous block, or block 0)
    uint8_t **frame_ptrs;  // the start of each frame, alloc_blocks entries in use
    uint32_t qsize;        // frames of the last allocation or re-size
    int16_t n_buckets;     // frames asked for; set to n_blocks by every allocation or re-size
    int16_t pad1;
};
static_assert(sizeof(mt_frame_buf_t) == 96 && std::is_standard_layout_v<mt_frame_buf_t>);
static_assert(offsetof(mt_frame_buf_t, alloc_blocks) == 12 && offsetof(mt_frame_buf_t, ptr_capacity) == 24 &&
              offsetof(mt_frame_buf_t, elem_size) == 32 && offsetof(mt_frame_buf_t, window) == 52 &&
              offsetof(mt_frame_buf_t, stored) == 60 && offsetof(mt_frame_buf_t, matrix) == 72 &&
              offsetof(mt_frame_buf_t, frame_ptrs) == 80 && offsetof(mt_frame_buf_t, qsize) == 88 &&
              offsetof(mt_frame_buf_t, n_buckets) == 92);

// Results: 0, ERR_INVALID_PARAM (null descriptor), ERR_PARAM_OUT_OF_RANGE (a frame
// count, element size or bits per pixel below 1, a frame count above 32767, an
// empty window), ERR_NO_MEM (no memory, or 4 GiB of frames or more). A failed
// allocation leaves the descriptor freed; a re-size refused for its arguments
// changes nothing.

// Clears the whole descriptor (null accepted).
void mt_init_fb(mt_frame_buf_t *fb);
int mt_alloc_frame_buf(mt_frame_buf_t *fb, const Window *w, int32_t n_frames, int32_t elem_size,
                       int32_t elem_res);
// Re-uses the memory in place when the new frames fit (smaller only with keep).
int mt_resize_frame_buf(mt_frame_buf_t *fb, const Window *w, int32_t n_frames, int32_t elem_size,
                        int32_t elem_res, uint8_t keep);
// Frees the memory; window, n_buckets, elem_size, elem_res and per_frame are kept,
// so mt_alloc_fb allocates the same buffer again. Null accepted.
void mt_free_frame_buf(mt_frame_buf_t *fb);
// Sets every allocated byte of frame data to 0.
void mt_zero_frame_buf(mt_frame_buf_t *fb);
// Allocates from the descriptor's own window, n_buckets, elem_size and elem_res.
int mt_alloc_fb(mt_frame_buf_t *fb);
// Re-size keeping elem_size and elem_res.
int mt_resize_fb(mt_frame_buf_t *fb, const Window *w, uint32_t n_frames, uint8_t keep);
void mt_free_fb(mt_frame_buf_t *fb);

// The same operations for frame buffers used as frame queues; mt_alloc_fbq first
// sets n_buckets from qsize.
void mt_init_fbq(mt_frame_buf_t *fb);
void mt_zero_fbq(mt_frame_buf_t *fb);
int mt_alloc_fbq(mt_frame_buf_t *fb);
int mt_resize_fbq(mt_frame_buf_t *fb, const Window *w, uint32_t n_frames, uint8_t keep);
void mt_free_fbq(mt_frame_buf_t *fb);
void mt_release_fbq(mt_frame_buf_t *fb);

// Start of frame f (contiguous offset or frame pointer); f must be below n_blocks.
uint8_t *mt_fb_frame(const mt_frame_buf_t *fb, int32_t f);
// Saturation value: 2^elem_res - 1 (elem_res 0 gives 0, 32 or more gives 0xFFFFFFFF).
uint32_t mt_fb_full_scale(const mt_frame_buf_t *fb);
