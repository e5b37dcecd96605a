// Frame buffers: allocate, re-size in place, zero and free the frames of a capture window.
#include "core/framebuf.h"

#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "platform/memory.h"

namespace {

bool empty(const Window &w) { return w.width <= 0 || w.height <= 0; }

// Bytes of one stored frame (0 for an empty window).
uint64_t stored_frame_bytes(const Window &stored, int32_t elem_size)
{
    if (empty(stored))
        return 0;
    uint64_t bytes = uint64_t(uint32_t(stored.width)) * uint32_t(stored.height) * uint32_t(elem_size);
    // Anything past 32 bits is refused by the callers; capping here keeps their
    // products with a frame count (at most 32767) inside 64 bits.
    return bytes > UINT32_MAX ? uint64_t{UINT32_MAX} + 1 : bytes;
}

// The fields that follow the frames held, as an allocation or in-place re-size leaves them.
void set_held(mt_frame_buf_t *fb, const Window &w, const Window &stored, int32_t n, int32_t es, int32_t er)
{
    // The frame size here comes from the requested window, not the aligned one the frames are
    // spaced by. A 5 x 3 window at the origin with 2-byte pixels gives blocksize 30, while its
    // stored 8 x 4 frame takes 64 bytes. The alloc_ fields are left alone, so the memory's true
    // extent outlives a shrink.
    fb->stored = stored;
    fb->window = w;
    fb->n_blocks = uint32_t(n);
    fb->elem_size = uint32_t(es);
    fb->elem_res = uint32_t(er);
    fb->blocksize = uint32_t(w.width) * uint32_t(w.height) * uint32_t(es);
    fb->size = fb->blocksize * uint32_t(n);
    fb->n_buckets = int16_t(n);
    fb->qsize = uint32_t(n);
}

}  // namespace

void mt_init_fb(mt_frame_buf_t *fb)
{
    if (fb)
        *fb = mt_frame_buf_t{};
}

// per_frame decides which pointers own memory, so it must still hold the value it had at
// allocation.
void mt_free_frame_buf(mt_frame_buf_t *fb)
{
    if (!fb)
        return;
    // With contiguous storage the entries of frame_ptrs point into matrix and are not freed
    // singly; with one block per frame, matrix is just a second name for entry 0.
    if (!fb->per_frame) {
        if (fb->matrix)
            u_free_hook(fb->matrix);
    } else if (fb->frame_ptrs) {
        // Runs over the blocks allocated, not n_blocks, which may be lower after an in-place
        // re-size. Null entries come from an allocation that failed half-way.
        for (uint32_t i = 0; i < fb->alloc_blocks; i++)
            if (fb->frame_ptrs[i])
                u_free_hook(fb->frame_ptrs[i]);
    }
    if (fb->frame_ptrs)
        u_free_hook(fb->frame_ptrs);
    // Clearing the pointers makes a second call harmless, and the zero sizes make a later re-size
    // allocate afresh.
    fb->matrix = nullptr;
    fb->frame_ptrs = nullptr;
    fb->alloc_size = 0;
    fb->alloc_win.width = 0;
    fb->alloc_win.height = 0;
    fb->alloc_blocks = 0;
    fb->alloc_blocksize = 0;
    fb->alloc_elem_size = 0;
    fb->ptr_capacity = 0;
    fb->size = 0;
    fb->blocksize = 0;
    fb->stored.width = 0;
    fb->stored.height = 0;
}

