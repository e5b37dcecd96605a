// Frame benchmarks: 8-bit camera frames converted into the 16-bit intensity matrix, beside a memcpy
// moving as many bytes (the conversion is bound by memory bandwidth, so memcpy is its yardstick).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/framebuf.h"
#include "core/mat_convert.h"
#include "core/matrix.h"

namespace {

Window frame_window(const benchmark::State &state)
{
    return Window{0, 0, int16_t(state.range(0)), int16_t(state.range(1))};
}

void BM_Convert8To16(benchmark::State &state)
{
    Window w = frame_window(state);
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    mt_alloc_frame_buf(&fb, &w, 1, 1, 8);
    std::memset(fb.matrix, 100, fb.size);
    mt_matrix_t m;
    mt_init_intens(&m);
    mt_resize_intens(&m, &w, 1, 1);
    for (auto _ : state) {
        mt_frame_to_intens(&fb, &m, 1);
        benchmark::ClobberMemory();
    }
    // Bytes read and written per frame: one in, two out.
    state.SetBytesProcessed(int64_t(state.iterations()) * w.width * w.height * 3);
    mt_free_intens(&m);
    mt_free_fb(&fb);
}
BENCHMARK(BM_Convert8To16)->Args({640, 480})->Args({1024, 1024});

// memcpy moving as many bytes as a conversion does: a conversion reads the frame's n bytes and writes
// 2n, 3n in all; a memcpy of 1.5n bytes reads 1.5n and writes 1.5n, also 3n, and is charged just that.
void BM_MemcpySameBytes(benchmark::State &state)
{
    Window w = frame_window(state);
    size_t n = size_t(w.width) * w.height;
    size_t half_traffic = n * 3 / 2;
    std::vector<uint8_t> src(half_traffic, 100), dst(half_traffic);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), half_traffic);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(half_traffic) * 2);
}
BENCHMARK(BM_MemcpySameBytes)->Args({640, 480})->Args({1024, 1024});

}  // namespace

BENCHMARK_MAIN();
