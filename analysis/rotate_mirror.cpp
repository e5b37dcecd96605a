// Mirroring a data map in x or y and moving its window inside bounded frame coordinates.
#include "analysis/rotate_mirror.h"

#include "analysis/map_stats.h"
#include "core/err.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// r is relative to the window, not a frame coordinate. The offset is formed in 64 bits so that a
// large map does not overflow it.
int32_t *row_ptr(mt_matrix_t *m, int32_t r)
{
    return static_cast<int32_t *>(m->matrix) + static_cast<int64_t>(r) * m->window.width;
}

// Mirrors the box (window-relative columns c0 .. c0+w-1, rows r0 .. r0+h-1).
void mirror_box_x(mt_matrix_t *m, int32_t c0, int32_t r0, int32_t w, int32_t h)
{
    for (int32_t r = r0; r < r0 + h; ++r) {
        int32_t *row = row_ptr(m, r) + c0;
        std::reverse(row, row + w);
    }
}

// Swaps rows from the outside inward. With h = 5 the pairs are 0/4 and 1/3 and the middle row
// stays; a box of one row is left unchanged.
void mirror_box_y(mt_matrix_t *m, int32_t c0, int32_t r0, int32_t w, int32_t h)
{
    for (int32_t a = r0, b = r0 + h - 1; a < b; ++a, --b)
        std::swap_ranges(row_ptr(m, a) + c0, row_ptr(m, a) + c0 + w, row_ptr(m, b) + c0);
}

int mirror_valid(mt_matrix_t *map, bool in_x)
{
    if (!mt_has_data(map))
        return ERR_INVALID_PARAM;
    Window box{};
    // An error is returned before any pixel is moved.
    if (int st = mt_valid_extent32(map, nullptr, &box))
        return st;
    // The extent comes in frame coordinates, while the mirror helpers expect offsets from the
    // window's origin.
    const int32_t c0 = box.x - map->window.x;
    const int32_t r0 = box.y - map->window.y;
    if (in_x)
        mirror_box_x(map, c0, r0, box.width, box.height);
    else
        mirror_box_y(map, c0, r0, box.width, box.height);
    return NO_ERROR;
}

// Truncation of a centre coordinate, saturating instead of overflowing.
int64_t trunc64(double v)
{
    // The negated test also catches NaN, which ends up at the negative bound. The bound of 1e15
    // leaves ample room in 64 bits for the sums the callers form.
    if (!(v > -1e15 && v < 1e15))
        return v > 0 ? INT64_C(1000000000000000) : INT64_C(-1000000000000000);
    return static_cast<int64_t>(v);
}

// Limits arrive unsigned but mt_recenter takes signed ones; without the cap a value above
// INT32_MAX would become negative.
int32_t clamp_limit(uint32_t limit)
{
    return static_cast<int32_t>(std::min<uint32_t>(limit, INT32_MAX));
}

int mirror_about(mt_matrix_t *map, double k, uint32_t limit, bool in_x)
{
    if (!mt_has_data(map))
        return ERR_INVALID_PARAM;
    const int64_t tk = trunc64(k);
    // The selector is compared after truncation, so -1.5 counts as -1, whereas -0.5 truncates to 0
    // and is an ordinary position.
    if (tk == -1) {
        if (in_x)
            mt_mirror_x(map);
        else
            mt_mirror_y(map);
        return NO_ERROR;
    }
    if (tk == -2)
        return in_x ? mt_mirror_valid_x(map) : mt_mirror_valid_y(map);
    const int64_t pos = in_x ? map->window.x : map->window.y;
    const int64_t len = in_x ? map->window.width : map->window.height;
    // Mirroring about k takes column x to 2k - x, while mirroring in place takes it to 2 * pos +
    // len - 1 - x; d is the difference. For pos 10, len 4 and k = 12, d = 24 - 23 = 1: column 10
    // goes to 13 in place, then to 14. The 0.0001 keeps a doubled centre just below an integer,
    // such as 24.99995, from being cut to 24.
    const int64_t d = trunc64(2.0 * k + 0.0001) - (2 * pos + len - 1);
    // Tested before mirroring, so a refused position leaves the pixels untouched.
    if (pos + d + len - 1 < 0 || pos + d >= static_cast<int64_t>(limit) || d < INT32_MIN || d > INT32_MAX)
        return ERR_BAD_PARAM;
    if (in_x) {
        // The mirror must come before the move, since mt_recenter may push pixels out of the
        // window, and those have to be the mirrored ones.
        mt_mirror_x(map);
        return mt_recenter(map, static_cast<int32_t>(d), 0, clamp_limit(limit), 32767);
    }
    mt_mirror_y(map);
    return mt_recenter(map, 0, static_cast<int32_t>(d), 32767, clamp_limit(limit));
}

}  // namespace

