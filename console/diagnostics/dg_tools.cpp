// A toolkit beside the bucket diagnostics: a line spectrum with its dominant peak, the n largest
// local maxima, a dark-frame check, normalisation by modulation and the bad-pixel list.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "analysis/apodize.h"
#include "analysis/fft.h"
#include "config/sysinfo.h"
#include "console/diagnostics/dg_bucket.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/window.h"

namespace {

// Works on raw frames and 32-bit maps for the diagnostics: finds the main frequency along a middle
// line, picks peaks, averages a dark frame, scales data by modulation and records bad pixels. The
// functions keep no state between calls; results go into the caller's buffers, and
// dg_normalize_by_mod and dg_add_bad_pixel change the data or record they are given. A return of 0
// means success.
constexpr uint16_t SATURATED = 65535;
constexpr int32_t FIRST_BIN = 3;
constexpr int32_t DARK_LIMIT = 41;
constexpr int64_t NORMALIZE_SCALE = 500;
constexpr int32_t MOD_MAX = 4095;
constexpr int32_t DATA_MAX = 65535;

// The largest magnitude over bins first .. last (the first one wins on ties).
int32_t largest(const float *m, int32_t first, int32_t last)
{
    int32_t at = first;
    // Below any magnitude, so the first bin of the range replaces it at once.
    float best = -100.0f;
    for (int32_t i = first; i <= last; ++i) {
        if (m[i] > best) {
            best = m[i];
            at = i;
        }
    }
    return at;
}

}  // namespace

int32_t dg_line_fft(const mt_matrix_t *intens, int32_t vertical, int32_t *last_bin, double *peak, float *work)
{
    const Window &w = intens->window;
    int32_t length = vertical ? w.height : w.width;
    int32_t n = length >= 512 ? 512 : length >= 256 ? 256 : length >= 128 ? 128 : 0;
    if (n == 0) {
        u_print_hook("Line length < 128, too short for fft\n");
        return 1;
    }
    const auto *frame = static_cast<const uint16_t *>(intens->matrix);
    // Centres the samples on the line: a length of 1000 gives n = 512 and first = 244.
    int32_t first = (length - n) / 2;
    float *re = work;
    // work is split into real and imaginary halves, so it needs 2n floats, 1024 at the longest
    // transform.
    float *im = work + n;
    int32_t saturated = 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t at = vertical ? static_cast<int64_t>(first + i) * w.width + w.width / 2
                              : static_cast<int64_t>(w.height / 2) * w.width + first + i;
        uint16_t v = frame[at];
        if (v == SATURATED) {
            // The saturation marker enters the transform as the matrix's max_value and is counted,
            // so a line with too many such pixels can be refused.
            v = intens->max_value;
            ++saturated;
        }
        re[i] = v;
        im[i] = 0.0f;
    }
    if (saturated > n / 6)
        return 1;
    // Tapering the ends reduces the leakage caused by cutting a finite piece out of the line.
    fft_apodize(re, FFT_APOD_HANN, n);
    if (fft_2d_block(re, im, n, 1, 0) != 0)
        return 1;
    // Real input gives a mirrored upper half, so only the bins below n / 2 carry information.
    int32_t last = n / 2 - 1;
    *last_bin = last;
    // The lowest bins hold the mean level and slow variation, which would otherwise outweigh the
    // fringe peak.
    for (int32_t i = 0; i < FIRST_BIN; ++i)
        re[i] = 0.0f;
    for (int32_t i = FIRST_BIN; i <= last; ++i)
        re[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    float *m = re;
    int32_t p1 = largest(m, FIRST_BIN, n / 4);
    int32_t p2 = largest(m, n / 4 + 1, last);
    int32_t p;
    // A strong high-frequency peak wins even when it is the smaller one: with n = 512, magnitude
    // 100 at bin 20 and 30 at bin 200 select bin 200. In other cases the larger peak wins, and a
    // tie goes to the lower range.
    if (p1 < n / 8 && p2 > 3 * n / 8 && m[p2] > 0.25f * m[p1])
        p = p2;
    else if (m[p2] > m[p1])
        p = p2;
    else
        p = p1;
    // At either end a neighbour is no real magnitude (bin 2 was zeroed, bin last + 1 still holds a
    // raw real part), so the position is not interpolated.
    if (p <= FIRST_BIN) {
        *peak = 3.0;
    } else if (p >= last) {
        *peak = last;
    } else {
        // The vertex of the parabola through three bins: magnitudes 4, 10, 6 give den = 20 and a
        // peak at p + 0.1.
        double den = 2.0 * (2.0 * m[p] - m[p - 1] - m[p + 1]);
        // A flat top has no better position than its bin.
        *peak = den == 0.0 ? p : p + (double(m[p + 1]) - m[p - 1]) / den;
    }
    return 0;
}

