// Typed image objects with a no-data value, and row-pointer blocks in one allocation.
#include <cmath>
#include <cstring>
#include <limits>

#include "core/hooks.h"
#include "core/matrix.h"

namespace {

// Element size of a type code; 0 for an unknown code.
uint64_t type_size(uint32_t type)
{
    // Indexed by the MT_TYPE codes in numeric order, so a new type needs an entry here and a case
    // in put_nodata. A code of 10 or more gives 0, which both creators refuse.
    static const uint8_t sizes[] = {1, 1, 2, 2, 4, 4, 4, 4, 4, 8};
    return type < sizeof sizes ? sizes[type] : 0;
}

// Writes one element, as wide as type_size gives for the same code, so dst must have that much
// room. The creators refuse unknown codes before they get here, so the default branch serves
// MT_TYPE_F64 alone.
void put_nodata(void *dst, uint32_t type)
{
    switch (type) {
    case MT_TYPE_I8: { int8_t v = 127; std::memcpy(dst, &v, 1); break; }
    case MT_TYPE_U8: { uint8_t v = 255; std::memcpy(dst, &v, 1); break; }
    case MT_TYPE_I16: { int16_t v = 32767; std::memcpy(dst, &v, 2); break; }
    case MT_TYPE_U16: { uint16_t v = 65535; std::memcpy(dst, &v, 2); break; }
    case MT_TYPE_I32:
    case MT_TYPE_I32B: { int32_t v = 0x7FFFFFFF; std::memcpy(dst, &v, 4); break; }
    case MT_TYPE_U32:
    case MT_TYPE_U32B: { uint32_t v = 0xFFFFFFFF; std::memcpy(dst, &v, 4); break; }
    case MT_TYPE_F32: { float v = std::numeric_limits<float>::max(); std::memcpy(dst, &v, 4); break; }
    // HUGE_VAL is infinity on IEEE platforms, which differs from the MT_F64_NODATA marker of the
    // header.
    default: { double v = HUGE_VAL; std::memcpy(dst, &v, 8); break; }
    }
}

// Bytes of count elements, or 0 when that does not fit in memory's address range.
size_t data_bytes(uint64_t count, uint64_t esize)
{
    uint64_t bytes;
    // The bound is PTRDIFF_MAX because pointer differences inside a larger block could not be
    // represented. For example, 2^61 elements of 8 bytes overflow 64 bits and give 0.
    if (__builtin_mul_overflow(count, esize, &bytes) || bytes > static_cast<uint64_t>(PTRDIFF_MAX))
        return 0;
    return static_cast<size_t>(bytes);
}

mt_image_t *create_image(uint64_t count, uint32_t type, bool zeroed)
{
    if (count == 0)
        return nullptr;
    // The record is cleared right after this, so mt_destroy_image can undo a half-built image at
    // any later step: pointers not yet set are null and skipped.
    auto *img = static_cast<mt_image_t *>(u_malloc_hook(sizeof(mt_image_t)));
    if (!img)
        return nullptr;
    *img = mt_image_t{};
    img->type = type;
    img->count = count;
    img->elem_size = type_size(type);
    size_t bytes = data_bytes(count, img->elem_size);
    if (img->elem_size == 0 || bytes == 0) {
        mt_destroy_image(img);
        return nullptr;
    }
    img->nodata = u_malloc_hook(img->elem_size);
    img->data = img->nodata ? u_malloc_hook(bytes) : nullptr;
    if (!img->data) {
        mt_destroy_image(img);
        return nullptr;
    }
    put_nodata(img->nodata, type);
    img->alloc_count = count;
    // Without zeroed the elements stay uninitialised; they are not filled with the no-data value
    // either.
    if (zeroed)
        std::memset(img->data, 0, bytes);
    return img;
}

mt_image2d_t *create_image2d(int32_t width, int32_t height, uint32_t type, bool zeroed)
{
    // The window holds 16-bit values.
    if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX)
        return nullptr;
    auto *img = static_cast<mt_image2d_t *>(u_malloc_hook(sizeof(mt_image2d_t)));
    if (!img)
        return nullptr;
    *img = mt_image2d_t{};
    uint64_t count = uint64_t(width) * uint64_t(height);
    img->type = type;
    img->window = Window{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    img->count = count;
    img->elem_size = type_size(type);
    if (img->elem_size == 0) {
        mt_destroy_image2d(img);
        return nullptr;
    }
    size_t bytes = data_bytes(count, img->elem_size);
    img->nodata = u_malloc_hook(img->elem_size);
    img->data = img->nodata ? u_malloc_hook(bytes) : nullptr;
    // The row table is a separate block here, unlike in alloc_row_block. It comes last in the
    // chain, so a null rows stands for a failure of any of the three allocations.
    img->rows = img->data ? static_cast<void **>(u_malloc_hook(sizeof(void *) * size_t(height))) : nullptr;
    if (!img->rows) {
        mt_destroy_image2d(img);
        return nullptr;
    }
    put_nodata(img->nodata, type);
    img->alloc_count = count;
    auto *row = static_cast<uint8_t *>(img->data);
    // Rows follow each other without padding. With width 4, height 3 and 2-byte elements the
    // pointers are data + 0, + 8 and + 16 bytes.
    for (int32_t i = 0; i < height; i++, row += size_t(width) * img->elem_size)
        img->rows[i] = row;
    if (zeroed)
        std::memset(img->data, 0, bytes);
    return img;
}

// Row table followed by the rows, in one block.
void **alloc_row_block(uint64_t rows, uint64_t cols, uint64_t esize)
{
    // With 8-byte pointers, 3 rows of 5 two-byte elements give row_bytes 10, data 30, table 24 and
    // total 54. Each step is checked, since a wrapped total would give a block too small for the
    // pointers written below.
    uint64_t row_bytes, data, table, total;
    if (__builtin_mul_overflow(cols, esize, &row_bytes) || __builtin_mul_overflow(rows, row_bytes, &data) ||
        __builtin_mul_overflow(rows, uint64_t{sizeof(void *)}, &table) || __builtin_add_overflow(data, table, &total) ||
        total == 0 || total > static_cast<uint64_t>(PTRDIFF_MAX))
        return nullptr;
    auto **block = static_cast<void **>(u_malloc_hook(static_cast<size_t>(total)));
    if (!block)
        return nullptr;
    // The rows begin right behind the table, at byte offsets 24, 34 and 44 in the example above.
    uint8_t *row = reinterpret_cast<uint8_t *>(block) + table;
    for (uint64_t i = 0; i < rows; i++, row += row_bytes)
        block[i] = row;
    return block;
}

}  // namespace

