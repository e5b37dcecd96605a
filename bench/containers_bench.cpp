// Container benchmarks: frame-buffer to intensity conversion, re-sizing between grabs, typed sorts.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/framebuf.h"
#include "core/mat_convert.h"
#include "core/matrix.h"
#include "core/sort.h"

namespace {

// Times the conversion of eight 12-bit frames held in 2-byte pixels; the second benchmark argument
// goes to the conversion as its last parameter.
void BM_FrameToIntens(benchmark::State &state)
{
    const int16_t side = int16_t(state.range(0));
    const uint8_t keep = uint8_t(state.range(1));
    Window w{0, 0, side, side};
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    mt_alloc_frame_buf(&fb, &w, 8, 2, 12);
    mt_zero_frame_buf(&fb);
    mt_matrix_t m;
    mt_init_intens(&m);
    mt_resize_intens(&m, &w, 8, 1);
    for (auto _ : state) {
        mt_frame_to_intens(&fb, &m, keep);
        benchmark::ClobberMemory();
    }
    // Only the frame buffer's bytes are counted, not those written to the matrix: at side 512, 512
    // * 512 * 8 * 2 = 4,194,304 per pass.
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 8 * 2);
    mt_free_intens(&m);
    mt_free_fb(&fb);
}
BENCHMARK(BM_FrameToIntens)->Args({512, 0})->Args({1024, 0})->Args({1024, 1});

// Re-sizing between grabs of varying windows: the block is kept, so no page is touched anew.
void BM_ResizeBetweenGrabs(benchmark::State &state)
{
    Window full{0, 0, 2048, 2048}, part{100, 100, 1000, 800};
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    // Allocated at the larger window before timing, so neither size asked for in the loop exceeds
    // it.
    mt_alloc_frame_buf(&fb, &full, 8, 2, 12);
    int i = 0;
    for (auto _ : state) {
        // The first pass (i = 0) shrinks to part, the next grows back to full, and so on.
        mt_resize_fb(&fb, (i++ & 1) ? &full : &part, 8, 1);
        benchmark::DoNotOptimize(fb.matrix);
    }
    mt_free_fb(&fb);
}
BENCHMARK(BM_ResizeBetweenGrabs);

void BM_SortI32(benchmark::State &state)
{
    std::vector<int32_t> src(size_t(state.range(0)));
    std::mt19937 rng(1);
    for (int32_t &v : src)
        v = int32_t(rng());
    std::vector<int32_t> a;
    for (auto _ : state) {
        // The sort works in place, so each pass needs the unsorted values again; this copy is
        // inside the measured time.
        a = src;
        sort_i32_ascending(a.data(), int32_t(a.size()));
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_SortI32)->Arg(1 << 16)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
