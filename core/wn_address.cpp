// Pixel addressing: pointers to one pixel and row or frame pointer tables inside matrices and frame buffers.
#include <cstddef>

#include "core/framebuf.h"
#include "core/matrix.h"
#include "core/window.h"

namespace {

// Element offset of pixel (px, py) in a row-ordered plane of window c.
ptrdiff_t plane_offset(const Window &c, int32_t px, int32_t py)
{
    // Counts elements, not bytes, from the container's top left pixel: with c at (10, 20) and
    // width 100, pixel (12, 21) is at 1 * 100 + 2 = 102.
    return static_cast<ptrdiff_t>(py - c.y) * c.width + (px - c.x);
}

// Rows begin at the left column of w but advance by the container's width, since w may be
// narrower. A height of 0 or less writes no entry.
template <typename T>
void row_table(const mt_matrix_t *m, const Window *w, T *first, T **table)
{
    const Window &win = w ? *w : m->window;
    T *p = first + plane_offset(m->window, win.x, win.y);
    for (int32_t r = 0; r < win.height; r++, p += m->window.width)
        table[r] = p;
}

ptrdiff_t frame_elems(const Window &c) { return static_cast<ptrdiff_t>(c.width) * c.height; }

}  // namespace

int32_t *wn_pixel_ptr_map32(const mt_matrix_t *m, wn_point_t p)
{
    return static_cast<int32_t *>(m->matrix) + plane_offset(m->window, p.x, p.y);
}

uint16_t *wn_pixel_ptr_map16(const mt_matrix_t *m, wn_point_t p)
{
    return static_cast<uint16_t *>(m->matrix) + plane_offset(m->window, p.x, p.y);
}

uint8_t *wn_pixel_ptr_mask8(const mt_matrix_t *m, wn_point_t p)
{
    const Window &c = m->window;
    // Rows are stored bottom up: in a container of height 4 the top row has index 3 and the bottom
    // row index 0.
    ptrdiff_t row = static_cast<ptrdiff_t>(c.height) - 1 - (p.y - c.y);
    return static_cast<uint8_t *>(m->matrix) + (p.x - c.x) + row * mt_mask8_stride(c.width);
}

void wn_row_ptrs_block32(int32_t n, int32_t row_len, void *base, int32_t **table)
{
    int32_t *p = static_cast<int32_t *>(base);
    // The step counts 4-byte elements, because p is an int32_t pointer.
    for (int32_t r = 0; r < n; r++, p += row_len)
        table[r] = p;
}

void wn_row_ptrs_map32(const mt_matrix_t *m, const Window *w, int32_t **table)
{
    row_table(m, w, static_cast<int32_t *>(m->matrix), table);
}

void wn_row_ptrs_map16(const mt_matrix_t *m, const Window *w, uint16_t **table)
{
    row_table(m, w, static_cast<uint16_t *>(m->matrix), table);
}

void wn_row_ptrs_f64(const mt_matrix_t *m, const Window *w, double **table)
{
    row_table(m, w, static_cast<double *>(m->matrix), table);
}

void wn_row_ptrs_f32(const mt_matrix_t *m, const Window *w, float **table)
{
    row_table(m, w, static_cast<float *>(m->matrix), table);
}

void wn_row_ptrs_mask8(const mt_matrix_t *m, const Window *w, uint8_t **table)
{
    const Window &win = w ? *w : m->window;
    uint8_t *p = wn_pixel_ptr_mask8(m, wn_point_t{win.x, win.y});
    // The stride comes from the container, not from w, and is subtracted because the next row down
    // lies lower in memory.
    ptrdiff_t stride = mt_mask8_stride(m->window.width);
    for (int32_t r = 0; r < win.height; r++, p -= stride)
        table[r] = p;
}

void wn_row_ptrs_intens(const mt_matrix_t *m, const Window *w, int32_t frame, uint16_t **table)
{
    // Frames follow one another without a gap: frame 2 of a 100x50 matrix starts at element 10000.
    uint16_t *start = static_cast<uint16_t *>(m->matrix) + frame * frame_elems(m->window);
    row_table(m, w, start, table);
}

void wn_row_ptrs_fb(const mt_frame_buf_t *fb, const Window *w, int32_t frame, uint8_t **table)
{
    const Window &win = w ? *w : fb->window;
    const Window &st = fb->stored;
    // Byte pointers need byte distances, so the row step and the element offset are both
    // multiplied by elem_size. Positions count from `stored`; `window` only supplies the default
    // rows and columns.
    ptrdiff_t step = static_cast<ptrdiff_t>(st.width) * fb->elem_size;
    uint8_t *p = mt_fb_frame(fb, frame) + plane_offset(st, win.x, win.y) * fb->elem_size;
    for (int32_t r = 0; r < win.height; r++, p += step)
        table[r] = p;
}

void wn_frame_ptrs_intens(const mt_matrix_t *m, const wn_point_t *p, uint16_t **table)
{
    uint16_t *q = static_cast<uint16_t *>(m->matrix);
    if (p)
        q += plane_offset(m->window, p->x, p->y);
    ptrdiff_t step = frame_elems(m->window);
    for (int32_t f = 0; f < m->n_frames; f++, q += step)
        table[f] = q;
}

void wn_frame_ptrs_fb(const mt_frame_buf_t *fb, const wn_point_t *p, int32_t first, int32_t n, uint8_t **table)
{
    // The offset within a frame is the same for all of them and is computed once. Each frame's
    // start is asked of mt_fb_frame instead of adding a fixed step, which leaves the buffer layout
    // to that function.
    ptrdiff_t off = p ? plane_offset(fb->stored, p->x, p->y) * fb->elem_size : 0;
    for (int32_t i = 0; i < n; i++)
        table[i] = mt_fb_frame(fb, first + i) + off;
}

int wn_copy_pixels16(uint16_t *dst, const uint16_t *src, int32_t n)
{
    // The ascending order matters when the ranges overlap: with dst below src each value is read
    // before it is overwritten.
    for (int32_t i = 0; i < n; i++)
        dst[i] = src[i];
    return 0;
}
