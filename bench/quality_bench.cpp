// Quality-statistics benchmarks: the four-frame histogram method (640 x 480 8-bit, 1024 x 1024 16-bit)
// and the all-frames maximum and minimum method (13 frames) on fringe frames, each beside a plain pass
// that sums the same frames' pixels, the least any pass over them costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "core/framebuf.h"
#include "instrument/acquire/ac_params.h"
#include "instrument/acquire/ag_quality.h"

namespace {

// Frames of tilted fringes a quarter fringe apart, 60 % modulated around half full scale, with noise.
struct Frames {
    mt_frame_buf_t fb{};
    Frames(int32_t width, int32_t height, int32_t bits, int32_t n)
    {
        // The buffer is put into its empty state first, before the allocation fills it in.
        mt_init_fb(&fb);
        Window w{0, 0, int16_t(width), int16_t(height)};
        mt_alloc_frame_buf(&fb, &w, n, bits > 8 ? 2 : 1, bits);
        // Highest pixel value: 255 for 8 bits, 65535 for 16.
        const double full = std::pow(2.0, bits) - 1;
        // A fixed seed that runs on through all frames: every run times the same pixels, while no
        // two frames share one stretch of the noise sequence.
        uint64_t seed = 1;
        for (int32_t f = 0; f < n; ++f) {
            uint8_t *frame = mt_fb_frame(&fb, f);
            for (int32_t y = 0; y < fb.stored.height; ++y)
                for (int32_t x = 0; x < fb.stored.width; ++x) {
                    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                    // The top 24 bits scaled to -0.5 up to just under 0.5.
                    const double noise = double(seed >> 40) / double(1ull << 24) - 0.5;
                    // The x * y term makes the fringe spacing drift over the frame; f * M_PI / 2
                    // repeats after four frames, so frames 0 and 4 differ in noise alone.
                    const double phase = 0.05 * x + 0.02 * y + 0.0001 * x * y + f * M_PI / 2;
                    // The cosine spans 0.2 to 0.8 of full scale and the noise adds at most 0.005
                    // either way: about 50 to 205 in 8 bits.
                    double v = full * (0.5 + 0.3 * std::cos(phase)) + noise * full / 100;
                    // Guards the casts below, as converting an out-of-range double to an unsigned
                    // type is undefined.
                    v = v < 0 ? 0 : v > full ? full : v;
                    const size_t i = size_t(y) * fb.stored.width + x;
                    if (bits > 8)
                        reinterpret_cast<uint16_t *>(frame)[i] = uint16_t(v);
                    else
                        frame[i] = uint8_t(v);
                }
        }
    }
    ~Frames() { mt_free_fb(&fb); }
};

ac_params_t params()
{
    ac_params_t ac{};
    ac.min_mod = 30;
    ac.n_sat_skip = 10;
    return ac;
}

// Pix must match the buffer's pixel size. Rows are stepped by the stored width but summed over the
// window's width, so columns stored beyond the window are left out.
template <typename Pix>
uint64_t plain_sum(const mt_frame_buf_t &fb, int32_t frames)
{
    uint64_t sum = 0;
    for (int32_t f = 0; f < frames; ++f) {
        const Pix *p = reinterpret_cast<const Pix *>(mt_fb_frame(&fb, f));
        for (int32_t y = 0; y < fb.window.height; ++y) {
            const Pix *row = p + size_t(y) * fb.stored.width;
            // A row fits in 32 bits: 1024 pixels of 65535 make 67,107,840. Only the row totals
            // need the 64-bit sum.
            uint32_t s = 0;
            for (int32_t x = 0; x < fb.window.width; ++x)
                s += row[x];
            sum += s;
        }
    }
    return sum;
}

// Arguments: width, height, bits.
void BM_QualityFourFrames(benchmark::State &state)
{
    // Built before the loop, so making the frames is not timed.
    Frames frames(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)), 5);
    ac_params_t ac = params();
    ag_quality_t q{};
    for (auto _ : state) {
        ag_data_quality_at(&frames.fb, &ac, 1, 0, 0.25f, &q);
        // Keeps the compiler from dropping work whose result is otherwise unread.
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_QualityFourFrames)->Args({640, 480, 8})->Args({1024, 1024, 16})->Unit(benchmark::kMicrosecond);

void BM_PlainPassFourFrames(benchmark::State &state)
{
    Frames frames(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)), 5);
    for (auto _ : state) {
        // The pixel type is chosen by the same test, bits above 8, that Frames stores by. Five
        // frames are allocated as in the benchmark above, but four are summed.
        uint64_t s = state.range(2) > 8 ? plain_sum<uint16_t>(frames.fb, 4) : plain_sum<uint8_t>(frames.fb, 4);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PlainPassFourFrames)->Args({640, 480, 8})->Args({1024, 1024, 16})->Unit(benchmark::kMicrosecond);

void BM_QualityAllFrames(benchmark::State &state)
{
    Frames frames(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)), 13);
    ac_params_t ac = params();
    ag_quality_t q{};
    for (auto _ : state) {
        ag_data_quality_all(&frames.fb, &ac, 1, &q);
        benchmark::DoNotOptimize(q);
    }
}
// The same sizes as the plain pass below, so the times compare pair by pair: 13 frames hold
// 3,993,600 bytes in the first case and 27,262,976 in the second.
BENCHMARK(BM_QualityAllFrames)->Args({640, 480, 8})->Args({1024, 1024, 16})->Unit(benchmark::kMicrosecond);

void BM_PlainPassAllFrames(benchmark::State &state)
{
    Frames frames(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)), 13);
    for (auto _ : state) {
        uint64_t s = state.range(2) > 8 ? plain_sum<uint16_t>(frames.fb, 13) : plain_sum<uint8_t>(frames.fb, 13);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_PlainPassAllFrames)->Args({640, 480, 8})->Args({1024, 1024, 16})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