void mt_mirror_x(mt_matrix_t *map)
{
    if (mt_has_data(map))
        mirror_box_x(map, 0, 0, map->window.width, map->window.height);
}

void mt_mirror_y(mt_matrix_t *map)
{
    if (mt_has_data(map))
        mirror_box_y(map, 0, 0, map->window.width, map->window.height);
}

int mt_mirror_valid_x(mt_matrix_t *map)
{
    return mirror_valid(map, true);
}

int mt_mirror_valid_y(mt_matrix_t *map)
{
    return mirror_valid(map, false);
}

int mt_mirror_about_col(mt_matrix_t *map, double k, uint32_t limit)
{
    return mirror_about(map, k, limit, true);
}

int mt_mirror_about_row(mt_matrix_t *map, double k, uint32_t limit)
{
    return mirror_about(map, k, limit, false);
}

int mt_mirror_xy(mt_matrix_t *map, double cx, double cy, uint32_t limit_x, uint32_t limit_y)
{
    if (map == nullptr)
        return ERR_INVALID_PARAM;
    const int64_t tx = trunc64(cx);
    const int64_t ty = trunc64(cy);
    // -1 in either coordinate wins over -2 in the other, and the limits play no part in either
    // selector.
    if (tx == -1 || ty == -1) {
        mt_mirror_x(map);
        mt_mirror_y(map);
        return NO_ERROR;
    }
    if (tx == -2 || ty == -2) {
        // Reversing the valid box within itself leaves its extent as it was, so the second call
        // works on the same box.
        if (int st = mt_mirror_valid_x(map))
            return st;
        return mt_mirror_valid_y(map);
    }
    if (int st = mt_mirror_about_col(map, cx, limit_x))
        return st;
    return mt_mirror_about_row(map, cy, limit_y);
}

int mt_recenter(mt_matrix_t *map, int32_t dx, int32_t dy, int32_t limit_x, int32_t limit_y)
{
    if (!mt_has_data(map))
        return ERR_INVALID_PARAM;
    const int64_t w = map->window.width;
    const int64_t h = map->window.height;
    // Widened to 64 bits so that a large shift cannot overflow.
    const int64_t nx = static_cast<int64_t>(map->window.x) + dx;
    const int64_t ny = static_cast<int64_t>(map->window.y) + dy;
    if (nx + w - 1 < 0 || ny + h - 1 < 0 || nx >= limit_x || ny >= limit_y)
        return ERR_BAD_PARAM;
    int64_t cx = nx;
    int64_t cy = ny;
    // The upper limit is applied first and the lower last, so a window wider than the limit ends
    // at 0. With limit_x = 100, a 20-wide window moved to 90 is placed at 80.
    if (cx + w > limit_x)
        cx = limit_x - w;
    if (cx < 0)
        cx = 0;
    if (cy + h > limit_y)
        cy = limit_y - h;
    if (cy < 0)
        cy = 0;
    // The window's origin is a 16-bit field.
    if (cx > INT16_MAX || cy > INT16_MAX)
        return ERR_BAD_PARAM;
    map->window.x = static_cast<int16_t>(cx);
    map->window.y = static_cast<int16_t>(cy);
    // What the clamp took away becomes a shift of the data. In the example above sx = 10, so old
    // column 0 lands in window column 10, still at frame column 90, and the last ten columns drop
    // out.
    const int64_t sx = nx - cx;
    const int64_t sy = ny - cy;
    if (sx == 0 && sy == 0)
        return NO_ERROR;

    // Pixel (r, c) takes old (r - sy, c - sx): rows are visited against the
    // direction of the shift, so no row is overwritten before it is read;
    // within a row memmove does the same.
    const bool rows_down = sy > 0;
    for (int64_t i = 0; i < h; ++i) {
        const int64_t r = rows_down ? h - 1 - i : i;
        int32_t *dst = row_ptr(map, static_cast<int32_t>(r));
        const int64_t from = r - sy;
        // No old pixel lands in this row, either because its source row is outside the window or
        // because the sideways shift is at least a full width.
        if (from < 0 || from >= h || std::llabs(sx) >= w) {
            std::fill(dst, dst + w, MT_MAP32_NODATA);
            continue;
        }
        const int32_t *src = row_ptr(map, static_cast<int32_t>(from));
        const int64_t n = w - std::llabs(sx);
        if (sx >= 0) {
            std::memmove(dst + sx, src, static_cast<size_t>(n) * sizeof(int32_t));
            std::fill(dst, dst + sx, MT_MAP32_NODATA);
        } else {
            // sx is negative here, so src - sx points further right. With w = 20 and sx = -3, old
            // columns 3 .. 19 move to 0 .. 16 and columns 17 .. 19 are filled.
            std::memmove(dst, src - sx, static_cast<size_t>(n) * sizeof(int32_t));
            std::fill(dst + n, dst + w, MT_MAP32_NODATA);
        }
    }
    return NO_ERROR;
}
