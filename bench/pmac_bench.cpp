// PMAC benchmark: reading a motor's position (Pxx67) through the backend's accessor (controller and
// type checks, table lookup, the drain of unsolicited characters, the library's read) beside the
// same two library calls made bare (PmacReadReady and PmacGetVariableDouble), both through the PComm
// substitute and the simulated board in this process.
// Usage: bench_pmac SCENARIO [benchmark flags]; prints "ratio: <accessor / bare>".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/bench_clock.h"
#include "config/sysinfo.h"
#include "console/startup/sim_start.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"
#include "platform/dynlib.h"

namespace {

motionCtrlInfo mci{};

void BM_Accessor(benchmark::State &state)
{
    for (auto _ : state) {
        double value = -2147483648.0;
        benchmark::DoNotOptimize(mc_pmac_get_motor_var_double(&mci, PM_POSITION, 1, &value));
        benchmark::DoNotOptimize(value);
    }
}

void BM_Bare(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(pmac_api.read_ready(0));
        benchmark::DoNotOptimize(pmac_api.get_double(0, 'P', 167, -2147483648.0));
    }
}

// Every run starts on an empty board log, so that a long log weighs on neither side.
// The world's sim_log_clear, found among the loaded libraries.
int32_t (*log_clear)(const char *device) = nullptr;

void clear_log(const benchmark::State &)
{
    if (log_clear)
        log_clear("PMAC0");
}

BENCHMARK(BM_Accessor)->Setup(clear_log);
BENCHMARK(BM_Bare)->Setup(clear_log);

// Keeps each benchmark's CPU time per iteration (the median of its repetitions when there are
// several), so that other work on the machine does not tilt the ratio.
class Keep : public benchmark::ConsoleReporter {
public:
    Keep() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration && ns.count(r.run_name.function_name) == 0)
                ns[r.run_name.function_name] = r.GetAdjustedCPUTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ns[r.run_name.function_name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pmac SCENARIO [benchmark flags]\n");
        return 2;
    }
    setenv("WX_SIM", argv[1], 1);
    if (!StartSimulator())
        return 1;
    u_print_hook = bench_quiet_print;
    if (void *world = pl_dl_open_loaded("libTinkraSim.so"))
        log_clear = reinterpret_cast<int32_t (*)(const char *)>(pl_dl_symbol(world, "sim_log_clear"));
    mci.kind = MC_KIND_PMAC;
    mci.handle = MC_CLOSED;
    sysInfo si{};
    si.motionCtrlInfo = &mci;
    if (mc_open_comm_pmac(&si, "pmac0", 1, 0) != 0) {
        std::fprintf(stderr, "bench_pmac: cannot open board 0\n");
        return 1;
    }
    int bargc = argc - 1;
    benchmark::Initialize(&bargc, argv + 1);
    Keep keep;
    benchmark::RunSpecifiedBenchmarks(&keep);
    mc_close_comm_pmac(&si, &mci);
    StopSimulator();
    const double accessor = keep.ns["BM_Accessor"], bare = keep.ns["BM_Bare"];
    if (bare <= 0)
        return 1;
    std::printf("ratio: %.3f\n", accessor / bare);
    return 0;
}
