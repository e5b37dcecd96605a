// The measurement road in-process on the simulated demo instrument: the console brings the
// instrument up once (reset 1, reset inst 1, window default, light level 1000, live video off) and runs
// the road once unmeasured (its maps are allocated and touched), then each round types acquire 0 0 (5
// frames), convert, connect, fit, remove and ptov. The analysis steps are timed by the thread's CPU time,
// so that a busy machine's other work waiting for a core is not counted; acquire by its wall time less
// what the world spent delivering the frames (rendering them on this thread and waiting until they are
// due), which the world counts. A round starts when the previous round's ramp has ended. Prints each
// round, the median of each step and of the rounds.
// Usage: bench_measure SCENARIO [ROUNDS]; libTinkraSim.so and the substitutes are found by the loader.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "basic/bic.h"
#include "basic/run.h"
#include "basic/workspace.h"
#include "bench/bench_clock.h"
#include "console/startup/host_glue.h"
#include "console/startup/lib_init.h"
#include "console/startup/session.h"
#include "console/startup/sim_start.h"
#include "core/hooks.h"
#include "platform/dynlib.h"

namespace {

using frame_time_fn = int64_t (*)();
using state_fn = int32_t (*)(const char *, const char *, double *);

// Until the board's ramp has ended: a round starts on an idle instrument, as a typed one would.
void wait_ramp_idle(state_fn state)
{
    double busy = 1.0;
    while (state("RTIO0", "ramp_busy", &busy) == 0 && busy != 0.0)
        usleep(2000);
}

// Types the lines into the console; false when the console reported an error.
bool type_lines(const std::string &lines, FILE *out)
{
    std::string text = lines;
    FILE *in = fmemopen(text.data(), text.size(), "r");
    long before = std::ftell(out);
    ReadEvalLoop(in, 0, 0);
    std::fclose(in);
    std::fflush(out);
    long after = std::ftell(out);
    std::string said(static_cast<size_t>(after - before), '\0');
    std::fseek(out, before, SEEK_SET);
    size_t got = std::fread(said.data(), 1, said.size(), out);
    said.resize(got);
    std::fseek(out, 0, SEEK_END);
    if (said.find("Error") != std::string::npos) {
        std::fprintf(stderr, "%s", said.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_measure SCENARIO [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    setenv("WX_SIM", argv[1], 1);
    if (!StartSimulator())
        return 1;
    void *world = pl_dl_open_loaded("libTinkraSim.so");
    auto frame_time = world != nullptr ? reinterpret_cast<frame_time_fn>(pl_dl_symbol(world, "sim_frame_time_us")) : nullptr;
    auto state = world != nullptr ? reinterpret_cast<state_fn>(pl_dl_symbol(world, "sim_state")) : nullptr;
    if (frame_time == nullptr || state == nullptr) {
        std::fprintf(stderr, "bench_measure: the world does not count its frame time\n");
        return 1;
    }
    lib_init();
    auto context = std::make_unique<BIC>();
    bic = context.get();
    FILE *out = std::tmpfile();
    bic->in.stream = stdin;
    bic->out.stream = out;
    bic->in.port = bic->out.port = bic->printer.port = bic->log.port = CHANNEL_NO_PORT;
    bic->lineCapacity = 128;
    AllocFastTab();
    ResetRun(0);
    u_print_hook = BasicPrintHook;

    if (!type_lines("reset 1 \"dunlin.cal\"\nreset inst 1\nwindow default\nwrite inst llc 1000\nfg_grab_live(0)\n", out))
        return 1;
    const char *steps[] = {"acquire 0 0", "convert", "connect", "fit", "remove", "ptov"};
    constexpr int STEPS = sizeof steps / sizeof steps[0];
    // The road once unmeasured: the first run of each step allocates and first touches its maps.
    wait_ramp_idle(state);
    for (const char *step : steps) {
        if (!type_lines(std::string(step) + "\n", out))
            return 1;
    }
    std::vector<double> times;
    std::vector<std::vector<double>> by_step(STEPS);
    for (int i = 0; i < rounds; ++i) {
        wait_ramp_idle(state);
        double round_ms = 0.0, wall_ms = 0.0, delivered_ms = 0.0;
        for (int k = 0; k < STEPS; ++k) {
            int64_t world_before = frame_time();
            double cpu_before = bench_thread_seconds();
            auto began = std::chrono::steady_clock::now();
            if (!type_lines(std::string(steps[k]) + "\n", out))
                return 1;
            double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            double cpu = (bench_thread_seconds() - cpu_before) * 1e3;
            double delivered = static_cast<double>(frame_time() - world_before) / 1000.0;
            double took = k == 0 ? wall - delivered : cpu;
            by_step[k].push_back(took);
            round_ms += took;
            wall_ms += wall;
            delivered_ms += delivered;
        }
        times.push_back(round_ms);
        std::printf("round %2d: %7.2f ms of the library (%7.2f ms wall, %7.2f ms delivering frames)\n", i + 1,
                    round_ms, wall_ms, delivered_ms);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (int k = 0; k < STEPS; ++k)
        std::printf("  %-12s %7.2f ms\n", steps[k], median(by_step[k]));
    type_lines("reset inst 0\n", out);
    ShutdownInstrument();
    StopSimulator();
    std::printf("median: %.2f ms\n", median(times));
    return 0;
}
