// The focus measure of one frame: a Roberts cross on a sparse lattice of masked pixels, summed, with
// the best cross and its frame kept per pixel, so that no frame has to be stored.
#include <cstdint>

#include "motion/autofocus/af_focus.h"

namespace {

constexpr uint32_t kRowGroup = 8;     // rows 0-3 of every 8
constexpr uint32_t kRowsTaken = 4;
constexpr uint32_t kColGroup = 8;     // columns 0-2 of every 8
constexpr uint32_t kColsTaken = 3;
constexpr uint32_t kBestMax = 65535;

template <typename Pixel>
uint64_t measure(uint8_t *const *frame, uint32_t height, uint32_t width, int32_t index, uint8_t *const *mask,
                 int32_t *const *best_index, uint16_t *const *best_contrast)
{
    uint64_t sum = 0;
    if (height < 2 || width < 2)
        return 0;
    // The last sampled pixel of a row needs its right neighbour, of the frame its lower one.
    const uint32_t last_row = height - 2, last_col = width - 2;
    for (uint32_t r = 0; r <= last_row; ++r) {
        if (r % kRowGroup >= kRowsTaken)
            continue;
        const auto *p = reinterpret_cast<const Pixel *>(frame[r]);
        const auto *q = reinterpret_cast<const Pixel *>(frame[r + 1]);
        const uint8_t *m = mask[r];
        int32_t *bi = best_index[r];
        uint16_t *bc = best_contrast[r];
        for (uint32_t c0 = 0; c0 <= last_col; c0 += kColGroup) {
            const uint32_t end = c0 + kColsTaken - 1 <= last_col ? c0 + kColsTaken : last_col + 1;
            for (uint32_t c = c0; c < end; ++c) {
                if (m[c] != 1)
                    continue;
                const int32_t d1 = int32_t(p[c]) - int32_t(q[c + 1]);
                const int32_t d2 = int32_t(p[c + 1]) - int32_t(q[c]);
                const uint32_t cross = uint32_t(d1 < 0 ? -d1 : d1) + uint32_t(d2 < 0 ? -d2 : d2);
                sum += cross;
                if (cross > bc[c]) {
                    bc[c] = uint16_t(cross < kBestMax ? cross : kBestMax);
                    bi[c] = index;
                }
            }
        }
    }
    return sum;
}

}  // namespace

void af_focus_contrast(uint8_t *const *frame, uint32_t height, uint32_t width, uint32_t index,
                       uint8_t *const *mask, int32_t *const *best_index, uint16_t *const *best_contrast,
                       uint32_t *sum, int32_t elem_size)
{
    const uint64_t total =
        elem_size < 2 ? measure<uint8_t>(frame, height, width, int32_t(index), mask, best_index, best_contrast)
                      : measure<uint16_t>(frame, height, width, int32_t(index), mask, best_index, best_contrast);
    *sum = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}
