// Resampling of integer lines and blocks, and the 2 x 2 cell sampler of rotations.
#include "analysis/resample.h"

#include <algorithm>
#include <cmath>

#include "core/matrix.h"

namespace {

// Everything from MT_MAP32_NODATA upwards counts as invalid, not just the marker itself. The
// 64-bit parameter accepts both stored values and widened ones.
bool valid(int64_t v)
{
    return v < MT_MAP32_NODATA;
}

// (num / den) rounded half away from zero, den > 0.
int64_t div_round(int64_t num, int64_t den)
{
    // Division truncates towards zero, so half the divisor is added on the side of the sign: 5 / 2
    // gives (5 + 1) / 2 = 3 and -5 / 2 gives (-5 - 1) / 2 = -3.
    return num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
}

// Narrows an interpolated value; interpolation between valid values stays
// between them, so only a pathological input could reach the marker range.
int32_t narrow(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, MT_MAP32_NODATA - 1));
}

// One output sample j of M from the m samples read through get(k).
template <typename Get>
int32_t interp_1d(Get get, int32_t m, int32_t big_m, int32_t j)
{
    // The ends copy the first and last sample unchanged, markers included. The test on big_m also
    // keeps the divisor big_m - 1 below from being zero.
    if (big_m < 2 || j == 0)
        return get(0);
    if (j == big_m - 1)
        return get(m - 1);
    // The position is split into a whole index and a remainder without floating point. For m = 5,
    // big_m = 9 and j = 3, pos is 12, so k = 1 and r = 4 of 8: halfway between samples 1 and 2.
    const int64_t pos = static_cast<int64_t>(j) * (m - 1);
    const int32_t k = static_cast<int32_t>(pos / (big_m - 1));
    const int64_t r = pos % (big_m - 1);
    const int64_t a = get(k);
    // The clamp matters for a single input sample, where k + 1 would lie past the end.
    const int64_t b = get(std::min(k + 1, m - 1));
    // Both samples must be valid even when r is 0 and b would carry no weight.
    if (!valid(a) || !valid(b))
        return MT_MAP32_NODATA;
    return narrow(a + ((b - a) * r) / (big_m - 1));
}

}  // namespace

// Works on plain values and does not test for the no-data marker, unlike the block functions.
// Truncation pulls the added step towards zero: halfway from 0 to 5 gives 2, and from 0 to -5
// gives -2.
void mt_resample_line(const int32_t *in, int32_t *out, int32_t m, int32_t n)
{
    if (in == nullptr || out == nullptr || m < 1 || n < 1)
        return;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int64_t pos = static_cast<int64_t>(i) * (m - 1);
        const int32_t k = static_cast<int32_t>(pos / (n - 1));
        const int64_t r = pos % (n - 1);
        // Besides being exact, this branch protects the last output, where k = m - 1 and in[k + 1]
        // would be past the end.
        if (r == 0)
            out[i] = in[k];
        else
            out[i] = narrow(in[k] + (static_cast<int64_t>(in[k + 1]) - in[k]) * r / (n - 1));
    }
}

int32_t mt_resample_square(int32_t h, int32_t w, int32_t n, int32_t **in_rows, int32_t **out_rows)
{
    if (h < 1 || w < 1 || n < 1)
        return 0;
    int32_t rows = n;
    int32_t cols = n;
    // Adding half the divisor rounds the short side to the nearest integer: h = 3, w = 2, n = 64
    // gives (1 + 128) / 3 = 43 columns. A very thin block can round to 0, as with h = 1000, w = 1,
    // n = 64; the block call then writes nothing and returns 0.
    if (w < h)
        cols = static_cast<int32_t>((h / 2 + static_cast<int64_t>(w) * n) / h);
    else if (w > h)
        rows = static_cast<int32_t>((w / 2 + static_cast<int64_t>(h) * n) / w);
    return mt_resample_block(h, w, rows, cols, in_rows, out_rows);
}

int32_t mt_resample_block(int32_t in_h, int32_t in_w, int32_t out_h, int32_t out_w, int32_t **in_rows,
                          int32_t **out_rows)
{
    if (in_h < 1 || in_w < 1 || out_h < 1 || out_w < 1)
        return 0;
    const int32_t last_in_row = in_h - 1;
    const int32_t last_in_col = in_w - 1;
    // The borders are interpolated along their own line alone, so an invalid pixel next to the
    // border does not spoil them. With output sides of 2 or more, each corner is written twice
    // from the same input corner.
    for (int32_t j = 0; j < out_w; ++j) {
        out_rows[0][j] = interp_1d([&](int32_t k) { return in_rows[0][k]; }, in_w, out_w, j);
        out_rows[out_h - 1][j] = interp_1d([&](int32_t k) { return in_rows[last_in_row][k]; }, in_w, out_w, j);
    }
    for (int32_t i = 0; i < out_h; ++i) {
        out_rows[i][0] = interp_1d([&](int32_t k) { return in_rows[k][0]; }, in_h, out_h, i);
        out_rows[i][out_w - 1] = interp_1d([&](int32_t k) { return in_rows[k][last_in_col]; }, in_h, out_h, i);
    }
    mt_resample_interior(in_h, in_w, out_h, out_w, in_rows, out_rows);
    // The count returned by the interior step leaves out the borders, so the finished block is
    // counted again as a whole.
    return mt_count_valid_block(out_rows, out_h, out_w);
}

