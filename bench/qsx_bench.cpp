// QSX backend benchmark: the step positions of all axes through the backend (mc_get_ipos_qsx, its
// state check, the position reads and their checks) beside the same GetCommandedPosition_BHW calls
// made bare, both on the motion wrapper library's substitute over the simulated controller in this
// process. The backend's own work is the difference.
// Usage: bench_qsx SCENARIO CONFIG [benchmark flags]; libTinkraSim.so and libBrenhollow.so are found
// beside the program's build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_clock.h"
#include "config/sysinfo.h"
#include "console/startup/sim_start.h"
#include "core/hooks.h"
#include "motion/mc_backends.h"
#include "motion/mc_record.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/dynlib.h"

namespace {

motionCtrlInfo mci{};
sysInfo si{};
int32_t (*clear_log)(const char *) = nullptr;

// The world logs every call; the log is emptied now and then, alike in both benchmarks.
void trim_log(int64_t iteration)
{
    if ((iteration & 1023) == 0 && clear_log != nullptr)
        clear_log("Brenhollow");
}

void BM_GetIposAllAxes(benchmark::State &state)
{
    int32_t out[8];
    int64_t n = 0;
    for (auto _ : state) {
        trim_log(++n);
        if (mc_get_ipos_qsx(&mci, MC_ALL_AXES, out) != 0)
            state.SkipWithError("mc_get_ipos_qsx failed");
        benchmark::DoNotOptimize(out);
    }
}

void BM_BareCommandedPositions(benchmark::State &state)
{
    double steps[8];
    int64_t n = 0;
    for (auto _ : state) {
        trim_log(++n);
        for (uint16_t i = 0; i < MC_QSX_AXES; ++i) {
            if (mci.axis[i].motor_num != 0 && mc_qsx.GetCommandedPosition_BHW(mci.handle, i, &steps[i]) != 0)
                state.SkipWithError("GetCommandedPosition_BHW failed");
        }
        benchmark::DoNotOptimize(steps);
    }
}

BENCHMARK(BM_GetIposAllAxes);
BENCHMARK(BM_BareCommandedPositions);

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_qsx SCENARIO CONFIG [benchmark flags]\n");
        return 2;
    }
    setenv("WX_SIM", argv[1], 1);
    if (!StartSimulator())
        return 1;
    u_print_hook = bench_quiet_print;
    clear_log = reinterpret_cast<int32_t (*)(const char *)>(
        pl_dl_symbol(pl_dl_open_loaded("libTinkraSim.so"), "sim_log_clear"));
    mci.kind = MC_KIND_QSX;
    mci.handle = MC_CLOSED;
    si.motionCtrlInfo = &mci;
    if (mc_open_comm_thread_qsx(&si, argv[2], 1, 0) != 0 || mc_load_config_bhw(&mci) != 0) {
        std::fprintf(stderr, "bench_qsx: cannot open the controller\n");
        return 1;
    }
    argc -= 2;
    argv += 2;
    argv[0] = argv[-2];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mc_close_comm_qsx(&si, &mci);
    StopSimulator();
    return 0;
}
