// Static fringe location, per row: slope filter, zero crossings, phase ramps,
// the spacing check and the fringe-centre overlay.
#include "analysis/fringe_locate.h"

#include "core/err.h"
#include "core/hooks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace {

// Pixels at this count are left out of the row choice and the minimum and maximum, and are
// replaced by a fill value in the filter.
constexpr uint16_t kSaturated = 65535;
// Shared by the whole program: fr_row_threshold sets it and fr_tag_fringes draws with it, so the
// threshold call must come first.
uint16_t tag_value = 0;

// Values outside the 32-bit range stop at its ends instead of wrapping to the other sign.
int32_t narrow(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Position of the zero crossing between outputs i (a < 0) and i+1 (b >= 0), in 1/32 pixel.
int64_t crossing_at(int32_t i, int64_t a, int64_t b)
{
    const int64_t d = a - b;  // negative
    // The straight line from a to b crosses zero at the fraction a / d. Numerator and d are both
    // negative, so adding half of d rounds to nearest: i = 10, a = -30, b = 10 gives 320 + (-980 /
    // -40) = 344, which is pixel 10.75. With b = 0 the result is exactly pixel i + 1.
    return 32 * static_cast<int64_t>(i) + (32 * a + (d >> 1)) / d;
}

}  // namespace

uint16_t fr_tag_value()
{
    return tag_value;
}

int32_t fr_pick_row(uint16_t *const *rows, int32_t height, int32_t width)
{
    int32_t best = 0;
    // Starting below zero lets row 0 win even when every sum is zero.
    int64_t best_sum = -1;
    for (int32_t r = 0; r < height; ++r) {
        int64_t sum = 0;
        for (int32_t x = 0; x + 1 < width; ++x) {
            const int32_t a = rows[r][x];
            const int32_t b = rows[r][x + 1];
            if (a != kSaturated && b != kSaturated)
                sum += a > b ? a - b : b - a;
        }
        if (sum > best_sum) {
            best_sum = sum;
            best = r;
        }
    }
    return best;
}

void fr_filter_row(const uint16_t *row, int32_t *out, uint16_t fill, int32_t width, int32_t filter_len)
{
    if (width < 1)
        return;
    const int32_t half = filter_len > 0 ? filter_len / 2 : 0;
    // Positions where the filter would overhang the row keep this zero, as does the whole row when
    // the filter does not fit.
    std::fill(out, out + width, 0);
    if (static_cast<int64_t>(2) * half >= width)
        return;  // no position has the whole filter inside the row
    auto v = [&](int32_t x) -> int64_t { return row[x] == kSaturated ? fill : row[x]; };
    const int32_t first = half;
    const int32_t last = width - half - 1;
    // Direct sum at the first position, then a running update: moving right by
    // one adds half*v(left end) and half*v(new right end) and subtracts the
    // values between. Sums are formed in 64 bits.
    int64_t s = 0;
    int64_t inner = 0;  // v(i - half + 1) .. v(i + half)
    for (int32_t k = -half; k <= half; ++k) {
        s += k * v(first + k);
        if (k > -half)
            inner += v(first + k);
    }
    out[first] = narrow(s);
    for (int32_t i = first; i < last; ++i) {
        // s must be updated first, because it needs the sum of the old position. For values 1, 2,
        // 4, 7 and half = 1, s starts at 4 - 1 = 3 with inner = 6; the step gives 3 + 1 - 6 + 7 =
        // 5, which equals 7 - 2.
        s += half * v(i - half) - inner + half * v(i + half + 1);
        inner += v(i + half + 1) - v(i - half + 1);
        out[i + 1] = narrow(s);
    }
}