int mt_alloc_frame_buf(mt_frame_buf_t *fb, const Window *w, int32_t n_frames, int32_t elem_size, int32_t elem_res)
{
    if (!fb)
        return ERR_INVALID_PARAM;
    const Window win = *w;  // w may point into fb
    // The old memory goes before the arguments are checked, so a refused call also leaves the
    // buffer freed, and old and new frames are not held at once.
    mt_free_frame_buf(fb);
    fb->stored = wn_aligned4(&win);
    // n_buckets is a 16-bit field; an empty capture window holds no frame.
    if (elem_size < 1 || elem_res < 1 || n_frames < 1 || n_frames > INT16_MAX || empty(win))
        return ERR_PARAM_OUT_OF_RANGE;
    uint64_t frame = stored_frame_bytes(fb->stored, elem_size);
    uint64_t total = frame * uint32_t(n_frames);
    // The count, element size and requested window were checked above, so zero here means that the
    // aligned window came out empty.
    if (total == 0)
        return ERR_PARAM_OUT_OF_RANGE;
    // alloc_size is 32-bit: more is refused as memory we cannot describe.
    if (total > UINT32_MAX)
        return ERR_NO_MEM;
    fb->frame_ptrs = static_cast<uint8_t **>(u_malloc_hook(sizeof(uint8_t *) * size_t(n_frames)));
    if (!fb->frame_ptrs) {
        mt_free_frame_buf(fb);
        return ERR_NO_MEM;
    }
    // Set before any frame is allocated, because mt_free_frame_buf walks alloc_blocks entries when
    // it cleans up after a failure.
    fb->alloc_blocks = uint32_t(n_frames);
    fb->ptr_capacity = uint32_t(n_frames);
    if (fb->per_frame) {
        // All entries are nulled first: if the third of four allocations fails, the cleanup frees
        // entries 0 and 1 and skips the rest instead of freeing garbage.
        for (int32_t i = 0; i < n_frames; i++)
            fb->frame_ptrs[i] = nullptr;
        for (int32_t i = 0; i < n_frames; i++) {
            fb->frame_ptrs[i] = static_cast<uint8_t *>(u_malloc_hook(size_t(frame)));
            if (!fb->frame_ptrs[i]) {
                mt_free_frame_buf(fb);
                return ERR_NO_MEM;
            }
        }
        fb->matrix = fb->frame_ptrs[0];
    } else {
        fb->matrix = static_cast<uint8_t *>(u_malloc_hook(size_t(total)));
        if (!fb->matrix) {
            mt_free_frame_buf(fb);
            return ERR_NO_MEM;
        }
        pl_advise_huge_pages(fb->matrix, size_t(total));
        for (int32_t i = 0; i < n_frames; i++)
            fb->frame_ptrs[i] = fb->matrix + uint64_t(i) * frame;
    }
    const Window &s = fb->stored;
    fb->alloc_win = Window{int16_t(s.x * elem_size), int16_t(s.y * elem_size), int16_t(s.width * elem_size),
                           int16_t(s.height * elem_size)};
    fb->alloc_elem_size = uint32_t(elem_size);
    fb->alloc_size = uint32_t(total);
    fb->alloc_blocksize = uint32_t(frame);
    // s refers to fb->stored itself, so set_held assigns that field to itself, which changes
    // nothing.
    set_held(fb, win, s, n_frames, elem_size, elem_res);
    return 0;
}

