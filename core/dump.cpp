// Record dumps of windows, matrices, frame buffers, lists and the fit and table records.
#include "core/dump.h"

#include <algorithm>

#include "core/crc32.h"
#include "core/hooks.h"

namespace {

// CRC of n bytes in chunks the 32-bit length can carry.
uint32_t crc_of(uint32_t crc, const uint8_t *p, uint64_t n)
{
    // The running CRC is handed back in with each chunk. For 5,368,709,120 bytes the first chunk
    // is 4,294,967,295 and the second the remaining 1,073,741,825. With n 0 the given crc comes
    // back unchanged.
    while (n > 0) {
        uint32_t chunk = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
        crc = crc32_update(crc, chunk, p);
        p += chunk;
        n -= chunk;
    }
    return crc;
}

// Size, window, data pointer and the CRC of the first plane of a matrix of elem_size bytes.
void dump_matrix(FILE *f, const mt_matrix_t *m, uint32_t elem_size)
{
    if (!m) {
        fprint_flush(f, "NULL\n");
        return;
    }
    fprint_flush(f, "size   = %d\n", int32_t(m->size));
    dump_window(f, &m->window);
    fprint_flush(f, "matrix = %p\n", m->matrix);
    const Window &w = m->window;
    // This is a count of elements and is compared with size as such; only the CRC call multiplies
    // it by elem_size to get bytes. It is widened to 64 bits so that this product is not cut to
    // 32.
    uint64_t elems = uint64_t(wn_pixel_count(&w));
    // A block smaller than its window would be read past its end: no CRC then.
    if (elems != 0 && m->matrix && elems <= m->size)
        fprint_flush(f, "crc    = 0x%8.8X\n", crc_of(0, static_cast<const uint8_t *>(m->matrix), elems * elem_size));
}

void dump_sub_window(FILE *f, const char *name, const Window *w)
{
    // The name stands on both the opening and the closing line, so the windows inside a frame
    // buffer dump can be told apart although their field lines are alike.
    fprint_flush(f, "[ %s\n", name);
    dump_window(f, w);
    fprint_flush(f, "] %s\n", name);
}

// The held frames' bytes: n_blocks * blocksize from the start of the frames, taken
// across the frame blocks in order when each frame has its own.
uint32_t frame_buf_crc(const mt_frame_buf_t *fb, uint64_t bytes)
{
    // A single block is read in one go, limited to what was allocated even if the frame counts ask
    // for more.
    if (!fb->per_frame)
        return crc_of(0, fb->matrix, std::min<uint64_t>(bytes, fb->alloc_size));
    uint32_t crc = 0;
    // Each block gives at most alloc_blocksize bytes: with 2500 bytes and blocks of 1000 the parts
    // are 1000, 1000 and 500. The walk also ends at the last allocated block, and a missing
    // pointer table leaves the CRC at 0.
    for (uint32_t i = 0; i < fb->alloc_blocks && bytes > 0 && fb->frame_ptrs; i++) {
        uint64_t part = std::min<uint64_t>(bytes, fb->alloc_blocksize);
        if (fb->frame_ptrs[i])
            crc = crc_of(crc, fb->frame_ptrs[i], part);
        // Subtracted even when the block's pointer is null, so a missing block uses up its share
        // and the later blocks are not read further than they otherwise would be.
        bytes -= part;
    }
    return crc;
}

const char *fit_word(uint32_t type, const char *const *words, uint32_t n)
{
    // The type is unsigned, so this one comparison keeps every value inside the word table.
    return type < n ? words[type] : "unknown";
}

}  // namespace

// Reads the window without a null test; dump_matrix and dump_mask8 return for a null matrix before
// they come here.
void dump_window(FILE *f, const Window *w)
{
    fprint_flush(f, "x      = %4d\n", w->x);
    fprint_flush(f, "y      = %4d\n", w->y);
    fprint_flush(f, "width  = %4d\n", w->width);
    fprint_flush(f, "height = %4d\n", w->height);
}

// The element size changes only how many bytes the CRC covers: a window of 100 pixels takes 400
// bytes for map32 and 200 for the other two.
void dump_map32(FILE *f, const mt_matrix_t *m) { dump_matrix(f, m, 4); }
void dump_intens(FILE *f, const mt_matrix_t *m) { dump_matrix(f, m, 2); }
void dump_map16(FILE *f, const mt_matrix_t *m) { dump_matrix(f, m, 2); }

// Shares no code with dump_matrix, because a mask gets its bits value in place of a CRC.
void dump_mask8(FILE *f, const mt_matrix_t *m)
{
    if (!m) {
        fprint_flush(f, "NULL\n");
        return;
    }
    fprint_flush(f, "size = %d\n", int32_t(m->size));
    dump_window(f, &m->window);
    fprint_flush(f, "matrix = %p\n", m->matrix);
    // The format pads to two digits after the prefix, so 4 prints as 0x04; zero gets no prefix and
    // prints as 00.
    fprint_flush(f, "bits = %#2.2x\n", m->bits);
}

