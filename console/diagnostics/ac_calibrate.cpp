// The phase-step estimate of bucket frames: 256 cos(step) from every third pixel of every third row.
#include <cstdlib>

#include "analysis/phase_step.h"
#include "console/diagnostics/dg_bucket.h"
#include "core/matrix.h"

namespace {

// Estimates the phase step by averaging a ratio of frame differences over a sparse grid of pixels.
// Each pixel takes one value from five frames, is dropped if too dim or too flat, and otherwise
// gives 128 (1 + 2 cos(step)). The final subtraction of 128 leaves 256 cos(step).
constexpr int32_t SAMPLE_STEP = 3;
constexpr int32_t MIN_SUM = 15;
constexpr int32_t MIN_SWING = 8;
constexpr int32_t ESTIMATE_LOW = -128;
constexpr int32_t ESTIMATE_HIGH = 384;

// A difference of two frame values as the signed 16-bit number the estimate works with.
int32_t diff16(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

}  // namespace

int32_t ac_calibrate(const mt_matrix_t *intens)
{
    if (intens == nullptr || intens->matrix == nullptr || intens->n_frames < 5)
        return AC_SFACTOR_NONE;
    const Window &w = intens->window;
    const int64_t plane = static_cast<int64_t>(w.width) * w.height;
    // From ten frames on, frames 0, 2, 4, 6 and 8 are used; below that, the first five.
    const int32_t stride = intens->n_frames < 10 ? 1 : 2;
    const auto *data = static_cast<const uint16_t *>(intens->matrix);
    const uint16_t *frame[5];
    for (int i = 0; i < 5; ++i)
        frame[i] = data + i * stride * plane;

    int64_t sum = 0;
    int64_t count = 0;
    for (int32_t y = 0; y < w.height; y += SAMPLE_STEP) {
        for (int32_t x = 0; x < w.width; x += SAMPLE_STEP) {
            int64_t at = static_cast<int64_t>(y) * w.width + x;
            uint16_t a = frame[0][at], b = frame[1][at], c = frame[2][at], d = frame[3][at], e = frame[4][at];
            if (a + b + c + d < MIN_SUM || std::abs(diff16(a, c)) + std::abs(diff16(b, d)) <= MIN_SWING)
                continue;
            int32_t num, den;
            // The larger difference becomes the divisor, which limits the effect of noise; it is
            // zero only when b, c and d are equal.
            if (std::abs(diff16(b, c)) > std::abs(diff16(c, d))) {
                num = diff16(a, d);
                den = diff16(b, c);
            } else {
                num = diff16(b, e);
                den = diff16(c, d);
            }
            if (den == 0)
                continue;
            // Frames 200, 100, 0, 100, 200 give -100 * 128 / -100 = 128, so a result of 0: a
            // quarter fringe. The accepted range -128 to 384 is exactly cos(step) from -1 to 1.
            int32_t estimate = num * 128 / den;
            if (estimate < ESTIMATE_LOW || estimate > ESTIMATE_HIGH)
                continue;
            sum += estimate;
            ++count;
        }
    }
    if (count < 1)
        return AC_SFACTOR_NONE;
    return static_cast<int32_t>(sum / count) - 128;
}
