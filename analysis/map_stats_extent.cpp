// Map measurements: bounding boxes of the valid pixels of a 32-bit map, an 8-bit mask or a 16-bit image.
#include <cstring>

#include "analysis/map_stats.h"
#include "core/err.h"
#include "core/window.h"

namespace {

// The box of the pixels for which match(row, col) holds, rows and columns of
// window win counted from 0. Rows are searched from the top and the bottom,
// columns from the left and the right within those rows.
template <typename Match>
int extent_of(const Window &win, Match match, Window *box)
{
    if (win.height <= 0 || win.width <= 0)
        return ERR_ALL_BAD_DATA;
    auto row_has = [&](int32_t r) {
        for (int32_t c = 0; c < win.width; ++c)
            if (match(r, c))
                return true;
        return false;
    };
    int32_t top = 0;
    while (top < win.height && !row_has(top))
        ++top;
    if (top == win.height)
        return ERR_ALL_BAD_DATA;
    int32_t bottom = win.height - 1;
    while (bottom > top && !row_has(bottom))
        --bottom;
    auto col_has = [&](int32_t c) {
        for (int32_t r = top; r <= bottom; ++r)
            if (match(r, c))
                return true;
        return false;
    };
    int32_t left = 0;
    while (!col_has(left))
        ++left;
    int32_t right = win.width - 1;
    while (right > left && !col_has(right))
        --right;
    box->x = static_cast<int16_t>(win.x + left);
    box->y = static_cast<int16_t>(win.y + top);
    box->width = static_cast<int16_t>(right - left + 1);
    box->height = static_cast<int16_t>(bottom - top + 1);
    return 0;
}

bool inside_or_equal(const Window &w, const Window &outer)
{
    const int rel = wn_relation(&w, &outer);
    return rel == WN_EQUAL || rel == WN_INSIDE;
}

bool has_rows(const Window &w)
{
    return w.width > 0 && w.height > 0;
}

}  // namespace

int mt_valid_extent32(const mt_matrix_t *map, const Window *w, Window *box)
{
    std::memset(box, 0, sizeof *box);
    const Window win = w != nullptr ? *w : map->window;
    if (!inside_or_equal(win, map->window))
        return ERR_IMPROPER_WINDOW;
    if (!has_rows(win) || map->matrix == nullptr)
        return ERR_ALL_BAD_DATA;
    const auto *data = static_cast<const int32_t *>(map->matrix);
    const int64_t stride = map->window.width;
    const int64_t origin = static_cast<int64_t>(win.y - map->window.y) * stride + (win.x - map->window.x);
    return extent_of(win, [&](int32_t r, int32_t c) { return data[origin + r * stride + c] < 0x7FFFFFF8; }, box);
}

int mt_valid_extent8(const mt_matrix_t *mask, const Window *w, Window *box)
{
    const Window win = w != nullptr ? *w : mask->window;
    if (!inside_or_equal(win, mask->window))
        return ERR_IMPROPER_WINDOW;
    if (!has_rows(win) || mask->matrix == nullptr)
        return ERR_ALL_BAD_DATA;
    // The top window row lies highest in memory; each next row one padded row lower.
    const wn_point_t top_left = {win.x, win.y};
    const uint8_t *first = wn_pixel_ptr_mask8(mask, top_left);
    const int64_t stride = mt_mask8_stride(mask->window.width);
    const uint8_t bits = mask->bits;
    Window found;
    const int st = extent_of(win, [&](int32_t r, int32_t c) { return (first[c - r * stride] & bits) != 0; }, &found);
    if (st == 0)
        *box = found;
    return st;
}

int mt_valid_extent16(const mt_matrix_t *img, const Window *w, uint32_t value, int32_t mode, Window *box)
{
    if (mode < 1 || mode > 3)
        return ERR_INVALID_PARAM;
    std::memset(box, 0, sizeof *box);
    const Window win = w != nullptr ? *w : img->window;
    if (!inside_or_equal(win, img->window))
        return ERR_IMPROPER_WINDOW;
    if (!has_rows(win) || img->matrix == nullptr)
        return ERR_ALL_BAD_DATA;
    const auto *data = static_cast<const uint16_t *>(img->matrix);
    const int64_t stride = img->window.width;
    const int64_t origin = static_cast<int64_t>(win.y - img->window.y) * stride + (win.x - img->window.x);
    auto pixel = [&](int32_t r, int32_t c) { return data[origin + r * stride + c]; };
    switch (mode) {
    case 1:
        // Read as signed 16-bit, so a value of 32768 or more never matches.
        return extent_of(win, [&](int32_t r, int32_t c) {
            return static_cast<int64_t>(static_cast<int16_t>(pixel(r, c))) == static_cast<int64_t>(value);
        }, box);
    case 2:
        return extent_of(win, [&](int32_t r, int32_t c) { return (pixel(r, c) & value) == value; }, box);
    default:
        return extent_of(win, [&](int32_t r, int32_t c) { return (pixel(r, c) & value) != 0; }, box);
    }
}
