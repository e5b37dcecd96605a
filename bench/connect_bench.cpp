// Benchmark of connect (cn_fconn) on wrapped phase maps of 256 x 256 to 2048 x 2048, clean and noisy.
//
// Each pass is timed on the thread's CPU clock, so other work on the machine waiting for a core is not
// counted. bench_connect --write-maps DIR writes every map (little-endian int32 width, height, then the
// values in row order) as DIR/clean_N.map and DIR/noisy_N.map, so that a reference unwrapper can be timed
// on the very same data; otherwise it runs the benchmarks (Google Benchmark flags apply).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "analysis/connect.h"
#include "core/hooks.h"
#include "core/matrix.h"

namespace {

constexpr int32_t kPeriod = 32768;  // phase resolution 1
constexpr int kSizes[] = {256, 512, 1024, 2048};

// A sphere with tilt, about 60 fringes across a 1024 map and as many per pixel at every size; the noisy
// one adds phase noise and 1% of pixels thrown up to 0.45 fringe off (residues for the filter).
std::vector<int32_t> make_map(int kSize, bool noisy)
{
    const double scale = kSize / 1024.0;
    std::vector<int32_t> v(static_cast<size_t>(kSize) * kSize);
    std::mt19937 rng(20240611);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double u = (x - kSize / 2) / (kSize / 2.0), w = (y - kSize / 2) / (kSize / 2.0);
            double f = (40.0 * (u * u + w * w) + 25.0 * u - 10.0 * w) * scale;
            if (noisy) {
                f += noise(rng);
                if (unit(rng) < 0.01)
                    f += 0.9 * (unit(rng) - 0.5);
            }
            const int64_t c = std::llround(f * kPeriod);
            v[static_cast<size_t>(y) * kSize + x] = static_cast<int32_t>(((c % kPeriod) + kPeriod) % kPeriod);
        }
    return v;
}

void BM_connect(benchmark::State &state, bool noisy)
{
    const int kSize = static_cast<int>(state.range(0));
    const std::vector<int32_t> source = make_map(kSize, noisy);
    mt_matrix_t in, out;
    mt_init_map32(&in);
    mt_init_map32(&out);
    const auto side = static_cast<int16_t>(kSize);
    in.window = out.window = Window{0, 0, side, side};
    if (mt_alloc_map32(&in) != 0 || mt_alloc_map32(&out) != 0) {
        state.SkipWithError("no memory");
        return;
    }
    // Warm buffers: touch both maps once before timing.
    std::memcpy(in.matrix, source.data(), source.size() * sizeof(int32_t));
    std::memset(out.matrix, 0, source.size() * sizeof(int32_t));
    u_print_hook = bench_quiet_print;
    int status = 0;
    uint32_t regions = 0;
    for (auto _ : state) {
        // The discontinuity filter rewrites the input, so every pass starts from the source.
        std::memcpy(in.matrix, source.data(), source.size() * sizeof(int32_t));
        cn_params_t p{};
        p.phase_res = 1;
        p.min_area_pixels = 7;
        p.max_area_pixels = 0x7FFFFFFF;
        p.discon_action = CN_DELETE_DISCONTINUITIES;
        p.discon_filter = 60.0f;
        p.order_by_size = 1;
        cn_result_t result{};
        const double t0 = bench_thread_seconds();
        status = cn_fconn(&in, &out, &p, &result, nullptr);
        state.SetIterationTime(bench_thread_seconds() - t0);
        regions = result.n_regions;
        cn_free_result(&result);
    }
    u_print_hook = print_stderr;
    state.counters["status"] = status;
    state.counters["regions"] = regions;
    state.counters["Mpixel"] =
        benchmark::Counter(static_cast<double>(kSize) * kSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    mt_free_map32(&in);
    mt_free_map32(&out);
}

BENCHMARK_CAPTURE(BM_connect, clean, false)
    ->ArgName("size")->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_connect, noisy, true)
    ->ArgName("size")->Arg(256)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseManualTime();

bool write_map(const std::string &path, int kSize, const std::vector<int32_t> &v)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto put = [f](int32_t x) {
        const uint32_t u = static_cast<uint32_t>(x);
        const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    put(kSize);
    put(kSize);
    for (int32_t x : v)
        put(x);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-maps") == 0) {
        const std::string dir = argv[2];
        for (int size : kSizes) {
            const std::string n = std::to_string(size);
            if (!write_map(dir + "/clean_" + n + ".map", size, make_map(size, false)) ||
                !write_map(dir + "/noisy_" + n + ".map", size, make_map(size, true))) {
                std::fprintf(stderr, "cannot write the maps into %s\n", dir.c_str());
                return 1;
            }
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
