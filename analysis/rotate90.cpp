// Quarter turns of a window of an image container into another container.
#include "analysis/rotate.h"

#include "core/err.h"
#include "core/hooks.h"
#include "core/window.h"

#include <cstring>

namespace {

// A window without at least one row and one column is refused before the relation test, so later
// code can count on width and height of 1 or more. Equality counts as inside, which lets the
// source's own window through when the caller passes none.
bool inside(const Window *w, const Window *outer)
{
    if (w->width < 1 || w->height < 1)
        return false;
    const int rel = wn_relation(w, outer);
    return rel == WN_EQUAL || rel == WN_INSIDE;
}

// The origin is exchanged along with the size: a window at (10, 20), 4 wide and 2 high, becomes
// one at (20, 10), 2 wide and 4 high.
Window swapped(const Window &w)
{
    return Window{w.y, w.x, w.height, w.width};
}

// Row-pointer tables of one call, from the allocation hooks.
struct RowTables {
    // Both pointers start null so that the destructor can tell which tables were obtained.
    void **src = nullptr;
    void **dst = nullptr;
    // On false one table may still have been obtained; it is released when the object leaves
    // scope, so callers simply return ERR_NO_MEM.
    bool alloc(int32_t src_rows, int32_t dst_rows)
    {
        src = static_cast<void **>(u_malloc_hook(static_cast<size_t>(src_rows) * sizeof(void *)));
        dst = static_cast<void **>(u_malloc_hook(static_cast<size_t>(dst_rows) * sizeof(void *)));
        return src != nullptr && dst != nullptr;
    }
    ~RowTables()
    {
        if (src != nullptr)
            u_free_hook(src);
        if (dst != nullptr)
            u_free_hook(dst);
    }
};

// Turns a W x H window (rows given by src) into dst rows (H wide, W high).
template <typename T>
void turn(T *const *src, T *const *dst, int32_t w, int32_t h, int32_t angle)
{
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            if (angle == 90)
                dst[w - 1 - c][r] = src[r][c];
            else
                dst[c][h - 1 - r] = src[r][c];
        }
}

// Tests the pointers before the angle, so a bad container takes precedence when both are wrong.
// Source and destination must differ because turn writes pixels while others are still to be read.
// The callers' "if (int st = ...)" form relies on NO_ERROR being zero.
int check_common(const void *src, const void *dst, int32_t angle)
{
    if (src == nullptr || dst == nullptr || src == dst)
        return ERR_INVALID_PARAM;
    if (angle != 90 && angle != -90)
        return ERR_PARAM_OUT_OF_RANGE;
    return NO_ERROR;
}

// Both factors are widened before multiplying, so the product is formed in 64 bits; callers
// multiply it further by a frame count.
uint64_t elems(const Window &w)
{
    return static_cast<uint64_t>(w.width) * static_cast<uint64_t>(w.height);
}

}  // namespace

int mt_rotate90_32(const mt_matrix_t *src, const Window *win, mt_matrix_t *dst, int32_t angle)
{
    if (int st = check_common(src, dst, angle))
        return st;
    const Window w = win != nullptr ? *win : src->window;
    // A window outside the source would read past its data.
    if (src->matrix == nullptr || !inside(&w, &src->window))
        return ERR_INVALID_PARAM;
    const Window sw = swapped(w);
    // A matching destination is reused as it stands, including its window origin. The capacity
    // test is needed because equal window dimensions alone do not show that the data block holds
    // that many elements.
    if (!(dst->matrix != nullptr && dst->window.width == w.height && dst->window.height == w.width &&
          dst->size >= elems(sw))) {
        if (int st = mt_resize_map32(dst, &sw, 1))
            return st;
    }
    // Allocated only after the destination is settled, so ERR_NO_MEM from here can leave it
    // re-sized but not yet filled.
    RowTables t;
    if (!t.alloc(w.height, w.width))
        return ERR_NO_MEM;
    auto **s = reinterpret_cast<int32_t **>(t.src);
    auto **d = reinterpret_cast<int32_t **>(t.dst);
    wn_row_ptrs_map32(src, &w, s);
    // The null window selects the destination's full window, which has w.width rows at this point,
    // the length of the d table.
    wn_row_ptrs_map32(dst, nullptr, d);
    turn(s, d, w.width, w.height, angle);
    return NO_ERROR;
}