int32_t mt_resample_interior(int32_t in_h, int32_t in_w, int32_t out_h, int32_t out_w, int32_t **in_rows,
                             int32_t **out_rows)
{
    // Below 3 there is no interior, and the limit also keeps the divisors dy and dx at 2 or more.
    if (in_h < 1 || in_w < 1 || out_h < 3 || out_w < 3)
        return 0;
    const int64_t dy = out_h - 1;
    const int64_t dx = out_w - 1;
    int32_t count = 0;
    for (int32_t i = 1; i < out_h - 1; ++i) {
        const int64_t py = static_cast<int64_t>(i) * (in_h - 1);
        const int32_t ky = static_cast<int32_t>(py / dy);
        const int64_t ry = py % dy;
        const int32_t ky1 = std::min(ky + 1, in_h - 1);
        for (int32_t j = 1; j < out_w - 1; ++j) {
            const int64_t px = static_cast<int64_t>(j) * (in_w - 1);
            const int32_t kx = static_cast<int32_t>(px / dx);
            const int64_t rx = px % dx;
            const int32_t kx1 = std::min(kx + 1, in_w - 1);
            const int64_t p00 = in_rows[ky][kx], p01 = in_rows[ky][kx1];
            const int64_t p10 = in_rows[ky1][kx], p11 = in_rows[ky1][kx1];
            if (!valid(p00) || !valid(p01) || !valid(p10) || !valid(p11)) {
                out_rows[i][j] = MT_MAP32_NODATA;
                continue;
            }
            // Interpolates along the two rows first and then between them, rounding to an integer
            // each time. With p00 = 10, p01 = 20, rx = 1 and dx = 4 the step 2.5 rounds to 3 and
            // top is 13, where the truncating border formula would give 12.
            const int64_t top = p00 + div_round((p01 - p00) * rx, dx);
            const int64_t bottom = p10 + div_round((p11 - p10) * rx, dx);
            out_rows[i][j] = narrow(top + div_round((bottom - top) * ry, dy));
            ++count;
        }
    }
    return count;
}

int32_t mt_count_valid_block(int32_t **rows, int32_t n_rows, int32_t n_cols)
{
    int32_t count = 0;
    for (int32_t r = 0; r < n_rows; ++r)
        for (int32_t c = 0; c < n_cols; ++c)
            if (rows[r][c] < MT_MAP32_NODATA)
                ++count;
    return count;
}

void mt_sample_cell(int32_t **rows, double x, double y, const Window *win, int32_t *result)
{
    *result = MT_MAP32_NODATA;
    if (!(x >= 0.0) || !(y >= 0.0))
        return;  // also refuses NaN
    // A whole-number x makes x1 equal x0, so the cell collapses to one column and the last column,
    // x = width - 1, can still be sampled. The same holds for y and the last row.
    const double fx1 = std::ceil(x);
    const double fy1 = std::ceil(y);
    if (!(fx1 < win->width) || !(fy1 < win->height))
        return;
    const int32_t x0 = static_cast<int32_t>(x);
    const int32_t y0 = static_cast<int32_t>(y);
    const int32_t x1 = static_cast<int32_t>(fx1);
    const int32_t y1 = static_cast<int32_t>(fy1);
    const int32_t p00 = rows[y0][x0], p01 = rows[y0][x1], p10 = rows[y1][x0], p11 = rows[y1][x1];
    if (!valid(p00) || !valid(p01) || !valid(p10) || !valid(p11))
        return;
    const double d00 = p00, d01 = p01, d10 = p10, d11 = p11;
    // The offsets are measured from the cell centre, where the value is the mean of the corners.
    // Corners 0, 4 over 8, 12 at a quarter across and half down give 8 * (-0.25) * 0.5 + 6 = 5.
    const double v = ((d10 + d11 - d00 - d01) * (y - y0 - 0.5) + (d01 + d11 - d00 - d10) * (x - x0 - 0.5)) * 0.5 +
                     (d00 + d01 + d10 + d11) / 4.0;
    // The plane need not pass through the corners of a twisted cell, so the value can lie outside
    // their range; the clamp below keeps it out of the marker range.
    const double r = std::round(v);  // halves away from zero
    *result = static_cast<int32_t>(
        std::clamp(r, static_cast<double>(INT32_MIN), static_cast<double>(MT_MAP32_NODATA - 1)));
}