int dg_cmp_int(const void *a, const void *b)
{
    int32_t x = *static_cast<const int32_t *>(a);
    int32_t y = *static_cast<const int32_t *>(b);
    // Compared rather than subtracted, because a difference of two 32-bit values can overflow.
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t dg_find_peaks(const float *values, int32_t count, int32_t n, int32_t *indices)
{
    // 0 can mark an empty slot because the scan starts at 2 and stores i - 1, which is at least 1.
    for (int32_t k = 0; k < n; ++k)
        indices[k] = 0;
    double previous = -1e30;
    bool falling = false;
    for (int32_t i = 2; i < count; ++i) {
        double current = values[i];
        // A maximum is recognised only at the first drop after it, so a plateau gives its last
        // index and a rise that runs to the end of the array gives nothing.
        if (!falling && previous > current) {
            // A local maximum at i - 1: into the first empty slot, else in place of the smallest
            // one it beats.
            int32_t slot = -1;
            for (int32_t k = 0; k < n && slot < 0; ++k) {
                if (indices[k] == 0)
                    slot = k;
            }
            if (slot >= 0) {
                indices[slot] = i - 1;
            } else if (n > 0) {
                slot = 0;
                for (int32_t k = 1; k < n; ++k) {
                    if (values[indices[k]] < values[indices[slot]])
                        slot = k;
                }
                // On equal height the peak already stored stays.
                if (previous > values[indices[slot]])
                    indices[slot] = i - 1;
            }
            // Holds until the values rise again, so one descent yields one peak.
            falling = true;
        } else if (falling && current > previous) {
            falling = false;
        }
        previous = current;
    }
    // Unfilled slots sort to the front: peaks at 9 and 5 with n = 4 give 0, 0, 5, 9.
    std::qsort(indices, static_cast<size_t>(n > 0 ? n : 0), sizeof(int32_t), dg_cmp_int);
    return 0;
}

int32_t dg_dark_average(const mt_matrix_t *intens, int32_t *mean)
{
    if (intens->max_value != SATURATED) {
        u_print_hook("dark average count must be 1\n");
        return 1;
    }
    const auto *frame = static_cast<const uint16_t *>(intens->matrix);
    int64_t pixels = static_cast<int64_t>(intens->window.width) * intens->window.height;
    int64_t zeros = 0, saturated = 0, count = 0, sum = 0;
    for (int64_t i = 0; i < pixels; ++i) {
        uint16_t v = frame[i];
        if (v == 0)
            ++zeros;
        else if (v == SATURATED)
            ++saturated;
        else {
            sum += v;
            ++count;
        }
    }
    // Up to 40 zero pixels are tolerated; they are left out of the mean, as saturated ones are.
    if (zeros >= DARK_LIMIT) {
        u_print_hook("Bad Dark data, %d zeroes\n", static_cast<int32_t>(zeros));
        *mean = 0;
        return 1;
    }
    if (saturated >= DARK_LIMIT) {
        u_print_hook("Bad Dark data, %d saturated\n", static_cast<int32_t>(saturated));
        *mean = SATURATED;
        return 1;
    }
    // Also keeps the division below from dividing by zero. That division rounds to nearest: a sum
    // of 7 over 2 pixels gives 4.
    if (count == 0) {
        // Only zeros and saturated pixels, too few of either to name: nothing to average.
        *mean = 0;
        return 1;
    }
    *mean = static_cast<int32_t>((sum + count / 2) / count);
    return 0;
}

int32_t dg_normalize_by_mod(int32_t threshold, const mt_matrix_t *mod, mt_matrix_t *data)
{
    if (wn_relation(&mod->window, &data->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    const auto *m = static_cast<const int32_t *>(mod->matrix);
    auto *d = static_cast<int32_t *>(data->matrix);
    int64_t pixels = static_cast<int64_t>(data->window.width) * data->window.height;
    for (int64_t i = 0; i < pixels; ++i) {
        int32_t value = d[i];
        int32_t modulation = m[i];
        // Requiring modulation above the threshold keeps the divisor at 1 or more.
        bool usable = value != MT_MAP32_NODATA && value <= DATA_MAX && modulation != MT_MAP32_NODATA &&
                      modulation <= MOD_MAX && modulation > threshold;
        // With threshold 100, a value of 1000 at modulation 350 becomes 1000 * 500 / 250 = 2000.
        // The 64-bit product is needed because value has no lower limit here.
        int64_t scaled = usable ? static_cast<int64_t>(value) * NORMALIZE_SCALE / (int64_t(modulation) - threshold) : 0;
        // A value the map cannot hold is no data rather than a wrapped number.
        bool fits = usable && scaled > INT32_MIN && scaled < MT_MAP32_NODATA;
        d[i] = fits ? static_cast<int32_t>(scaled) : MT_MAP32_NODATA;
    }
    return NO_ERROR;
}

int32_t dg_add_bad_pixel(sysInfo *si, int16_t x, int16_t y)
{
    for (wn_point_t &entry : si->cameraBad) {
        // A negative x marks a free slot and ends the search, so used entries must sit together at
        // the front and x must not be negative, or the slot would still count as free.
        if (entry.x < 0) {
            entry = wn_point_t{x, y};
            return 0;
        }
        if (entry.x == x && entry.y == y)
            return 0;
    }
    return 1;
}