int mt_rotate90_16(const mt_matrix_t *src, const Window *win, mt_matrix_t *dst, int32_t angle)
{
    if (int st = check_common(src, dst, angle))
        return st;
    const Window w = win != nullptr ? *win : src->window;
    if (src->matrix == nullptr || src->n_frames < 1 || !inside(&w, &src->window))
        return ERR_INVALID_PARAM;
    const Window sw = swapped(w);
    // Three cases: a given window forces an exact match or a re-size, an existing destination
    // without a window is only checked, and an empty one is sized from scratch.
    if (win != nullptr) {
        if (!(dst->matrix != nullptr && dst->window.width == sw.width && dst->window.height == sw.height &&
              dst->n_frames == src->n_frames && dst->size >= elems(sw) * static_cast<uint64_t>(src->n_frames))) {
            if (int st = mt_resize_intens(dst, &sw, src->n_frames, 1))
                return st;
        }
    } else if (dst->matrix != nullptr) {
        // Fewer destination frames than source frames are accepted, and only those are turned.
        // Negative counts are refused before the cast to unsigned, where they would turn into huge
        // values.
        if (dst->window.width != sw.width || dst->window.height != sw.height || dst->n_frames > src->n_frames ||
            dst->n_frames < 0 || dst->size < elems(sw) * static_cast<uint64_t>(dst->n_frames))
            return ERR_INVALID_PARAM;
    } else {
        if (int st = mt_resize_intens(dst, &sw, src->n_frames, 0))
            return st;
    }
    RowTables t;
    if (!t.alloc(w.height, w.width))
        return ERR_NO_MEM;
    auto **s = reinterpret_cast<uint16_t **>(t.src);
    auto **d = reinterpret_cast<uint16_t **>(t.dst);
    // The loop runs over the destination's count, which the branches above keep within the
    // source's. Row pointers are fetched anew for each frame, while the tables themselves are
    // reused.
    for (int32_t f = 0; f < dst->n_frames; ++f) {
        wn_row_ptrs_intens(src, &w, f, s);
        wn_row_ptrs_intens(dst, nullptr, f, d);
        turn(s, d, w.width, w.height, angle);
    }
    return NO_ERROR;
}

int mt_rotate90_fb(const mt_frame_buf_t *src, const Window *win, mt_frame_buf_t *dst, int32_t angle)
{
    if (int st = check_common(src, dst, angle))
        return st;
    const Window w = win != nullptr ? *win : src->window;
    // The count is known to be at least 1 when it is cast, so the unsigned comparison with
    // n_blocks is exact. Only element sizes 1 and 2 pass, which the copy loop relies on when it
    // treats everything but 1 as two bytes.
    if (src->matrix == nullptr || (src->elem_size != 1 && src->elem_size != 2) || src->n_buckets < 1 ||
        static_cast<uint32_t>(src->n_buckets) > src->n_blocks || !inside(&w, &src->window))
        return ERR_INVALID_PARAM;
    const Window sw = swapped(w);
    const int32_t frames = src->n_buckets;
    // Describes a destination whose layout can take the turned pixels. The frame count and
    // elem_res are left out because the two branches below treat them differently.
    const bool fits = dst->matrix != nullptr && dst->window.width == sw.width && dst->window.height == sw.height &&
                      dst->elem_size == src->elem_size && dst->n_buckets >= 0 &&
                      static_cast<uint32_t>(dst->n_buckets) <= dst->n_blocks;
    if (win != nullptr) {
        if (!(fits && dst->n_buckets == frames && dst->elem_res == src->elem_res)) {
            if (int st = mt_resize_frame_buf(dst, &sw, frames, static_cast<int32_t>(src->elem_size),
                                             static_cast<int32_t>(src->elem_res), 1))
                return st;
        }
    } else if (dst->matrix != nullptr) {
        if (!fits || dst->n_buckets > frames)
            return ERR_INVALID_PARAM;
        // elem_res does not take part in the fit test, so a reused destination must be given the
        // source's value here.
        dst->elem_res = src->elem_res;
    } else {
        if (int st = mt_alloc_frame_buf(dst, &sw, frames, static_cast<int32_t>(src->elem_size),
                                        static_cast<int32_t>(src->elem_res)))
            return st;
    }
    RowTables t;
    if (!t.alloc(w.height, w.width))
        return ERR_NO_MEM;
    auto **s = reinterpret_cast<uint8_t **>(t.src);
    auto **d = reinterpret_cast<uint8_t **>(t.dst);
    for (int32_t f = 0; f < dst->n_buckets; ++f) {
        wn_row_ptrs_fb(src, &w, f, s);
        wn_row_ptrs_fb(dst, nullptr, f, d);
        if (src->elem_size == 1) {
            turn(s, d, w.width, w.height, angle);
        } else {
            // 16-bit pixels through byte rows: copy whole pixels, never reinterpret.
            for (int32_t r = 0; r < w.height; ++r)
                for (int32_t c = 0; c < w.width; ++c) {
                    // Column offsets are doubled because the row pointers count bytes. With
                    // w.width = 3 and angle 90, pixel (r 1, c 2) goes to row 0 at byte offset 2,
                    // its second pixel.
                    uint8_t *to = angle == 90 ? d[w.width - 1 - c] + 2 * r : d[c] + 2 * (w.height - 1 - r);
                    std::memcpy(to, s[r] + 2 * c, 2);
                }
        }
    }
    return NO_ERROR;
}

int mt_rotate90_mask8(const mt_matrix_t *src, const Window *win, mt_matrix_t *dst, int32_t angle)
{
    if (int st = check_common(src, dst, angle))
        return st;
    const Window w = win != nullptr ? *win : src->window;
    if (src->matrix == nullptr || !inside(&w, &src->window))
        return ERR_INVALID_PARAM;
    const Window sw = swapped(w);
    if (int st = mt_resize_mask8(dst, &sw, 1))
        return st;
    // Copied after the re-size, so that whatever the re-size does to the header, the mask's bit
    // pattern is what remains.
    dst->bits = src->bits;
    RowTables t;
    if (!t.alloc(w.height, w.width))
        return ERR_NO_MEM;
    auto **s = reinterpret_cast<uint8_t **>(t.src);
    auto **d = reinterpret_cast<uint8_t **>(t.dst);
    wn_row_ptrs_mask8(src, &w, s);
    wn_row_ptrs_mask8(dst, nullptr, d);
    turn(s, d, w.width, w.height, angle);
    return NO_ERROR;
}
