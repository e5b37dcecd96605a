// The rotation of a wave-monitor ring in place (110 frames of 640 x 480, the first bucket at frame 37)
// beside the same bytes moved by memmove within one buffer with one spare frame, as the rotation moves them.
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

// The same work done the plainest way: the ring rotated by one frame within its own buffer, its first
// frame held aside in one spare frame, the rest moved down by one memmove. Every frame is moved once
// within the one buffer and two frames pass through the spare, as in the rotation.
void BM_MemmoveRingInPlace(benchmark::State &state)
{
    const size_t frame = size_t(kWidth) * kHeight, bytes = size_t(kFrames) * frame;
    std::vector<uint8_t> ring(bytes, 7), spare(frame);
    for (auto _ : state) {
        std::memcpy(spare.data(), ring.data(), frame);
        std::memmove(ring.data(), ring.data() + frame, bytes - frame);
        std::memcpy(ring.data() + bytes - frame, spare.data(), frame);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemmoveRingInPlace);

}  // namespace

BENCHMARK_MAIN();
