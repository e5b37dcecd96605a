// Benchmark of the bucket phase calculation at 1024 x 1024 for 5, 7, 11 and 13 frames, 8- and 16-bit data,
// with the frames in cache and with them evicted first, beside the memory floor of the same bytes.
//
// BM_phase/frames:N/bits:B/cold:C/isa:I times ph_calc_phase; BM_floor/... times a plain streaming pass that
// reads every frame once and writes the map (the least any phase routine must do). isa caps the instruction
// set both use (0 baseline, 1 AVX2, 2 AVX-512; as TINKRA_PHASE_ISA does for a whole process), so that a
// machine with AVX-512 times the passes a machine without it runs; each case's label names the instruction
// set it ran (the machine's best where the cap is above it). Each iteration is timed on the thread's CPU
// clock, so other work on the machine waiting for a core is not counted. With cold:1 the frames and the map
// are flushed from every cache level before each timed call.
//
// bench_phase --dump DIR writes each case's frames (DIR/phase_N_BITS.u16, raw little-endian) so the
// numpy reference can be timed on the same data; bench_phase --isa prints the best instruction set of the
// machine ("baseline", "avx2" or "avx512"); any other arguments go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench/bench_clock.h"
#include "analysis/phase_calc.h"
#include "analysis/phase_isa.h"
#include "core/matrix.h"

