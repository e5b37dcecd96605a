// The bucket sums of one pixel of each frame set, and whether a frame is at full scale there: the formulas
// every phase pass uses for single pixels (the ends of a span, the pixels redone in double precision).
#pragma once

#include <cstdint>

// y and x of pixel i of 5, 7 or 13 frames (f[k] points at frame k's first). From 16-bit frames every sum
// stays below 2^24 in magnitude (at most 3669960, for 13 frames), exact in single precision.
template <int32_t FRAMES>
__attribute__((always_inline)) inline void ph_pixel_sums(const uint16_t *const *f, int64_t i, int32_t *y, int32_t *x,
                                                         bool *sat)
{
    int32_t v[FRAMES];
    int32_t brightest = 0;
    for (int32_t k = 0; k < FRAMES; ++k) {
        v[k] = f[k][i];
        brightest = v[k] > brightest ? v[k] : brightest;
    }
    if constexpr (FRAMES == 5) {
        *y = 2 * v[2] - v[0] - v[4];
        *x = 2 * (v[1] - v[3]);
    } else if constexpr (FRAMES == 7) {
        *y = 8 * v[3] - 4 * v[5] - 4 * v[1];
        *x = 7 * (v[2] - v[4]) - v[0] + v[6];
    } else {
        static_assert(FRAMES == 13, "5, 7 or 13 frames");
        *y = 4 * (3 * (2 * v[6] - v[2] - v[3] - v[9] - v[10]) + 4 * (v[5] + v[7]) - v[1] - v[11]);
        *x = 3 * (7 * (v[4] - v[8]) - v[0] + v[12]) + 4 * (3 * (v[3] - v[9]) + 4 * (v[5] - v[7]) - v[1] + v[11]);
    }
    *sat = brightest == 65535;
}

// The two estimates' sums of pixel i of 11 frames.
inline void ph_sums_11(const uint16_t *const *f, int64_t i, int32_t *y1, int32_t *x1, int32_t *y2, int32_t *x2,
                       bool *sat)
{
    int32_t v[11];
    bool full = false;
    for (int32_t k = 0; k < 11; ++k) {
        v[k] = f[k][i];
        full |= v[k] == 65535;
    }
    *y1 = 2 * (v[4] + v[5]) - (v[8] + v[9]) - v[0] - v[1];
    *x1 = 2 * (v[2] + v[3] - v[6] - v[7]);
    *y2 = 2 * (v[5] + v[6]) - v[1] - v[2] - v[9] - v[10];
    *x2 = 2 * (v[3] + v[4] - v[7] - v[8]);
    *sat = full;
}
