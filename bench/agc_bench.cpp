// The CAN gain control's per-frame work: the histogram of one frame and the search for the level where
// its brightest 100 pixels begin, on 640 x 480 8-bit and 1024 x 1024 16-bit frames, beside a plain pass
// that sums the same frame's pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/framebuf.h"
#include "instrument/acquire/can_agc_calc.h"

namespace {

// A lit field: a broad spot falling off from the middle, near but below full scale, with noise.
struct Frame {
    mt_frame_buf_t fb{};
    Frame(int32_t width, int32_t height, int32_t bits)
    {
        mt_init_fb(&fb);
        Window w{0, 0, int16_t(width), int16_t(height)};
        mt_alloc_frame_buf(&fb, &w, 1, bits > 8 ? 2 : 1, bits);
        const double full = std::pow(2.0, bits) - 1;
        uint64_t seed = 1;
        uint8_t *frame = mt_fb_frame(&fb, 0);
        for (int32_t y = 0; y < fb.stored.height; ++y)
            for (int32_t x = 0; x < fb.stored.width; ++x) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                const double noise = double(seed >> 40) / double(1ull << 24) - 0.5;
                const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
                double v = full * (0.8 * std::exp(-4 * (dx * dx + dy * dy))) + noise * full / 50;
                v = v < 0 ? 0 : v > full ? full : v;
                const size_t i = size_t(y) * fb.stored.width + x;
                if (bits > 8)
                    reinterpret_cast<uint16_t *>(frame)[i] = uint16_t(v);
                else
                    frame[i] = uint8_t(v);
            }
    }
    ~Frame() { mt_free_fb(&fb); }
};

template <typename Pix>
uint64_t plain_sum(const mt_frame_buf_t &fb)
{
    uint64_t sum = 0;
    const Pix *p = reinterpret_cast<const Pix *>(mt_fb_frame(&fb, 0));
    for (int32_t y = 0; y < fb.window.height; ++y) {
        const Pix *row = p + size_t(y) * fb.stored.width;
        uint32_t s = 0;
        for (int32_t x = 0; x < fb.window.width; ++x)
            s += row[x];
        sum += s;
    }
    return sum;
}

// Arguments: width, height, bits.
void BM_Brightest(benchmark::State &state)
{
    Frame frame(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)));
    const uint32_t full = mt_fb_full_scale(&frame.fb);
    std::vector<uint32_t> hist(size_t(full) + 1);
    for (auto _ : state) {
        uint32_t level = can_agc_frame_level(frame.fb.matrix, frame.fb.window.width, frame.fb.window.height,
                                             frame.fb.stored.width, int32_t(frame.fb.elem_size), full, hist.data());
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_Brightest)->Args({640, 480, 8})->Args({1024, 1024, 16})->Unit(benchmark::kMicrosecond);

void BM_PlainPass(benchmark::State &state)
{
    Frame frame(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)));
    for (auto _ : state) {
        uint64_t s = state.range(2) > 8 ? plain_sum<uint16_t>(frame.fb) : plain_sum<uint8_t>(frame.fb);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PlainPass)->Args({640, 480, 8})->Args({1024, 1024, 16})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
