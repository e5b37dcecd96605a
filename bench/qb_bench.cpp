// The serial instrument board's exchanges at the real clock rate, in-process on the simulated world's
// HVT board (its pseudo-terminal, its serial host thread): the wall time of one query answered by a
// 3-byte reply (the software version), and of a 16384-point ramp downloaded into a slot in blocks of
// 512 points (33 exchanges, two checksums per block). Prints each round's figures and the medians.
// Usage: bench_qb SCENARIO [EXCHANGES] [DOWNLOADS]; libTinkraSim.so is found by the loader.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/lib_init.h"
#include "console/startup/sim_start.h"
#include "core/err.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_transfer.h"

namespace {

constexpr int32_t kPoints = 16384;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double since_us(std::chrono::steady_clock::time_point began)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_qb SCENARIO [EXCHANGES] [DOWNLOADS]\n");
        return 2;
    }
    const int exchanges = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int downloads = argc > 3 ? std::atoi(argv[3]) : 15;
    setenv("WX_SIM", argv[1], 1);
    if (!StartSimulator())
        return 1;
    lib_init();
    sysInfo *si = &si_records[0];
    char port[] = "COM3";
    si->instrBdType = IB_HVT;
    si->instrDevice = port;
    if (ur_initQB(si) != NO_ERROR)
        return 1;

    std::vector<double> query_us;
    uint8_t version = 0;
    for (int i = 0; i < exchanges; ++i) {
        auto began = std::chrono::steady_clock::now();
        if (qb_read_sw_version(si, &version) != NO_ERROR)
            return 1;
        query_us.push_back(since_us(began));
    }
    std::printf("query with a 3-byte reply: median %.1f us of %d exchanges [%.1f-%.1f]\n", median(query_us),
                exchanges, *std::min_element(query_us.begin(), query_us.end()),
                *std::max_element(query_us.begin(), query_us.end()));

    std::vector<uint16_t> points(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        points[size_t(i)] = uint16_t(i % 4096);
    rr_ramp_hdr_t rh{};
    rh.rampID = 7;
    rh.nPoints = kPoints;
    rh.trigStartAddr = 600;
    rh.trigEndAddr = 16000;
    std::vector<double> download_ms;
    for (int i = 0; i < downloads; ++i) {
        auto began = std::chrono::steady_clock::now();
        if (rr_download_ramp(si, i % QB_RAMP_SLOTS, &rh, points.data()) != NO_ERROR)
            return 1;
        double ms = since_us(began) / 1000.0;
        download_ms.push_back(ms);
        std::printf("download %2d: %7.2f ms\n", i + 1, ms);
    }
    std::printf("download of %d points: median %.2f ms [%.2f-%.2f]\n", kPoints, median(download_ms),
                *std::min_element(download_ms.begin(), download_ms.end()),
                *std::max_element(download_ms.begin(), download_ms.end()));
    std::printf("median exchange: %.1f us\n", median(query_us));
    std::printf("slowest exchange: %.1f us\n", *std::max_element(query_us.begin(), query_us.end()));
    std::printf("slowest download: %.2f ms\n", *std::max_element(download_ms.begin(), download_ms.end()));
    ur_closeQB(&si->instrHandle);
    si->instrDevice = nullptr;
    StopSimulator();
    return 0;
}