int32_t fr_row_threshold(uint16_t *const *rows, int32_t width, int32_t filter_len, int32_t row, int32_t *min_out,
                         double cross_frac, double *contrast)
{
    const uint16_t *line = rows[row];
    int32_t mn = kSaturated;
    int32_t mx = 0;
    bool any = false;
    for (int32_t x = 0; x + 1 < width; ++x) {
        if (line[x] == kSaturated)
            continue;
        any = true;
        mn = std::min<int32_t>(mn, line[x]);
        mx = std::max<int32_t>(mx, line[x]);
    }
    if (!any)
        mn = mx = 0;  // nothing to measure: zero contrast
    auto *out = static_cast<int32_t *>(u_malloc_hook(static_cast<size_t>(width > 0 ? width : 1) * sizeof(int32_t)));
    if (out == nullptr) {
        if (contrast != nullptr)
            *contrast = -1.0;  // tells fr_row_crossings that memory ran out
        return 0;
    }
    fr_filter_row(line, out, static_cast<uint16_t>(mn), width, filter_len);
    int64_t jump = 0;
    // Uses the same crossing condition as fr_row_crossings, so the returned threshold is a
    // fraction of the steps compared there.
    for (int32_t i = 0; i + 1 < width; ++i)
        if (out[i] < 0 && out[i + 1] >= 0)
            jump = std::max<int64_t>(jump, static_cast<int64_t>(out[i + 1]) - out[i]);
    u_free_hook(out);
    // A minimum of 1000 and a maximum of 5000 give 2400 + 1000 = 3400. Saturated pixels were left
    // out, so the tag stays below 65535 and a tagged pixel never reads as saturated.
    tag_value = static_cast<uint16_t>((mx - mn) * 60 / 100 + mn);
    if (min_out != nullptr)
        *min_out = mn;
    if (contrast != nullptr)
        *contrast = mx > 0 ? static_cast<double>(mx - mn) / mx : 0.0;
    return narrow(static_cast<int64_t>(cross_frac * static_cast<double>(jump)));
}

void fr_row_orders(int32_t *out_row, int32_t period, int32_t row, const int16_t *crossings, uint32_t *hist,
                   bool *found)
{
    (void)row;
    if (crossings[0] == FR_LIST_END)
        return;
    const int shift = std::countr_zero(static_cast<uint32_t>(period));  // log2 P
    for (int32_t n = 0; crossings[n + 1] != FR_LIST_END; ++n) {
        const int64_t p = crossings[n];
        const int64_t q = crossings[n + 1];
        const int64_t d = q - p;
        if (d <= 0)
            continue;  // crossings are strictly increasing; guard the division
        *found = true;
        if (hist[d] < UINT32_MAX)
            ++hist[d];
        // The ramp covers the whole pixels from the first centre rounded up to the second rounded
        // down: p = 344 and q = 1000 give columns 11 to 31.
        const int64_t x0 = (p + 31) >> 5;
        const int64_t x1 = q >> 5;
        const int64_t h = d >> 1;
        // Phase arithmetic in 64 bits: P << 14 alone passes 2^31 for P = 131072.
        const int64_t start = (((32 * x0 - p) << shift) + h) / d;
        // The step per pixel is P * 32 / d with 9 fraction bits, hence the shift by 14 = 5 + 9.
        // For P = 4096 and d = 656 it is 102300, or 199.8 counts per pixel, and start is 50, so
        // column 31 gets 4046.
        const int64_t step = ((static_cast<int64_t>(period) << 14) + h) / d;
        // A centre lying exactly on a pixel belongs to both intervals; the later one overwrites it
        // with 0.
        for (int64_t j = 0; x0 + j <= x1; ++j)
            out_row[x0 + j] = narrow(start + ((j * step + 256) >> 9));
    }
}