mt_image_t *mt_create_image(uint64_t count, uint32_t type) { return create_image(count, type, false); }
mt_image_t *mt_create_image_zeroed(uint64_t count, uint32_t type) { return create_image(count, type, true); }

void mt_destroy_image(mt_image_t *img)
{
    if (!img)
        return;
    if (img->nodata)
        u_free_hook(img->nodata);
    if (img->data)
        u_free_hook(img->data);
    u_free_hook(img);
}

mt_image2d_t *mt_create_image2d(int32_t width, int32_t height, uint32_t type)
{
    return create_image2d(width, height, type, false);
}

mt_image2d_t *mt_create_image2d_zeroed(int32_t width, int32_t height, uint32_t type)
{
    return create_image2d(width, height, type, true);
}

// The entries of rows point into data, so only the table itself is freed, never the single rows.
void mt_destroy_image2d(mt_image2d_t *img)
{
    if (!img)
        return;
    if (img->nodata)
        u_free_hook(img->nodata);
    if (img->data)
        u_free_hook(img->data);
    if (img->rows)
        u_free_hook(img->rows);
    u_free_hook(img);
}

void **mt_alloc_2d(int32_t rows, int32_t cols, int32_t elem_size)
{
    // Refused before the casts, which would turn negative values into huge unsigned sizes.
    if (rows < 0 || cols < 0 || elem_size < 0)
        return nullptr;
    return alloc_row_block(uint64_t(rows), uint64_t(cols), uint64_t(elem_size));
}

void **mt_alloc_rows(uint32_t rows, uint32_t cols, uint32_t elem_size)
{
    if (rows == 0 || cols == 0 || elem_size == 0)
        return nullptr;
    return alloc_row_block(rows, cols, elem_size);
}