void dump_frame_buf(FILE *f, const mt_frame_buf_t *fb)
{
    if (!fb) {
        fprint_flush(f, "NULL\n");
        return;
    }
    fprint_flush(f, "alloc_size       = %d\n", int32_t(fb->alloc_size));
    dump_sub_window(f, "alloc_win", &fb->alloc_win);
    fprint_flush(f, "alloc_blocks     = %d\n", int32_t(fb->alloc_blocks));
    fprint_flush(f, "alloc_blocksize  = %d\n", int32_t(fb->alloc_blocksize));
    fprint_flush(f, "alloc_elem_size  = %d\n", int32_t(fb->alloc_elem_size));
    fprint_flush(f, "elem_size        = %d\n", int32_t(fb->elem_size));
    fprint_flush(f, "elem_res         = %d\n", int32_t(fb->elem_res));
    fprint_flush(f, "size             = %d\n", int32_t(fb->size));
    fprint_flush(f, "blocksize        = %d\n", int32_t(fb->blocksize));
    fprint_flush(f, "n_blocks         = %d\n", int32_t(fb->n_blocks));
    dump_sub_window(f, "window", &fb->window);
    dump_sub_window(f, "stored", &fb->stored);
    fprint_flush(f, "matrix           = %p\n", static_cast<void *>(fb->matrix));
    fprint_flush(f, "qsize            = %d\n", int32_t(fb->qsize));
    fprint_flush(f, "n_buckets        = %d\n", fb->n_buckets);
    // One factor is widened before the multiplication, so the product is formed in 64 bits: 3000
    // frames of 2,000,000 bytes are 6,000,000,000, more than 32 bits hold.
    uint64_t bytes = uint64_t(fb->n_blocks) * fb->blocksize;
    // Covers the frames held, not the whole allocation, so unused frames at the end do not alter
    // the value. A null matrix suppresses the line for both storage layouts.
    if (bytes != 0 && fb->matrix)
        fprint_flush(f, "crc    = 0x%8.8X\n", frame_buf_crc(fb, bytes));
}

// The two spare fields are left out of the output.
void dump_fit_all(FILE *f, const dump_fit_all_t *t)
{
    if (!t) {
        fprint_flush(f, "NULL\n");
        return;
    }
    fprint_flush(f, "pst_offset    = %10.4f\n", t->pst_offset);
    fprint_flush(f, "%s", "");
    fprint_flush(f, "pln_offset    = %10.4f\n", t->pln_offset);
    fprint_flush(f, "pln_x_coef    = %10.4f\n", t->pln_x_coef);
    fprint_flush(f, "pln_y_coef    = %10.4f\n", t->pln_y_coef);
    fprint_flush(f, "%s", "");
    fprint_flush(f, "sph_offset    = %10.4f\n", t->sph_offset);
    fprint_flush(f, "sph_x_coef    = %10.4f\n", t->sph_x_coef);
    fprint_flush(f, "sph_y_coef    = %10.4f\n", t->sph_y_coef);
    fprint_flush(f, "sph_x2y2_coef = %10.4f\n", t->sph_x2y2_coef);
    fprint_flush(f, "%s", "");
    fprint_flush(f, "cyl_offset    = %10.4f\n", t->cyl_offset);
    fprint_flush(f, "cyl_x_coef    = %10.4f\n", t->cyl_x_coef);
    fprint_flush(f, "cyl_y_coef    = %10.4f\n", t->cyl_y_coef);
    fprint_flush(f, "cyl_xy_coef   = %10.4f\n", t->cyl_xy_coef);
    fprint_flush(f, "cyl_x2_coef   = %10.4f\n", t->cyl_x2_coef);
    fprint_flush(f, "cyl_y2_coef   = %10.4f\n", t->cyl_y2_coef);
}

void dump_line_fit(FILE *f, const dump_line_fit_t *t)
{
    if (!t) {
        fprint_flush(f, "NULL\n");
        return;
    }
    // Indexed by type, so the order must stay 0 piston, 1 line, 2 parabola. The 3 passed below is
    // the number of words and must grow with the list; a type of 3 prints as "unknown".
    static const char *const words[] = {"piston", "line", "parabola"};
    fprint_flush(f, "type      = %10s\n", fit_word(t->type, words, 3));
    fprint_flush(f, "offset    = %10.4f\n", t->offset);
    fprint_flush(f, "x_coef    = %10.4f\n", t->x_coef);
    fprint_flush(f, "x2_coef   = %10.4f\n", t->x2_coef);
    fprint_flush(f, "x3_coef   = %10.4f\n", t->x3_coef);
    fprint_flush(f, "x4_coef   = %10.4f\n", t->x4_coef);
    // Each row pairs a format with its value, and the lines come out in table order. Every format
    // must hold exactly one %d conversion, since the loop passes one int32_t.
    const struct { const char *fmt; int32_t v; } ints[] = {
        {"x0        = %10d\n", t->x0}, {"y0        = %10d\n", t->y0}, {"x1        = %10d\n", t->x1},
        {"y1        = %10d\n", t->y1}, {"x2        = %10d\n", t->x2}, {"y2        = %10d\n", t->y2},
        {"xn        = %10d\n", t->xn}, {"yn        = %10d\n", t->yn}, {"length    = %10d\n", t->length},
        {"npoints   = %10d\n", t->npoints},
    };
    for (const auto &i : ints)
        fprint_flush(f, i.fmt, i.v);
}

