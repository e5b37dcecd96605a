// Bucket maps of intensity frames: average, modulation and residual of quarter steps (four-frame
// form), average and harmonics of eighth steps (eight-frame form), with their mean.
#include <cmath>
#include <cstdlib>

#include "console/diagnostics/dg_bucket.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/window.h"

namespace {

// Reduces a stack of 16-bit intensity frames to one 32-bit map and a single mean. magvert checks
// its arguments, picks the four- or eight-bucket form from the frame count and gathers each
// pixel's buckets from consecutive frame planes. four_frame or eight_frame turns them into a map
// value and a term of the running sum, which ends as an average for mode 0 and a root mean square
// for the other modes.
constexpr uint16_t SATURATED = 65535;
// trunc(32768 x sqrt(2) / 2 + 0.5): cos 45 degrees in Q15.
constexpr int64_t COS45_Q15 = 23170;

// Shifts the absolute value and then restores the sign, so both signs round toward zero: 100 gives
// 70 and -100 gives -70, where shifting the negative product would give -71.
int64_t scale45(int64_t v)
{
    int64_t m = (std::llabs(v) * COS45_Q15) >> 15;
    return v < 0 ? -m : m;
}

int32_t root(double squares)
{
    return static_cast<int32_t>(std::sqrt(squares));
}

// The value of one pixel of the four-frame form and what it adds to the sum; false for a mode it
// does not have.
bool four_frame(int32_t mode, int32_t a, int32_t b, int32_t c, int32_t d, int32_t *value, double *add)
{
    switch (mode) {
    case 0:
        *value = (a + b + c + d + 2) >> 2;
        *add = a + b + c + d;
        return true;
    case 1: {
        // Opposite buckets are half a cycle apart, so each difference cancels the background;
        // differences of 30 and 40 give 50, twice the fringe amplitude.
        double sq = double(a - c) * (a - c) + double(b - d) * (b - d);
        *value = root(sq);
        *add = sq;
        return true;
    }
    case 2: {
        // With exact quarter steps a + c equals b + d, so what remains here is the deviation from
        // them.
        int32_t v = a - b + c - d;
        *value = std::abs(v);
        *add = double(v) * v;
        return true;
    }
    default:
        return false;
    }
}

bool eight_frame(int32_t mode, const int32_t *f, int32_t *value, double *add)
{
    // The map value is halved but the summed square is not; magvert halves the eight-bucket root
    // mean square at the end to match.
    auto magnitude = [&](int64_t s, int64_t t) {
        double sq = double(s) * s + double(t) * t;
        *value = root(sq) >> 1;
        *add = sq;
    };
    switch (mode) {
    case -2: {
        int64_t v = int64_t(f[0]) + f[1] - f[2] - f[3] + f[4] + f[5] - f[6] - f[7];
        *value = static_cast<int32_t>(std::llabs(v) >> 1);
        *add = double(v) * v;
        return true;
    }
    case -1:
        // Adjacent buckets are added in pairs to act as four quarter-step buckets, the same
        // differences as mode 1 of four_frame.
        magnitude(int64_t(f[0]) + f[1] - f[4] - f[5], int64_t(f[2]) + f[3] - f[6] - f[7]);
        return true;
    case 0: {
        int64_t v = int64_t(f[0]) + f[1] + f[2] + f[3] + f[4] + f[5] + f[6] + f[7];
        *value = static_cast<int32_t>((v + 4) >> 3);
        *add = double(v);
        return true;
    }
    case 1:
        // Sine and cosine sums of the first harmonic: the odd buckets lie at 45 degrees and need
        // the scaling, the even ones have weights of 0 or 1 in size.
        magnitude(f[2] - f[6] + scale45(int64_t(f[1]) + f[3] - f[5] - f[7]),
                  f[0] - f[4] + scale45(int64_t(f[1]) - f[3] - f[5] + f[7]));
        return true;
    case 2:
        magnitude(int64_t(f[1]) - f[3] + f[5] - f[7], int64_t(f[0]) - f[2] + f[4] - f[6]);
        return true;
    case 3:
        magnitude(scale45(int64_t(f[1]) + f[3] - f[5] - f[7]) - f[2] + f[6],
                  f[0] - f[4] + scale45(int64_t(f[3]) - f[1] + f[5] - f[7]));
        return true;
    case 4: {
        int64_t v = int64_t(f[0]) - f[1] + f[2] - f[3] + f[4] - f[5] + f[6] - f[7];
        *value = static_cast<int32_t>(std::llabs(v) >> 1);
        *add = double(v) * v;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

int32_t magvert(const mt_matrix_t *intens, mt_matrix_t *map, int32_t mode, double *mean)
{
    *mean = 0.0;
    if (intens == nullptr || map == nullptr || intens->matrix == nullptr || map->matrix == nullptr)
        return ERR_INVALID_PARAM;
    if (wn_relation(&intens->window, &map->window) != WN_EQUAL)
        return ERR_WINDOWS_MISMATCHED;
    int32_t frames = intens->n_frames;
    if (frames < 5) {
        u_print_hook("Magvert cannot do %d buckets\n", frames);
        return NO_ERROR;
    }
    const bool eight = frames >= 10;
    const int used = eight ? 8 : 4;
    const int64_t plane = static_cast<int64_t>(intens->window.width) * intens->window.height;
    const auto *data = static_cast<const uint16_t *>(intens->matrix);
    auto *out = static_cast<int32_t *>(map->matrix);
    double sum = 0.0;
    int64_t valid = 0;
    for (int64_t i = 0; i < plane; ++i) {
        int32_t f[8];
        uint16_t any = 0;
        for (int k = 0; k < used; ++k) {
            uint16_t v = data[k * plane + i];
            any |= v;
            f[k] = v;
        }
        // One bucket of 65535 sets every bit of the OR, so the pixel gets the no-data mark and
        // stays out of both sum and valid.
        if (any == SATURATED) {
            out[i] = MT_MAP32_NODATA;
            continue;
        }
        int32_t value = 0;
        double add = 0.0;
        bool known = eight ? eight_frame(mode, f, &value, &add) : four_frame(mode, f[0], f[1], f[2], f[3], &value, &add);
        if (!known)
            return ERR_INVALID_PARAM;
        out[i] = value;
        sum += add;
        ++valid;
    }
    // With no valid pixel the sum is 0, and dividing by 1 yields a mean of 0.
    double n = valid > 0 ? double(valid) : 1.0;
    if (mode == 0)
        *mean = sum / (used * n);
    else
        *mean = eight ? std::sqrt(sum / n) / 2.0 : std::sqrt(sum / n);
    return NO_ERROR;
}
