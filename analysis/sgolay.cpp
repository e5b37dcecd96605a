// Savitzky-Golay line filters: coefficient tables, filtering a line, and rows or columns of a 32-bit map.
#include "analysis/sgolay.h"

#include <cmath>

#include "analysis/cn_buffer.h"
#include "core/err.h"
#include "core/matrix.h"

namespace {

// Holds the weights for one window length. They are left-aligned, so only the first w entries of
// coef take part; the common divisor lets them be written as whole numbers.
struct sg_row_t {
    float coef[SG_MAX_WINDOW];
    float divisor;
};

// Index [order][(w - 3) / 2]: smoothing (quadratic/cubic), first derivative (linear
// fit), second (quadratic fit), third (cubic fit), applied left to right.
const sg_row_t kTables[4][7] = {
    {
        {{-1, 3, -1}, 1},
        {{-3, 12, 17, 12, -3}, 35},
        {{-2, 3, 6, 7, 6, 3, -2}, 21},
        {{-21, 14, 39, 54, 59, 54, 39, 14, -21}, 231},
        {{-36, 9, 44, 69, 84, 89, 84, 69, 44, 9, -36}, 429},
        {{-11, 0, 9, 16, 21, 24, 25, 24, 21, 16, 9, 0, -11}, 143},
        {{-78, -13, 42, 87, 122, 147, 162, 167, 162, 147, 122, 87, 42, -13, -78}, 1105},
    },
    {
        {{-1, 0, 1}, 2},
        {{-2, -1, 0, 1, 2}, 10},
        {{-3, -2, -1, 0, 1, 2, 3}, 28},
        {{-4, -3, -2, -1, 0, 1, 2, 3, 4}, 60},
        {{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}, 110},
        {{-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6}, 182},
        {{-7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}, 280},
    },
    {
        {{1, -2, 1}, 1},
        {{2, -1, -2, -1, 2}, 7},
        {{5, 0, -3, -4, -3, 0, 5}, 42},
        {{28, 7, -8, -17, -20, -17, -8, 7, 28}, 462},
        {{15, 6, -1, -6, -9, -10, -9, -6, -1, 6, 15}, 429},
        {{22, 11, 2, -5, -10, -13, -14, -13, -10, -5, 2, 11, 22}, 1001},
        {{91, 52, 19, -8, -29, -44, -53, -56, -53, -44, -29, -8, 19, 52, 91}, 6188},
    },
    {
        {{0}, 0},  // a third derivative needs five points
        {{-1, 2, 0, -2, 1}, 2},
        {{-1, 1, 1, 0, -1, -1, 1}, 6},
        {{-14, 7, 13, 9, 0, -9, -13, -7, 14}, 198},
        {{-30, 6, 22, 23, 14, 0, -14, -23, -22, -6, 30}, 858},
        {{-11, 0, 6, 8, 7, 4, 0, -4, -7, -8, -6, 0, 11}, 572},
        {{-91, -13, 35, 58, 61, 49, 27, 0, -27, -49, -61, -58, -35, 13, 91}, 7956},
    },
};

// Counterpart of load_value. 2.5 is stored as 3 and -2.5 as -3.
int32_t store_value(float v)
{
    if (v == MT_PAIR_NODATA || !std::isfinite(v))
        return MT_MAP32_NODATA;
    const double r = v >= 0 ? std::floor(static_cast<double>(v) + 0.5) : std::ceil(static_cast<double>(v) - 0.5);
    // The cast to int32_t is defined only inside this range. The largest float below 2^31 is
    // 2147483520, so a rounded result cannot fall among the no-data codes from 0x7FFFFFF8 up.
    if (!(r >= -2147483648.0 && r < 2147483648.0))
        return MT_MAP32_NODATA;
    return static_cast<int32_t>(r);
}

// Everything from MT_MAP32_NODATA up counts as invalid, not just that one code. A float holds
// whole numbers exactly only up to 2^24 in magnitude, so larger values may be rounded here.
float load_value(int32_t v)
{
    return v >= MT_MAP32_NODATA ? MT_PAIR_NODATA : static_cast<float>(v);
}

// Rows (columns) of in through the filter into out.
int filter_lines(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order, bool rows)
{
    // Equal windows let one line index and one length serve both maps.
    const Window &a = in->window;
    const Window &b = out->window;
    if (a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height)
        return ERR_IMPROPER_WINDOW;
    const int32_t length = rows ? a.width : a.height;
    const int32_t lines = rows ? a.height : a.width;
    cn_buffer_t<mt_pair_t> data;
    if (!data.alloc(length))
        return ERR_NO_MEM;
    mt_vector_t line{static_cast<uint32_t>(length), static_cast<uint32_t>(length), data.data};
    // Each line is read completely, filtered in the buffer and then written, and no line depends
    // on another, so in and out may share their data.
    for (int32_t i = 0; i < lines; ++i) {
        if (rows)
            mt_row_to_line(in, i, &line);
        else
            mt_column_to_line(in, i, &line);
        // The filter's error codes depend only on w and order, which stay the same for all lines.
        // A failure therefore shows on the first line, before anything is written to out.
        int status = sg_filter_line(&line, w, order);
        if (status != 0)
            return status;
        if (rows)
            mt_line_to_row(out, i, &line);
        else
            mt_line_to_column(out, i, &line);
    }
    return 0;
}

}  // namespace

