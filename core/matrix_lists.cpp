// List families, the owned-pointer list and the plain 2-D table: allocate, re-size and free through the hooks.
#include <cstring>

#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"

namespace {

constexpr uint32_t pixel_size = 12;  // one camera bad-pixel entry

// Leaves count to the caller. data and capacity are reset together, so the header reads as holding
// nothing and a second release does nothing.
void release(mt_vector_t *v)
{
    if (v->data)
        u_free_hook(v->data);
    v->data = nullptr;
    v->capacity = 0;
}

void *get_elems(uint64_t n, uint32_t elem_size)
{
    // n < 2^32 and elem_size < 2^32: the product cannot wrap in 64 bits.
    return u_malloc_hook(static_cast<size_t>(n * elem_size));
}

}  // namespace

void mt_init_vector(mt_vector_t *v) { *v = mt_vector_t{}; }

// Takes the wanted length from count, which the caller sets beforehand. The header must not hold a
// block at this point, since data is overwritten without being freed.
int mt_alloc_vector(mt_vector_t *v, uint32_t elem_size)
{
    uint32_t n = v->count;
    if (n == 0)
        return ERR_PARAM_OUT_OF_RANGE;
    // Reset before the attempt, so a failed allocation leaves no capacity without a block.
    v->capacity = 0;
    v->data = get_elems(n, elem_size);
    if (!v->data)
        return ERR_NO_MEM;
    v->capacity = n;
    return 0;
}

// capacity is counted in elements, so elem_size must be the same in every call on one header.
int mt_resize_vector(mt_vector_t *v, uint32_t count, uint8_t keep, uint32_t elem_size)
{
    uint32_t held = v->data ? v->capacity : 0;
    if (count == 0) {
        release(v);
        v->count = 0;
        return 0;
    }
    // With 10 elements held, a request for 6 with keep re-uses the block and leaves capacity at
    // 10; without keep it gets a new block of 6. A request for exactly 10 re-uses the block
    // whatever keep says, and 12 needs a new one.
    if (count == held || (count < held && keep)) {
        v->count = count;
        return 0;
    }
    // The old block goes first because nothing is copied from it, so the two never exist at once.
    // After a failed allocation the old contents are gone as well.
    release(v);
    v->data = get_elems(count, elem_size);
    if (!v->data)
        return ERR_NO_MEM;
    v->capacity = count;
    v->count = count;
    return 0;
}

void mt_free_vector(mt_vector_t *v)
{
    release(v);
    v->count = 0;
}

void mt_init_pixels(mt_vector_t *v) { mt_init_vector(v); }
int mt_alloc_pixels(mt_vector_t *v) { return mt_alloc_vector(v, pixel_size); }
int mt_resize_pixels(mt_vector_t *v, uint32_t count, uint8_t keep) { return mt_resize_vector(v, count, keep, pixel_size); }
void mt_free_pixels(mt_vector_t *v) { mt_free_vector(v); }

void mt_init_pairs(mt_vector_t *v) { mt_init_vector(v); }
int mt_alloc_pairs(mt_vector_t *v) { return mt_alloc_vector(v, sizeof(mt_pair_t)); }
int mt_resize_pairs(mt_vector_t *v, uint32_t count, uint8_t keep)
{
    return mt_resize_vector(v, count, keep, sizeof(mt_pair_t));
}
void mt_free_pairs(mt_vector_t *v) { mt_free_vector(v); }

void mt_init_bytes(mt_vector_t *v) { mt_init_vector(v); }
int mt_alloc_bytes(mt_vector_t *v) { return mt_alloc_vector(v, 1); }
int mt_resize_bytes(mt_vector_t *v, uint32_t count, uint8_t keep) { return mt_resize_vector(v, count, keep, 1); }
void mt_free_bytes(mt_vector_t *v) { mt_free_vector(v); }