int mt_resize_frame_buf(mt_frame_buf_t *fb, const Window *w, int32_t n_frames, int32_t elem_size, int32_t elem_res,
                        uint8_t keep)
{
    if (!fb)
        return ERR_INVALID_PARAM;
    const Window win = *w;
    const Window stored = wn_aligned4(&win);
    // A negative frame count would wrap every size below; n_buckets holds 16 bits.
    if (elem_size < 1 || elem_res < 1 || n_frames < 0 || n_frames > INT16_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    // Without memory, contiguous storage must offer 0 bytes, so that a non-empty request goes to a
    // fresh allocation.
    if (!fb->matrix || !fb->frame_ptrs)
        fb->alloc_size = 0;
    // With one block per frame the comparison is frame against block, and the count is checked
    // separately; with contiguous storage it is total against total.
    uint64_t available = fb->per_frame ? fb->alloc_blocksize : fb->alloc_size;
    uint64_t needed = empty(win) ? 0 : stored_frame_bytes(stored, elem_size);
    if (!fb->per_frame)
        needed *= uint32_t(n_frames);
    if (needed == 0) {
        mt_free_frame_buf(fb);
        return 0;
    }
    // An exact fit stays in place even without keep. Ten 512 x 512 frames of 2 bytes and forty of
    // 256 x 256 both take 5242880 bytes, so that change re-uses the block.
    if (needed > available || (needed < available && !keep))
        return mt_alloc_frame_buf(fb, &win, n_frames, elem_size, elem_res);
    // A fresh allocation replaces all blocks, so the frames' content is lost even though each
    // block was large enough.
    if (fb->per_frame && uint32_t(n_frames) > fb->alloc_blocks)
        return mt_alloc_frame_buf(fb, &win, n_frames, elem_size, elem_res);
    if (!fb->per_frame && uint32_t(n_frames) > fb->ptr_capacity) {
        // More, smaller frames fit the block: only the pointer array grows.
        auto **ptrs = static_cast<uint8_t **>(u_malloc_hook(sizeof(uint8_t *) * size_t(n_frames)));
        // The old array is still intact here, but the whole buffer is given up, as after a failed
        // allocation.
        if (!ptrs) {
            mt_free_frame_buf(fb);
            return ERR_NO_MEM;
        }
        u_free_hook(fb->frame_ptrs);
        fb->frame_ptrs = ptrs;
        fb->ptr_capacity = uint32_t(n_frames);
    }
    set_held(fb, win, stored, n_frames, elem_size, elem_res);
    // Only the pointers are re-spaced; no pixels move, so old content no longer lines up with the
    // frames if their size changed. Separate blocks keep their pointers.
    if (!fb->per_frame) {
        uint64_t frame = stored_frame_bytes(stored, elem_size);
        for (int32_t i = 0; i < n_frames; i++)
            fb->frame_ptrs[i] = fb->matrix + uint64_t(i) * frame;
    }
    return 0;
}

void mt_zero_frame_buf(mt_frame_buf_t *fb)
{
    // Clears by allocated size, which includes memory beyond the frames now held. The descriptor
    // itself must not be null.
    if (!fb->per_frame) {
        if (fb->matrix)
            std::memset(fb->matrix, 0, fb->alloc_size);
    } else if (fb->frame_ptrs) {
        for (uint32_t i = 0; i < fb->alloc_blocks; i++)
            if (fb->frame_ptrs[i])
                std::memset(fb->frame_ptrs[i], 0, fb->alloc_blocksize);
    }
}

int mt_alloc_fb(mt_frame_buf_t *fb)
{
    if (!fb)
        return ERR_INVALID_PARAM;
    const Window win = fb->window;
    // Larger values would turn negative in the signed parameters.
    if (fb->elem_size > INT32_MAX || fb->elem_res > INT32_MAX) {
        mt_free_frame_buf(fb);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    return mt_alloc_frame_buf(fb, &win, fb->n_buckets, int32_t(fb->elem_size), int32_t(fb->elem_res));
}

int mt_resize_fb(mt_frame_buf_t *fb, const Window *w, uint32_t n_frames, uint8_t keep)
{
    if (!fb)
        return ERR_INVALID_PARAM;
    // Checked before the casts; unlike in mt_alloc_fb, a refusal here leaves the buffer and its
    // frames untouched.
    if (n_frames > uint32_t(INT16_MAX) || fb->elem_size > INT32_MAX || fb->elem_res > INT32_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    return mt_resize_frame_buf(fb, w, int32_t(n_frames), int32_t(fb->elem_size), int32_t(fb->elem_res), keep);
}

void mt_free_fb(mt_frame_buf_t *fb) { mt_free_frame_buf(fb); }

void mt_init_fbq(mt_frame_buf_t *fb) { mt_init_fb(fb); }
void mt_zero_fbq(mt_frame_buf_t *fb) { mt_zero_frame_buf(fb); }

int mt_alloc_fbq(mt_frame_buf_t *fb)
{
    if (!fb)
        return ERR_INVALID_PARAM;
    // Checked before narrowing to 16 bits: 65537 would otherwise become a queue of one frame.
    if (fb->qsize > uint32_t(INT16_MAX)) {
        mt_free_frame_buf(fb);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    fb->n_buckets = int16_t(fb->qsize);
    return mt_alloc_fb(fb);
}

int mt_resize_fbq(mt_frame_buf_t *fb, const Window *w, uint32_t n_frames, uint8_t keep)
{
    return mt_resize_fb(fb, w, n_frames, keep);
}

void mt_free_fbq(mt_frame_buf_t *fb) { mt_free_frame_buf(fb); }
void mt_release_fbq(mt_frame_buf_t *fb) { mt_free_frame_buf(fb); }

uint8_t *mt_fb_frame(const mt_frame_buf_t *fb, int32_t f)
{
    if (fb->per_frame)
        return fb->frame_ptrs[f];
    // The step is the stored frame, as in frame_ptrs: with stored 8 x 4 and 2-byte pixels, frame 3
    // starts at byte 192. The 64-bit product keeps large offsets from overflowing.
    return fb->matrix + int64_t(f) * fb->stored.width * fb->stored.height * int64_t(fb->elem_size);
}

uint32_t mt_fb_full_scale(const mt_frame_buf_t *fb)
{
    // Shifting a 32-bit value by 32 or more is undefined, so full width is answered separately.
    if (fb->elem_res >= 32)
        return UINT32_MAX;
    return (uint32_t{1} << fb->elem_res) - 1;
}
