// The focus measure of one camera frame, on one thread: 640 x 480 8-bit and 1024 x 1024 16-bit frames
// of fringes, every pixel in the mask. It runs once per frame while an autofocus scan grabs, so it must
// take a small share of a frame period (goal: under 1 ms at 1024 x 1024).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "motion/autofocus/af_focus.h"

namespace {

template <typename Pixel>
void BM_FocusContrast(benchmark::State &state)
{
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    const double full = sizeof(Pixel) == 1 ? 255.0 : 65535.0;
    std::vector<Pixel> frame(size_t(w) * h);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            frame[size_t(r) * w + c] = Pixel(full * (0.5 + 0.4 * std::cos(0.05 * c + 0.02 * r)));
    std::vector<uint8_t> mask(size_t(w) * h, 1);
    std::vector<int32_t> index(size_t(w) * h, 0);
    std::vector<uint16_t> best(size_t(w) * h, 0);
    std::vector<uint8_t *> rows(h), mask_rows(h);
    std::vector<int32_t *> index_rows(h);
    std::vector<uint16_t *> best_rows(h);
    for (uint32_t r = 0; r < h; ++r) {
        rows[r] = reinterpret_cast<uint8_t *>(&frame[size_t(r) * w]);
        mask_rows[r] = &mask[size_t(r) * w];
        index_rows[r] = &index[size_t(r) * w];
        best_rows[r] = &best[size_t(r) * w];
    }
    uint32_t k = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        af_focus_contrast(rows.data(), h, w, k++, mask_rows.data(), index_rows.data(), best_rows.data(), &sum,
                          int32_t(sizeof(Pixel)));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK_TEMPLATE(BM_FocusContrast, uint8_t)->Args({640, 480})->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FocusContrast, uint16_t)->Args({1024, 1024})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