void mt_init_shorts(mt_vector_t *v) { mt_init_vector(v); }
int mt_alloc_shorts(mt_vector_t *v) { return mt_alloc_vector(v, 2); }
int mt_resize_shorts(mt_vector_t *v, uint32_t count, uint8_t keep) { return mt_resize_vector(v, count, keep, 2); }
void mt_free_shorts(mt_vector_t *v) { mt_free_vector(v); }

void mt_init_ptrs(mt_ptr_list_t *l) { *l = mt_ptr_list_t{}; }

int mt_alloc_ptrs(mt_ptr_list_t *l)
{
    if (l->count < 1)
        return ERR_PARAM_OUT_OF_RANGE;
    // Zero-filled, so entries the caller has not yet filled are null and mt_free_ptrs skips them.
    l->ptrs = static_cast<void **>(u_calloc_hook(static_cast<size_t>(l->count), sizeof(void *)));
    if (!l->ptrs) {
        l->count = 0;
        return ERR_NO_MEM;
    }
    return 0;
}

// The list owns its entries: each must come from the allocator behind u_free_hook and appear only
// once, or it would be freed twice.
void mt_free_ptrs(mt_ptr_list_t *l)
{
    if (l->ptrs) {
        for (int32_t i = 0; i < l->count; i++)
            if (l->ptrs[i])
                u_free_hook(l->ptrs[i]);
        u_free_hook(l->ptrs);
    }
    l->ptrs = nullptr;
    l->count = 0;
}

void mt_init_table2d(mt_table2d_t *t) { *t = mt_table2d_t{}; }

namespace {

void clear_table(mt_table2d_t *t)
{
    t->size = 0;
    t->n_cols = 0;
    t->n_rows = 0;
}

void release_table(mt_table2d_t *t)
{
    if (t->data)
        u_free_hook(t->data);
    t->data = nullptr;
}

}  // namespace

int mt_alloc_table2d(mt_table2d_t *t)
{
    if (t->n_cols <= 0 || t->n_rows <= 0)
        return ERR_PARAM_OUT_OF_RANGE;
    uint64_t n = static_cast<uint64_t>(t->n_cols) * static_cast<uint64_t>(t->n_rows);
    t->data = static_cast<int32_t *>(u_malloc_hook(static_cast<size_t>(n) * 4));
    if (!t->data) {
        clear_table(t);
        return ERR_NO_MEM;
    }
    t->size = static_cast<uint32_t>(n);
    return 0;
}

int mt_resize_table2d(mt_table2d_t *t, uint32_t n_cols, uint32_t n_rows, uint8_t keep)
{
    // The counts are 16-bit fields.
    if (n_cols > INT16_MAX || n_rows > INT16_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    // At most 32767 x 32767 = 1,073,676,289, which fits the 32-bit size field.
    uint64_t n = uint64_t{n_cols} * n_rows;
    uint32_t held = t->data ? t->size : 0;
    if (n == 0) {
        release_table(t);
        clear_table(t);
        return 0;
    }
    // The test is on the element total, not the shape: a 4 x 3 block (12) serves a 6 x 2 request
    // with or without keep, but a 2 x 5 one (10) only with keep. size then stays at 12, so the
    // table can later grow back without an allocation.
    if (n == held || (n < held && keep)) {
        t->n_cols = static_cast<int16_t>(n_cols);
        t->n_rows = static_cast<int16_t>(n_rows);
        return 0;
    }
    release_table(t);
    t->size = 0;
    t->data = static_cast<int32_t *>(u_malloc_hook(static_cast<size_t>(n) * 4));
    if (!t->data) {
        clear_table(t);
        return ERR_NO_MEM;
    }
    t->size = static_cast<uint32_t>(n);
    t->n_cols = static_cast<int16_t>(n_cols);
    t->n_rows = static_cast<int16_t>(n_rows);
    return 0;
}

void mt_free_table2d(mt_table2d_t *t)
{
    release_table(t);
    clear_table(t);
}
