// Fixed-point (Q15) radix-2 FFT with block floating-point scaling and its tables.
#include "analysis/fixfft.h"

#include "analysis/trig_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace {

// Holds the last window built, whatever its kind and length. This and the tables below are shared
// by all calls, so transforms must not run concurrently.
int32_t window_tab[FFT_MAX_POINTS];

// Twiddles of the last fft_make_twiddles call, index j for angle 2*pi*j/N.
int32_t tw_cos[FFT_MAX_POINTS + 1];
// One entry beyond FFT_MAX_POINTS, because fft_make_twiddles also fills the closing angle: with N
// = 2048, j runs up to 2048 itself.
int32_t tw_sin_term[FFT_MAX_POINTS + 1];  // T: -s, or s for direction 1
int32_t tw_a[FFT_MAX_POINTS + 1];         // A
int32_t tw_d[FFT_MAX_POINTS + 1];         // D
// Starting at 0 makes the first transform build its twiddles if the caller has not.
int tw_points = 0;                         // N of the last build, 0 = none
uint8_t tw_direction = 0;

uint16_t bitrev_tab[FFT_MAX_POINTS];
int bitrev_points = 0;

bool valid_points(int n)
{
    // A power of two shares no bit with its predecessor: 1024 & 1023 is 0, but 1000 & 999 is 992.
    return n >= 2 && n <= FFT_MAX_POINTS && (n & (n - 1)) == 0;
}

// The transform's arithmetic wraps at 32 bits; values are formed exactly in
// 64 bits and narrowed modulo 2^32, so no signed overflow happens on the way.
int32_t wrap32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

int fft_make_window(uint32_t kind, int32_t n)
{
    if (kind == 0 || kind == 2 || kind == 5)
        return 0;  // rectangular: nothing to build
    if (kind < 3 || kind > 7 || n < 2 || n > FFT_MAX_POINTS)
        return 1;
    // Dividing by n - 1 puts both ends of the window at the same phase, and is why n must be at
    // least 2. Hann with n = 5 gives 0, 16384, 32768, 16384, 0.
    const double step = 2.0 * std::numbers::pi / (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        const double t = step * i;
        double w = 0.0;
        switch (kind) {
        case FFT_WIN_HANN: w = 16384.0 * (1.0 - std::cos(t)); break;
        case FFT_WIN_HAMMING: w = 17695.0 - 15073.0 * std::cos(t); break;
        case FFT_WIN_BLACKMAN_HARRIS3:
            w = 13868.4 - 16303.7 * std::cos(t) + 2595.9 * std::cos(2.0 * t);
            break;
        default:
            w = 11755.6 - 16000.3 * std::cos(t) + 4629.5 * std::cos(2.0 * t) - 382.7 * std::cos(3.0 * t);
            break;
        }
        window_tab[i] = static_cast<int32_t>(w + 0.5);
    }
    return 0;
}

void fft_apply_window(int32_t *line, int32_t n, uint32_t kind)
{
    if (line == nullptr || kind == 0 || kind == 2 || kind == 5)
        return;
    // The window is rebuilt on each call, so the table always matches this kind and length.
    if (fft_make_window(kind, n) != 0 || n <= 0)
        return;
    // Adding 16384, half of 2^15, rounds the product: a weight of 16384 and a value of 3 give
    // 65536 >> 15 = 2.
    for (int32_t i = 0; i < n; ++i)
        line[i] = wrap32((static_cast<int64_t>(window_tab[i]) * line[i] + 16384) >> 15);
}

void fft_make_twiddles(uint8_t direction, int16_t n)
{
    if (!valid_points(n))
        return;
    const int32_t *sn = fft_sine_table();
    const int32_t *cs = fft_cosine_table();
    // The base tables are cut for the longest transform, so shorter ones take every step-th entry;
    // N = 256 uses every eighth.
    const int step = FFT_MAX_POINTS / n;
    for (int j = 0; j * step <= FFT_MAX_POINTS; ++j) {
        const int32_t c = cs[j * step];
        const int32_t s = sn[j * step];
        tw_cos[j] = c;
        // With these terms the butterfly forms dr*c + di*s and di*c - dr*s; the other branch flips
        // the sign of s.
        if (direction == 1) {
            tw_sin_term[j] = s;
            tw_a[j] = c - s;
            tw_d[j] = c + s;
        } else {
            tw_sin_term[j] = -s;
            tw_a[j] = s + c;
            tw_d[j] = c - s;
        }
    }
    tw_points = n;
    tw_direction = direction;
}

