// Position-instrument benchmark: an HDX reading (the count and the status query, each a line over
// the pseudo-terminal of the simulated board) and a Pernix reading against the same register reads
// made bare, timed on the wall clock. The world runs in this process at time scale 1, so an
// exchange that waits out a time-out shows as 100 ms or more.
// Usage: bench_posinstr SCENARIO [READINGS]; the scenario has the HDX board on COM7 and the Pernix
// board as board 1. Prints the spreads, the Pernix ratio, and "median: <us> us" and "slowest: <us> us"
// of the HDX reading.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_clock.h"
#include "config/sysinfo.h"
#include "console/startup/sim_start.h"
#include "core/hooks.h"
#include "core/rtio.h"
#include "motion/posinstr/pi_drivers.h"

namespace {

struct Spread {
    std::vector<double> us;
    double at(double q) const { return us[size_t(q * double(us.size() - 1))]; }
};

template <typename Fn>
Spread time_each(int count, Fn fn, int *failed)
{
    Spread s;
    s.us.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto began = std::chrono::steady_clock::now();
        *failed += fn() != 0;
        s.us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
    }
    std::sort(s.us.begin(), s.us.end());
    return s;
}

void instrument(sysInfo *si, int32_t kind, const char *device, const char *config)
{
    si->posInstrType = kind;
    si->posInstrDevice = const_cast<char *>(device);
    si->posInstrConfig = const_cast<char *>(config);
    si->posInstrHandle = SI_HANDLE_CLOSED;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_posinstr SCENARIO PERNIX_FILE [READINGS]\n");
        return 2;
    }
    const int readings = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2000;
    setenv("WX_SIM", argv[1], 1);
    if (!StartSimulator())
        return 1;
    u_print_hook = bench_quiet_print;
    sysInfo hdx{}, pernix{};
    instrument(&hdx, 2, "COM7", nullptr);
    instrument(&pernix, 4, "PERNIX1", argv[2]);
    uint32_t status = 0;
    if (pi_hdx_open(&hdx) != 0 || pi_hdx_init(&hdx, &status) != 0 || pi_pernix_open(&pernix) != 0 ||
        pi_pernix_init(&pernix) != 0) {
        std::fprintf(stderr, "bench_posinstr: cannot open the instruments\n");
        return 1;
    }
    int failed = 0;
    int32_t count = 0;
    double mm = 0;
    for (int i = 0; i < 50; ++i)   // warm-up
        pi_hdx_pos(&hdx, &count, &status);
    const Spread h = time_each(readings, [&] { return pi_hdx_pos(&hdx, &count, &status); }, &failed);
    const int64_t handle = pernix.posInstrHandle;
    const int rounds = readings * 10;
    const Spread p = time_each(rounds, [&] { return pi_pernix_read_pos(&pernix, 1, 1.0, &mm); }, &failed);
    const Spread b = time_each(rounds, [&] {
        uint32_t raw = 0;
        uint8_t byte = 0;
        return rtio_read32(handle, 4, &raw) | rtio_read8(handle, 1, &byte);
    }, &failed);
    pi_hdx_close(&hdx);
    pi_pernix_close(&pernix);
    StopSimulator();
    if (failed) {
        std::fprintf(stderr, "bench_posinstr: %d readings failed\n", failed);
        return 1;
    }
    std::printf("HDX readings: %d, wall time in us: lowest %.1f, median %.1f, 90 %% %.1f, highest %.1f\n", readings,
                h.us.front(), h.at(0.5), h.at(0.9), h.us.back());
    std::printf("Pernix readings: %d, median %.2f us; the same register reads bare: median %.2f us; ratio %.2f\n",
                rounds, p.at(0.5), b.at(0.5), p.at(0.5) / b.at(0.5));
    std::printf("ratio: %.2f\n", p.at(0.5) / b.at(0.5));
    std::printf("median: %.1f us\n", h.at(0.5));
    std::printf("slowest: %.1f us\n", h.us.back());
    return 0;
}
