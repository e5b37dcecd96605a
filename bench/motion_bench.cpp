// Motion controller benchmark: the status exchange with the simulated Tessil controller over its
// pseudo-terminal (the request frame, its acknowledgement and the reply, each checked), timed on the
// wall clock, as a poll while waiting for a stop does it. The world runs in this process at time
// scale 1, so a read that waits out its time-out shows as 100 ms or more.
// Usage: bench_motion SCENARIO [EXCHANGES]; libTinkraSim.so is found by the loader. Prints the spread of
// the exchange times in microseconds, "median: <us> us" and "slowest: <us> us".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_clock.h"
#include "config/sysinfo.h"
#include "console/startup/sim_start.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/tessil/mc_tessil.h"
#include "motion/tessil/mc_tessil_proto.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_motion SCENARIO [EXCHANGES]\n");
        return 2;
    }
    const int exchanges = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    setenv("WX_SIM", argv[1], 1);
    if (!StartSimulator())
        return 1;
    u_print_hook = bench_quiet_print;
    motionCtrlInfo mci{};
    mci.kind = MC_KIND_TESSIL;
    mci.handle = MC_CLOSED;
    mci.settle_ms = 5;
    for (int i = 0; i < 6; ++i)
        mci.axis[i].exists = 1;
    sysInfo si{};
    si.motionCtrlInfo = &mci;
    if (mc_open_comm_tessil(&si, "COM5", 1, 1) != 0) {
        std::fprintf(stderr, "bench_motion: cannot open the controller's line\n");
        return 1;
    }
    uint16_t status[8];
    for (int i = 0; i < 50; ++i)   // warm-up
        mc_get_status_tessil(&mci, MC_ALL_AXES, status);
    std::vector<double> us;
    us.reserve(size_t(exchanges));
    int failed = 0;
    for (int i = 0; i < exchanges; ++i) {
        auto began = std::chrono::steady_clock::now();
        failed += mc_get_status_tessil(&mci, MC_ALL_AXES, status) != 0;
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
    }
    mc_close_comm_tessil(&si, &mci);
    StopSimulator();
    if (failed) {
        std::fprintf(stderr, "bench_motion: %d exchanges failed\n", failed);
        return 1;
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[size_t(q * double(us.size() - 1))]; };
    std::printf("status exchanges: %d, wall time in us: lowest %.1f, median %.1f, 90 %% %.1f, highest %.1f\n",
                exchanges, us.front(), at(0.5), at(0.9), us.back());
    std::printf("median: %.1f us\n", at(0.5));
    std::printf("slowest: %.1f us\n", us.back());
    return 0;
}