int sg_filter_line(mt_vector_t *line, int32_t w, int32_t order)
{
    if (w % 2 == 0)
        return ERR_INVALID_PARAM;
    if (w < SG_MIN_WINDOW || w > SG_MAX_WINDOW)
        return ERR_PARAM_OUT_OF_RANGE;
    // The table row for order 3 and w = 3 is a placeholder with divisor 0, so it must not be
    // reached.
    if (order == 3 && w < 5)
        return ERR_PARAM_OUT_OF_RANGE;
    if (order < 0 || order > SG_MAX_ORDER)
        return ERR_INVALID_PARAM;
    auto *p = static_cast<mt_pair_t *>(line->data);
    const int32_t n = static_cast<int32_t>(line->count);
    // Past this test the line has more than w points, so the ring can be filled and the two
    // cleared ends cannot overlap.
    if (n <= w) {
        for (int32_t i = 0; i < n; ++i)
            p[i].y = MT_PAIR_NODATA;
        return 0;
    }
    // Window lengths 3, 5, .. 15 map to columns 0 .. 6; w = 7 uses column 2 and has half = 3.
    const sg_row_t &t = kTables[order][(w - 3) / 2];
    const int32_t half = (w - 1) / 2;
    // Filter from a copy of the unfiltered values kept in a window-sized ring.
    float ring[SG_MAX_WINDOW];
    for (int32_t k = 0; k < w; ++k)
        ring[k] = p[k].y;
    for (int32_t i = half; i < n - half; ++i) {
        const int32_t start = i - half;
        // Each step replaces the oldest value by the one entering on the right. For w = 5 and i =
        // 3, start is 1 and p[5] goes into slot 0, over p[0]. The entry read lies half places
        // ahead of the point being written, so it is still unfiltered.
        if (i > half)
            ring[(start + w - 1) % w] = p[start + w - 1].y;
        double sum = 0;
        bool none = false;
        for (int32_t k = 0; k < w; ++k) {
            // Starting at slot start % w gives the values in line order, which matters because the
            // odd derivatives have weights of opposite sign on the two sides.
            const float v = ring[(start + k) % w];
            if (v == MT_PAIR_NODATA) {
                none = true;
                break;
            }
            // Summed in double to limit rounding. Smoothing 1, 2, 3, 4, 5 with w = 5 gives -3 + 24
            // + 51 + 48 - 15 = 105, and 105 / 35 = 3.
            sum += static_cast<double>(t.coef[k]) * v;
        }
        const float result = static_cast<float>(sum / t.divisor);
        p[i].y = none || result == MT_PAIR_NODATA ? MT_PAIR_NODATA : result;
    }
    // Cleared only after the main loop, which still reads the original values at both ends;
    // clearing them first would spread no-value entries into the neighbouring results.
    for (int32_t i = 0; i < half; ++i) {
        p[i].y = MT_PAIR_NODATA;
        p[n - 1 - i].y = MT_PAIR_NODATA;
    }
    return 0;
}

int sg_filter_rows(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order)
{
    return filter_lines(in, out, w, order, true);
}

int sg_filter_columns(const mt_matrix_t *in, mt_matrix_t *out, int32_t w, int32_t order)
{
    return filter_lines(in, out, w, order, false);
}

// x is the position inside the window, not a frame coordinate. The caller's buffer must already
// have room for the whole row, as nothing is checked here.
void mt_row_to_line(const mt_matrix_t *map, int32_t index, mt_vector_t *line)
{
    const int32_t w = map->window.width;
    const int32_t *row = static_cast<const int32_t *>(map->matrix) + static_cast<int64_t>(index) * w;
    auto *p = static_cast<mt_pair_t *>(line->data);
    for (int32_t i = 0; i < w; ++i)
        p[i] = mt_pair_t{static_cast<float>(i), load_value(row[i])};
    line->count = static_cast<uint32_t>(w);
}

void mt_column_to_line(const mt_matrix_t *map, int32_t index, mt_vector_t *line)
{
    // Kept in 64 bits so that the stride product i * w is too.
    const int64_t w = map->window.width;
    const int32_t h = map->window.height;
    const int32_t *col = static_cast<const int32_t *>(map->matrix) + index;
    auto *p = static_cast<mt_pair_t *>(line->data);
    for (int32_t i = 0; i < h; ++i)
        p[i] = mt_pair_t{static_cast<float>(i), load_value(col[i * w])};
    line->count = static_cast<uint32_t>(h);
}

void mt_line_to_row(mt_matrix_t *map, int32_t index, const mt_vector_t *line)
{
    const int32_t w = map->window.width;
    int32_t *row = static_cast<int32_t *>(map->matrix) + static_cast<int64_t>(index) * w;
    const auto *p = static_cast<const mt_pair_t *>(line->data);
    // The shorter of line and row decides; pixels beyond the line's count keep their old values.
    const int32_t n = static_cast<int32_t>(line->count) < w ? static_cast<int32_t>(line->count) : w;
    for (int32_t i = 0; i < n; ++i)
        row[i] = store_value(p[i].y);
}

void mt_line_to_column(mt_matrix_t *map, int32_t index, const mt_vector_t *line)
{
    const int64_t w = map->window.width;
    const int32_t h = map->window.height;
    int32_t *col = static_cast<int32_t *>(map->matrix) + index;
    const auto *p = static_cast<const mt_pair_t *>(line->data);
    const int32_t n = static_cast<int32_t>(line->count) < h ? static_cast<int32_t>(line->count) : h;
    // Steps one full row per entry, so only this column of the map is written.
    for (int32_t i = 0; i < n; ++i)
        col[i * w] = store_value(p[i].y);
}