void fft_make_bitrev(int16_t n)
{
    if (!valid_points(n))
        return;
    const int bits = ilog2_pow2(n);
    // With n = 8, three bits are mirrored: 1 becomes 4, and 3 (011) becomes 6 (110).
    for (int i = 0; i < n; ++i) {
        unsigned r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1u << (bits - 1 - b);
        bitrev_tab[i] = static_cast<uint16_t>(r);
    }
    bitrev_points = n;
}

void fft_radix2(int32_t *re, int32_t *im, int16_t n, int16_t guard_stages, uint16_t *exponent,
                int16_t exp_index)
{
    if (re == nullptr || im == nullptr || !valid_points(n))
        return;
    if (bitrev_points != n)
        fft_make_bitrev(n);  // a stale table would index past the line
    // Only the length is compared, so a caller wanting another direction must call
    // fft_make_twiddles first.
    if (tw_points != n)
        fft_make_twiddles(tw_direction, n);

    const int stages = ilog2_pow2(n);
    for (int k = 0; k < stages; ++k) {
        // The first guard_stages stages run unscaled, so the input must leave room for their
        // growth.
        if (k >= guard_stages) {
            bool over = false;
            for (int i = 0; i < n && !over; ++i)
                over = re[i] < -FFT_SCALE_LIMIT || re[i] > FFT_SCALE_LIMIT || im[i] < -FFT_SCALE_LIMIT ||
                       im[i] > FFT_SCALE_LIMIT;
            // All values are halved together, keeping one common exponent for the line. The shift
            // rounds down: -3 becomes -2.
            if (over)
                for (int i = 0; i < n; ++i) {
                    re[i] >>= 1;
                    im[i] >>= 1;
                }
            // Added to what is already there, so the caller sets the starting value.
            if (exponent != nullptr)
                exponent[exp_index] = static_cast<uint16_t>(exponent[exp_index] + (over ? 1 : 0));
        }
        const int half = n >> (k + 1);
        for (int g = 0; g < n; g += 2 * half) {
            for (int j = 0; j < half; ++j) {
                const int i = g + j;
                const int l = i + half;
                // Later stages step through the twiddles faster: with n = 8 and k = 1, j = 1 uses
                // entry 2, a quarter turn.
                const int t = j << k;
                // Both differences are taken before the sums overwrite re[i] and im[i].
                const int64_t dr = static_cast<int64_t>(re[i]) - re[l];
                const int64_t di = static_cast<int64_t>(im[i]) - im[l];
                re[i] = wrap32(static_cast<int64_t>(re[i]) + re[l]);
                im[i] = wrap32(static_cast<int64_t>(im[i]) + im[l]);
                // Three products: common term shared by both outputs.
                const int64_t common = (dr - di) * -static_cast<int64_t>(tw_sin_term[t]) + 16384;
                re[l] = wrap32((dr * tw_d[t] + common) >> 15);
                im[l] = wrap32((di * tw_a[t] + common) >> 15);
            }
        }
    }
    // The stages leave the results in bit-reversed order. Testing i < r swaps each pair once;
    // without it a second swap would undo the first.
    for (int i = 1; i < n; ++i) {
        const int r = bitrev_tab[i];
        if (i < r) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
}

int ilog2_pow2(int32_t n)
{
    for (int k = 0; k <= 18; ++k)
        if (n == (int32_t{1} << k))
            return k;
    return -1;
}

void fft_normalise_pair(int32_t *re, int32_t *im, int32_t n)
{
    if (re == nullptr || im == nullptr || n <= 0)
        return;
    // 64 bits wide because the magnitude of the lowest int32 value does not fit in 32.
    int64_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        m = std::max(m, static_cast<int64_t>(std::llabs(static_cast<long long>(re[i]))));
        m = std::max(m, static_cast<int64_t>(std::llabs(static_cast<long long>(im[i]))));
    }
    // A peak of 46200 gives 2.0, so -101 becomes -50. Small peaks give a scale below 1 and the
    // lines are enlarged.
    const double scale = static_cast<double>(m) / FFT_SCALE_LIMIT;
    if (scale == 0.0)
        return;
    for (int32_t i = 0; i < n; ++i) {
        re[i] = static_cast<int32_t>(re[i] / scale);
        im[i] = static_cast<int32_t>(im[i] / scale);
    }
}

const int32_t *fft_window_table()
{
    // The caller sees the live table, whose contents change with the next window built.
    return window_tab;
}

const uint16_t *fft_bitrev_table()
{
    // Just the entries below the last N built are meaningful.
    return bitrev_tab;
}