// The count has no line of its own. A count of 50 prints 37 coefficient lines and a count of -3
// prints none; the center and radius lines follow in either case.
void dump_poly_coefs(FILE *f, const dump_poly_coefs_t *c)
{
    if (!c) {
        fprint_flush(f, "NULL\n");
        return;
    }
    int32_t n = std::clamp<int32_t>(c->count, 0, 37);  // never past the coefficients held
    for (int32_t i = 0; i < n; i++)
        fprint_flush(f, "coef[%2d] = %10.4f\n", i, c->coef[i]);
    fprint_flush(f, "center_x = %3d\n", c->center_x);
    fprint_flush(f, "center_y = %3d\n", c->center_y);
    fprint_flush(f, "radius2  = %d\n", c->radius2);
}

void dump_pairs(FILE *f, const mt_vector_t *pairs)
{
    if (!pairs) {
        fprint_flush(f, "NULL\n");
        return;
    }
    // Twenty stars fill the same width as %20.4f, so the columns stay aligned where a value is
    // missing.
    static const char stars[] = "********************";
    const auto *p = static_cast<const mt_pair_t *>(pairs->data);
    // Without a data block nothing is printed, and a count above the capacity is cut so that the
    // loop stays within the block.
    uint32_t n = p ? std::min(pairs->count, pairs->capacity) : 0;
    for (uint32_t i = 0; i < n; i++) {
        // Written as "less than" so that a NaN, for which the comparison is false, also prints as
        // stars. x and y are judged separately, so one may be a number while the other is stars.
        if (p[i].x < MT_PAIR_NODATA)
            fprint_flush(f, "%20.4f", double(p[i].x));
        else
            fprint_flush(f, "%20.20s", stars);
        if (p[i].y < MT_PAIR_NODATA)
            fprint_flush(f, "     %20.4f\n", double(p[i].y));
        else
            fprint_flush(f, "     %20.20s\n", stars);
    }
}

void dump_table30(FILE *f, const dump_table30_t *t)
{
    fprint_flush(f, "unity  = %6.0f\n", t->unity);
    // The table is stored column by column, so line i takes element i of each of the four columns.
    for (int i = 0; i < 30; i++)
        fprint_flush(f, "%2d  %10.4f %10.4f %10.4f %10.4f\n", i, t->col[0][i], t->col[1][i], t->col[2][i],
                     t->col[3][i]);
}

// %g drops trailing zeros and changes to an exponent for small values: 0.5 prints as 0.5 and
// 0.00001 as 1e-05. The spare field is not printed.
void dump_fid_fit(FILE *f, const dump_fid_fit_t *t)
{
    fprint_flush(f, "Asin  = %g\n", t->Asin);
    fprint_flush(f, "Acos  = %g\n", t->Acos);
    fprint_flush(f, "r1    = %g\n", t->r1);
    fprint_flush(f, "r2    = %g\n", t->r2);
    fprint_flush(f, "r3    = %g\n", t->r3);
    fprint_flush(f, "r4    = %g\n", t->r4);
    fprint_flush(f, "xoff  = %g\n", t->xoff);
    fprint_flush(f, "yoff  = %g\n", t->yoff);
    fprint_flush(f, "pverr = %g\n", t->pverr);
    fprint_flush(f, "rmserr= %g\n", t->rmserr);
    fprint_flush(f, "nfids = %d\n", t->nfids);
}

void dump_bytes(FILE *f, const uint8_t *bytes, int32_t count, int32_t format)
{
    for (int32_t i = 0; i < count; i++) {
        // Each line starts with the index of its first byte, in decimal whatever the format. A
        // count of zero or less prints nothing at all.
        if (i % 10 == 0)
            std::fprintf(f, "%5d", i);
        uint8_t b = bytes[i];
        switch (format) {
        case 0: std::fprintf(f, " %3d", b); break;
        case 1: std::fprintf(f, " %2.2x", b); break;
        case 2: std::fprintf(f, " %3.3o", b); break;
        case 3:
            std::fprintf(f, " ");
            // Highest bit first, so 0xA5 prints as 10100101.
            for (int bit = 7; bit >= 0; bit--)
                fprint_flush(f, "%1d", (b >> bit) & 1);
            break;
        // An unknown format prints no bytes, but the indexes and line ends still appear.
        default: break;
        }
        // Ends a line after its tenth byte or after the last one: 23 bytes give lines starting at
        // 0, 10 and 20, the last with three bytes. With 20 bytes both tests hold at index 19, yet
        // only one line end is written.
        if (i % 10 == 9 || i == count - 1)
            fprint_flush(f, "\n");
    }
}
