// The rotation of a wave-monitor ring in place (110 frames of 640 x 480, the first bucket at frame 37)
// beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/framebuf.h"
#include "core/window.h"
#include "instrument/wave_monitor/wm_grab.h"

namespace {

constexpr int32_t kFrames = 110, kWidth = 640, kHeight = 480, kStart = 37;

void BM_ReorderRing(benchmark::State &state)
{
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    Window w{};
    w.width = kWidth;
    w.height = kHeight;
    if (mt_alloc_frame_buf(&fb, &w, kFrames, 1, 8) != 0) {
        state.SkipWithError("no frame buffer");
        return;
    }
    std::memset(fb.matrix, 7, size_t(fb.size));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ac_wm_reorder_frames(&fb, kStart));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames) * kWidth * kHeight);
    mt_free_frame_buf(&fb);
}
BENCHMARK(BM_ReorderRing);

void BM_MemcpyRingBytes(benchmark::State &state)
{
    const size_t bytes = size_t(kFrames) * kWidth * kHeight;
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyRingBytes);

}  // namespace

BENCHMARK_MAIN();