int fr_row_crossings(uint16_t *const *rows, int32_t *const *out_rows, int16_t *const *cross_rows, int32_t period,
                     int32_t height, int32_t width, int32_t row, int32_t filter_len, double cross_frac,
                     uint32_t *hist, bool *found)
{
    int32_t mn = 0;
    double contrast = 0.0;
    // The minimum and the threshold of this one row serve as fill value and limit for every row.
    const int64_t threshold = fr_row_threshold(rows, width, filter_len, row, &mn, cross_frac, &contrast);
    // Tested before the contrast limit, since the out-of-memory mark of -1 would also pass as poor
    // contrast.
    if (contrast < 0.0)
        return ERR_NO_MEM;
    if (contrast < 0.5)
        return ERR_CV_BAD_CONTRAST;
    auto *filtered = static_cast<int32_t *>(u_malloc_hook(static_cast<size_t>(width > 0 ? width : 1) * sizeof(int32_t)));
    if (filtered == nullptr)
        return ERR_NO_MEM;
    // Stops at the last position with a full filter, so a negative slope next to the zeroed right
    // margin is not taken for a crossing. Width 640 and length 15 give 632, the last filtered
    // column.
    const int64_t end = static_cast<int64_t>(width) - (static_cast<int64_t>(filter_len) + 1) / 2;
    for (int32_t r = 0; r < height; ++r) {
        fr_filter_row(rows[r], filtered, static_cast<uint16_t>(mn), width, filter_len);
        int16_t *list = cross_rows[r];
        int32_t n = 0;
        // The bound on n keeps one entry of the list free for the end mark.
        for (int32_t i = 0; i < end && i + 1 < width && n + 1 < width; ++i) {
            const int64_t a = filtered[i];
            const int64_t b = filtered[i + 1];
            if (a < 0 && b >= 0 && b - a > threshold)
                list[n++] = static_cast<int16_t>(crossing_at(i, a, b));
        }
        list[n] = FR_LIST_END;
        fr_row_orders(out_rows[r], period, r, list, hist, found);
    }
    u_free_hook(filtered);
    return NO_ERROR;
}

int fr_order_range(uint16_t *const *rows, int32_t *const *out_rows, int16_t *const *cross_rows,
                   double spacing_factor, int32_t height, int32_t width, const uint32_t *hist)
{
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < FR_HIST_SIZE; ++i)
        if (hist[i] != 0) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return ERR_ALL_BAD_DATA;
    uint64_t total = 0;
    for (int32_t i = first; i <= last; ++i)
        total += hist[i];
    int32_t median = 0;
    uint64_t running = 0;
    // Starting at the first used bin matters: with a single interval total / 2 is 0, which an
    // empty bin 0 would already satisfy.
    for (int32_t i = first; i <= last; ++i) {
        running += hist[i];
        if (running >= total / 2) {
            median = i;
            break;
        }
    }
    // A median of 640 with factor 1.5 accepts spacings from 426 to 960, both ends included.
    const double lo = std::trunc(median / spacing_factor);
    const double hi = std::trunc(median * spacing_factor);
    for (int32_t r = 0; r < height; ++r) {
        const int16_t *list = cross_rows[r];
        if (list[0] == FR_LIST_END)
            continue;
        for (int32_t n = 0; list[n + 1] != FR_LIST_END; ++n) {
            const int32_t p = list[n];
            const int32_t q = list[n + 1];
            // Rounds outwards, unlike the ramp: p = 344 and q = 1000 give columns 10 to 32. The
            // pixels around both centres are thus tested, and a rejected interval also clears the
            // edge pixel of its neighbour.
            const int32_t xa = std::clamp(p >> 5, 0, width - 1);
            const int32_t xb = std::clamp((q + 31) >> 5, 0, width - 1);
            const double d = q - p;
            if (d < lo || d > hi || rows[r][xa] == kSaturated || rows[r][xb] == kSaturated)
                std::fill(out_rows[r] + xa, out_rows[r] + xb + 1, MT_MAP32_NODATA);
        }
    }
    return NO_ERROR;
}

void fr_tag_fringes(uint16_t *const *rows, int16_t *const *cross_rows, int32_t height, uint32_t *count)
{
    uint32_t tagged = 0;
    for (int32_t r = 0; r < height; ++r)
        for (const int16_t *c = cross_rows[r]; *c != FR_LIST_END; ++c) {
            // Adding 16, half a pixel, picks the nearest column: 344 goes to column 11.
            uint16_t &pix = rows[r][(*c + 16) >> 5];
            if (pix != kSaturated) {
                pix = tag_value;
                ++tagged;
            }
        }
    if (count != nullptr)
        *count = tagged;
}
