// Matrix families: initialise, allocate, re-size and free windowed matrix headers through the allocation hooks.
#include "core/matrix.h"

#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "platform/memory.h"

namespace {

// The kind settles the element size, how elements are counted and what a failed allocation clears;
// the header itself does not record it, so every call on a matrix has to use the same family.
enum class Kind { map32, intens, map16, mask8, f64, f32 };

uint32_t elem_size(Kind k)
{
    switch (k) {
    case Kind::map16:
    case Kind::intens: return 2;
    case Kind::mask8: return 1;
    case Kind::f64: return 8;
    // Covers map32 and f32. A new kind whose elements are not 4 bytes needs its own case, or its
    // blocks get the wrong size.
    default: return 4;
    }
}

// Element count of a window (and frame count) for a kind, in 64 bits. -1 for a
// negative dimension, which no header may hold.
int64_t elem_count(Kind k, const Window &w, int32_t frames)
{
    if (w.width < 0 || w.height < 0 || frames < 0)
        return -1;
    // Mask rows are padded to a multiple of 4, so a 5 x 3 mask counts 8 * 3 = 24 elements. Only
    // intens multiplies by frames.
    int64_t width = k == Kind::mask8 ? mt_mask8_stride(w.width) : w.width;
    int64_t n = width * w.height;
    return k == Kind::intens ? n * frames : n;
}

// Kinds whose failed allocation also forgets the window.
bool clears_window_on_failure(Kind k) { return k == Kind::intens || k == Kind::map16 || k == Kind::mask8; }

void *get_block(int64_t n, uint32_t esize, bool zeroed)
{
    size_t bytes = static_cast<size_t>(n) * esize;
    void *p = zeroed ? u_calloc_hook(static_cast<size_t>(n), esize) : u_malloc_hook(bytes);
    if (p && !zeroed)
        pl_advise_huge_pages(p, bytes);
    return p;
}

// The caller fills in the window, and n_frames for intens, beforehand; the count is taken from
// them.
int alloc_matrix(mt_matrix_t *m, Kind k, bool zeroed)
{
    int64_t n = elem_count(k, m->window, k == Kind::intens ? m->n_frames : 1);
    if (n < 0 || (n == 0 && !zeroed))
        return ERR_PARAM_OUT_OF_RANGE;
    // Allocate serves freshly initialised headers: any block held is not ours to free.
    m->size = 0;
    m->matrix = nullptr;
    // size is a 32-bit field, so a larger count is treated as out of memory without trying. An
    // intens matrix of 30000 x 30000 with 5 frames is 4500000000 elements, above the limit of
    // 4294967295.
    void *p = n <= UINT32_MAX ? get_block(n, elem_size(k), zeroed) : nullptr;
    if (!p) {
        if (clears_window_on_failure(k)) {
            m->window.width = 0;
            m->window.height = 0;
            if (k == Kind::intens)
                m->n_frames = 0;
        }
        return ERR_NO_MEM;
    }
    m->matrix = p;
    m->size = static_cast<uint32_t>(n);
    return 0;
}

void release(mt_matrix_t *m)
{
    if (m->matrix)
        u_free_hook(m->matrix);
    m->matrix = nullptr;
    m->size = 0;
}

// Makes room for a new shape without preserving or rearranging the contents. The shape is written
// only once a block for it is in place, so after ERR_NO_MEM the header has its old window but no
// block.
int resize_matrix(mt_matrix_t *m, Kind k, const Window *w, int32_t frames, uint8_t keep)
{
    if (k == Kind::intens && frames > INT16_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    int64_t n = elem_count(k, *w, frames);
    if (n < 0)
        return ERR_PARAM_OUT_OF_RANGE;
    uint32_t held = m->matrix ? m->size : 0;
    auto set_shape = [&] {
        m->window = *w;
        if (k == Kind::intens)
            m->n_frames = static_cast<int16_t>(frames);
    };
    // An empty request frees the block and leaves the shape fields alone, so matrix and size, not
    // the window, tell whether there is data.
    if (n == 0) {
        release(m);
        return 0;
    }
    // With 100 elements held and 80 wanted, keep reuses the block and size stays 100, so growing
    // back to 100 needs no allocation. Without keep, a new block of 80 is taken.
    if (n == held || (n < held && keep)) {
        set_shape();
        return 0;
    }
    // Freeing first means the old and new blocks never exist together, which lowers peak memory at
    // the price of losing the old contents even if the allocation fails.
    release(m);
    void *p = n <= UINT32_MAX ? get_block(n, elem_size(k), false) : nullptr;
    if (!p)
        return ERR_NO_MEM;
    m->matrix = p;
    m->size = static_cast<uint32_t>(n);
    set_shape();
    return 0;
}

void free_matrix(mt_matrix_t *m, Kind k)
{
    release(m);
    m->window.width = 0;
    m->window.height = 0;
    if (k == Kind::intens)
        m->n_frames = 0;
}

// The widened window is stored before the resize, so it stays even when that fails. Passing keep =
// 1 retains a block that is already large enough.
int align4_matrix(mt_matrix_t *m, Kind k)
{
    Window w = wn_aligned4(&m->window);
    m->window = w;
    return resize_matrix(m, k, &w, 1, 1);
}

}  // namespace

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0.
int32_t mt_mask8_stride(int32_t width) { return (width + 3) & ~3; }

bool mt_has_data(const mt_matrix_t *m, uint64_t frames)
{
    // The signs are tested before the casts, as a negative size would turn into a huge unsigned
    // one.
    return m != nullptr && m->matrix != nullptr && m->window.width > 0 && m->window.height > 0 &&
           m->size >= static_cast<uint64_t>(m->window.width) * static_cast<uint64_t>(m->window.height) * frames;
}

bool mt_is_mult4(int32_t v) { return (v & 3) == 0; }

// Overwrites the header without freeing, so a matrix that holds a block must go through its free
// call first.
void mt_init_map32(mt_matrix_t *m) { *m = mt_matrix_t{}; }
int mt_alloc_map32(mt_matrix_t *m) { return alloc_matrix(m, Kind::map32, false); }
int mt_resize_map32(mt_matrix_t *m, const Window *w, uint8_t keep) { return resize_matrix(m, Kind::map32, w, 1, keep); }
void mt_free_map32(mt_matrix_t *m) { free_matrix(m, Kind::map32); }
int mt_align4_map32(mt_matrix_t *m) { return align4_matrix(m, Kind::map32); }

void mt_init_intens(mt_matrix_t *m) { *m = mt_matrix_t{}; }
int mt_alloc_intens(mt_matrix_t *m) { return alloc_matrix(m, Kind::intens, false); }
int mt_resize_intens(mt_matrix_t *m, const Window *w, int32_t n_frames, uint8_t keep)
{
    return resize_matrix(m, Kind::intens, w, n_frames, keep);
}
void mt_free_intens(mt_matrix_t *m) { free_matrix(m, Kind::intens); }

void mt_init_map16(mt_matrix_t *m) { *m = mt_matrix_t{}; }
int mt_alloc_map16(mt_matrix_t *m) { return alloc_matrix(m, Kind::map16, false); }
int mt_resize_map16(mt_matrix_t *m, const Window *w, uint8_t keep) { return resize_matrix(m, Kind::map16, w, 1, keep); }
void mt_free_map16(mt_matrix_t *m) { free_matrix(m, Kind::map16); }

void mt_init_mask8(mt_matrix_t *m) { *m = mt_matrix_t{}; }
int mt_alloc_mask8(mt_matrix_t *m) { return alloc_matrix(m, Kind::mask8, false); }
int mt_resize_mask8(mt_matrix_t *m, const Window *w, uint8_t keep) { return resize_matrix(m, Kind::mask8, w, 1, keep); }
void mt_free_mask8(mt_matrix_t *m) { free_matrix(m, Kind::mask8); }

void mt_init_f64(mt_matrix_t *m) { *m = mt_matrix_t{}; }
int mt_alloc_f64(mt_matrix_t *m) { return alloc_matrix(m, Kind::f64, false); }
// Unlike mt_alloc_f64, the zeroed form does not reject an empty window as out of range.
int mt_calloc_f64(mt_matrix_t *m) { return alloc_matrix(m, Kind::f64, true); }
int mt_resize_f64(mt_matrix_t *m, const Window *w, uint8_t keep) { return resize_matrix(m, Kind::f64, w, 1, keep); }
void mt_free_f64(mt_matrix_t *m) { free_matrix(m, Kind::f64); }
int mt_align4_f64(mt_matrix_t *m) { return align4_matrix(m, Kind::f64); }

void mt_init_f32(mt_matrix_t *m) { *m = mt_matrix_t{}; }
int mt_alloc_f32(mt_matrix_t *m) { return alloc_matrix(m, Kind::f32, false); }
int mt_calloc_f32(mt_matrix_t *m) { return alloc_matrix(m, Kind::f32, true); }
int mt_resize_f32(mt_matrix_t *m, const Window *w, uint8_t keep) { return resize_matrix(m, Kind::f32, w, 1, keep); }
void mt_free_f32(mt_matrix_t *m) { free_matrix(m, Kind::f32); }
