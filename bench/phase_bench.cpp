// Benchmark of the bucket phase calculation at 1024 x 1024 for 5, 7, 11 and 13 frames, 8- and 16-bit data.
//
// bench_phase --dump DIR writes each case's frames (DIR/phase_N_BITS.u16, raw little-endian) so the
// numpy reference can be timed on the same data; any other arguments go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/phase_calc.h"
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

void BM_phase(benchmark::State &state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    const auto bits = static_cast<int32_t>(state.range(1));
    Case c;
    if (!make_case(&c, n, bits)) {
        state.SkipWithError("no memory");
        return;
    }
    const int32_t min_mod = static_cast<int32_t>(0.01 * c.in.max_value);
    // Warm the buffers once.
    ph_calc_phase(&c.in, &c.ph, nullptr, min_mod, PH_RES_LO);
    for (auto _ : state) {
        const int st = ph_calc_phase(&c.in, &c.ph, nullptr, min_mod, PH_RES_LO);
        benchmark::DoNotOptimize(st);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
    free_case(&c);
}

BENCHMARK(BM_phase)
    ->ArgNames({"frames", "bits"})
    ->ArgsProduct({{5, 7, 11, 13}, {8, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