namespace {

constexpr int16_t SIDE = 1024;

// Frames of A + B cos(phi + k delta) over a tilted sphere, with a little deterministic noise.
void fill_frames(mt_matrix_t *in, int32_t n, int32_t bits)
{
    const double full = (1u << bits) - 1;
    const double delta = (n == 5 || n == 7) ? M_PI / 2 : M_PI / 4;
    auto *data = static_cast<uint16_t *>(in->matrix);
    uint32_t seed = 12345;
    for (int32_t k = 0; k < n; ++k) {
        for (int32_t y = 0; y < SIDE; ++y) {
            for (int32_t x = 0; x < SIDE; ++x) {
                const double phi = 0.00004 * ((x - 512.0) * (x - 512.0) + (y - 480.0) * (y - 480.0)) + 0.02 * x;
                seed = seed * 1664525u + 1013904223u;
                const double noise = ((seed >> 16) / 65536.0 - 0.5) * 0.01 * full;
                double v = 0.5 * full + 0.45 * full * std::cos(phi + k * delta) + noise;
                v = v < 0 ? 0 : (v > full ? full : v);
                data[(static_cast<size_t>(k) * SIDE + y) * SIDE + x] = static_cast<uint16_t>(std::lround(v));
            }
        }
    }
    in->max_value = static_cast<uint16_t>(full);
}

struct Case {
    mt_matrix_t in;
    mt_matrix_t ph;
};

bool make_case(Case *c, int32_t n, int32_t bits)
{
    const Window w = {0, 0, SIDE, SIDE};
    mt_init_intens(&c->in);
    mt_init_map32(&c->ph);
    if (mt_resize_intens(&c->in, &w, static_cast<int16_t>(n), 0) != 0 || mt_resize_map32(&c->ph, &w, 0) != 0)
        return false;
    fill_frames(&c->in, n, bits);
    return true;
}

void free_case(Case *c)
{
    mt_free_intens(&c->in);
    mt_free_map32(&c->ph);
}

// Pushes a block out of every cache level.
void evict(const void *block, size_t bytes)
{
#if defined(__x86_64__)
    const auto *p = static_cast<const char *>(block);
    for (size_t i = 0; i < bytes; i += 64)
        _mm_clflush(p + i);
    _mm_mfence();
#else
    // Elsewhere: stream through a block far larger than any cache.
    static std::vector<char> sweep(size_t{512} << 20);
    for (size_t i = 0; i < sweep.size(); i += 64)
        sweep[i] = static_cast<char>(sweep[i] + 1);
    benchmark::DoNotOptimize(sweep.data());
    (void)block;
    (void)bytes;
#endif
}

// The floor: every frame read once, the map written once (the frames summed per pixel, in blocks that
// stay in the first-level cache), vectorised as well as the compiler can for the instruction set it is
// built for below.
__attribute__((always_inline)) inline void stream_body(const uint16_t *frames, int32_t n, int64_t pixels, int32_t *map)
{
    constexpr int64_t BLOCK = 1024;
    alignas(64) int32_t acc[BLOCK];
    for (int64_t base = 0; base < pixels; base += BLOCK) {
        const int64_t m = pixels - base < BLOCK ? pixels - base : BLOCK;
        const uint16_t *f = frames + base;
        for (int64_t i = 0; i < m; ++i)
            acc[i] = f[i];
        for (int32_t k = 1; k < n; ++k) {
            const uint16_t *g = f + k * pixels;
            for (int64_t i = 0; i < m; ++i)
                acc[i] += g[i];
        }
        for (int64_t i = 0; i < m; ++i)
            map[base + i] = acc[i];
    }
}

void stream_baseline(const uint16_t *frames, int32_t n, int64_t pixels, int32_t *map)
{
    stream_body(frames, n, pixels, map);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx2"))) void stream_avx2(const uint16_t *frames, int32_t n, int64_t pixels, int32_t *map)
{
    stream_body(frames, n, pixels, map);
}

__attribute__((target("arch=x86-64-v4"))) void stream_avx512(const uint16_t *frames, int32_t n, int64_t pixels,
                                                              int32_t *map)
{
    stream_body(frames, n, pixels, map);
}
#endif

// The floor on the instruction set the phase passes use now.
void stream_pass(const uint16_t *frames, int32_t n, int64_t pixels, int32_t *map)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (ph_isa() == PH_ISA_AVX512)
        return stream_avx512(frames, n, pixels, map);
    if (ph_isa() == PH_ISA_AVX2)
        return stream_avx2(frames, n, pixels, map);
#endif
    stream_baseline(frames, n, pixels, map);
}

template <bool Floor>
void run(benchmark::State &state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const auto bits = static_cast<int32_t>(state.range(1));
    const bool cold = state.range(2) != 0;
    const ph_isa_t before = ph_isa_cap(static_cast<ph_isa_t>(state.range(3)));
    state.SetLabel(ph_isa_name(ph_isa()));
    Case c;
    if (!make_case(&c, n, bits)) {
        ph_isa_cap(before);
        state.SkipWithError("no memory");
        return;
    }
    const int32_t min_mod = static_cast<int32_t>(0.01 * c.in.max_value);
    const int64_t pixels = static_cast<int64_t>(SIDE) * SIDE;
    const size_t frame_bytes = static_cast<size_t>(pixels) * n * sizeof(uint16_t);
    const size_t map_bytes = static_cast<size_t>(pixels) * sizeof(int32_t);
    auto once = [&] {
        if constexpr (Floor) {
            stream_pass(static_cast<const uint16_t *>(c.in.matrix), n, pixels, static_cast<int32_t *>(c.ph.matrix));
        } else {
            const int st = ph_calc_phase(&c.in, &c.ph, nullptr, min_mod, PH_RES_LO);
            benchmark::DoNotOptimize(st);
        }
        benchmark::ClobberMemory();
    };
    once();  // the pages are touched before timing
    for (auto _ : state) {
        if (cold) {
            evict(c.in.matrix, frame_bytes);
            evict(c.ph.matrix, map_bytes);
        }
        const double t0 = bench_thread_seconds();
        once();
        state.SetIterationTime(bench_thread_seconds() - t0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame_bytes + map_bytes));
    free_case(&c);
    ph_isa_cap(before);
}

void BM_phase(benchmark::State &state)
{
    run<false>(state);
}

void BM_floor(benchmark::State &state)
{
    run<true>(state);
}

BENCHMARK(BM_phase)
    ->ArgNames({"frames", "bits", "cold", "isa"})
    ->ArgsProduct({{5, 7, 11, 13}, {8, 16}, {0, 1}, {PH_ISA_BASELINE, PH_ISA_AVX2, PH_ISA_AVX512}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_floor)
    ->ArgNames({"frames", "bits", "cold", "isa"})
    ->ArgsProduct({{5, 7, 11, 13}, {8, 16}, {0, 1}, {PH_ISA_BASELINE, PH_ISA_AVX2, PH_ISA_AVX512}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int dump(const char *dir)
{
    for (int32_t n : {5, 7, 11, 13}) {
        for (int32_t bits : {8, 16}) {
            Case c;
            if (!make_case(&c, n, bits))
                return 1;
            const std::string path = std::string(dir) + "/phase_" + std::to_string(n) + "_" + std::to_string(bits) + ".u16";
            FILE *f = std::fopen(path.c_str(), "wb");
            if (f == nullptr)
                return 1;
            const size_t count = static_cast<size_t>(n) * SIDE * SIDE;
            const bool ok = std::fwrite(c.in.matrix, 2, count, f) == count;
            std::fclose(f);
            free_case(&c);
            if (!ok)
                return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
        return dump(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--isa") == 0) {
        std::printf("%s\n", ph_isa_name(ph_isa_machine()));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
