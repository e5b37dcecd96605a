// Ramp load benchmark: rr_load_ramp of a 16384-point ramp into a Dunlin slot (slot choice, the Dunlin
// API, scaling every point, the register layer's paging) beside the very same register writes made bare
// through the register access, both into one in-process register device that only keeps what it is given,
// so that what is timed is the library's own work. Each pass is timed on the thread's CPU clock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_clock.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/hooks.h"
#include "core/rtio.h"
#include "core/rtio_devices.h"
#include "hw/dunlin/dunlin_api.h"
#include "hw/dunlin/dunlin_regs.h"
#include "instrument/ramps/ramp_records.h"
#include "instrument/ramps/rr_slots.h"

namespace {

constexpr int32_t kPoints = 16384;
constexpr int32_t kGain = 2048;
constexpr uint32_t kPageLow = 10, kWordLow = 16;

// A board that keeps its 32 registers and its ramp memory, as the hardware would.
struct KeepingBoard {
    uint8_t registers[32] = {};
    std::vector<uint16_t> memory = std::vector<uint16_t>(65536, 0);
};

int keep(void *context, uint32_t, rtioRequest *request)
{
    auto *board = static_cast<KeepingBoard *>(context);
    const uint32_t reg = request->address & 31;
    if (request->operation == RTIO_OP_WRITE8) {
        board->registers[reg] = static_cast<uint8_t>(request->value);
        if (reg >= kWordLow) {
            const uint32_t page = board->registers[kPageLow] | (uint32_t(board->registers[kPageLow + 1]) << 8);
            uint16_t &word = board->memory[(page * 8 + (reg - kWordLow) / 2) & 0xFFFF];
            word = (reg & 1) ? uint16_t((word & 0x00FF) | (request->value << 8)) : uint16_t((word & 0xFF00) | request->value);
        }
    } else {
        request->value = board->registers[reg];
    }
    return 0;
}

// A demo-like PMI ramp: a rise, a long linear part with the trigger flag, a few zeros.
std::vector<uint16_t> ramp_points()
{
    std::vector<uint16_t> p(kPoints, 0);
    for (int32_t i = 0; i < kPoints - 5; ++i)
        p[i] = static_cast<uint16_t>(i < 500 ? i * 31 : 15500 - (i - 500) * 15500 / (kPoints - 505));
    p[600] |= 0x8000;
    return p;
}

struct Bench {
    KeepingBoard board;
    sysInfo si{};
    rampInfo entry{};
    std::vector<uint16_t> points = ramp_points();

    Bench()
    {
        u_print_hook = bench_quiet_print;
        rtio_register_device(DUNLIN_RTIO_DEVICE, keep, &board);
        si.exists = 1;
        si.instrBdType = IB_DUNLIN;
        si.systemType = SYSTEM_DUNLIN;
        std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
        entry.rh.rampType = RAMP_PMI;
        entry.rh.nBuckets = 5;
        entry.rh.nPoints = kPoints;
        entry.rh.rampID = 1;
        entry.rh.updateRate = 666;
        entry.rampGain = kGain;
        entry.slot = RAMP_SLOT_NONE;
        entry.data = points.data();
        si.rampInfo = &entry;
        si.nRamps = 1;
        si.rampIndex = 0;
    }
    ~Bench()
    {
        dunlin_power_down(&si);
        rtio_unregister_device(DUNLIN_RTIO_DEVICE);
    }
    // The entry out of its slot again, so that the next load sends it.
    void unload()
    {
        entry.slot = RAMP_SLOT_NONE;
        std::memset(si.loadedRamps, RAMP_SLOT_NONE, sizeof si.loadedRamps);
    }
};

void BM_rr_load_ramp(benchmark::State &state)
{
    Bench b;
    if (dunlin_power_up(&b.si) != 0) {
        state.SkipWithError("the Dunlin layer did not start");
        return;
    }
    for (auto _ : state) {
        b.unload();
        const double t = bench_thread_seconds();
        const int32_t status = rr_load_ramp(&b.si, 0);
        state.SetIterationTime(bench_thread_seconds() - t);
        if (status != 0) {
            state.SkipWithError("rr_load_ramp failed");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_rr_load_ramp)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The writes a load of slot 0 makes, precomputed: each page's two page bytes, each word's two bytes.
void BM_bare_register_writes(benchmark::State &state)
{
    Bench b;
    if (dunlin_power_up(&b.si) != 0 || rr_load_ramp(&b.si, 0) != 0) {
        state.SkipWithError("the Dunlin layer did not start");
        return;
    }
    std::vector<uint16_t> words(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        words[i] = b.board.memory[i];
    int64_t handle = RTIO_CLOSED;
    if (rtio_open(DUNLIN_RTIO_DEVICE, &handle) != 0) {
        state.SkipWithError("rtio_open failed");
        return;
    }
    for (auto _ : state) {
        const double t = bench_thread_seconds();
        int32_t failed = 0;
        for (int32_t i = 0; i < kPoints; ++i) {
            if (i % 8 == 0) {
                failed |= rtio_write8(handle, kPageLow, static_cast<uint8_t>((i / 8) & 0xFF));
                failed |= rtio_write8(handle, kPageLow + 1, static_cast<uint8_t>((i / 8) >> 8));
            }
            const uint32_t reg = kWordLow + 2 * uint32_t(i % 8);
            failed |= rtio_write8(handle, reg, static_cast<uint8_t>(words[i] & 0xFF));
            failed |= rtio_write8(handle, reg + 1, static_cast<uint8_t>(words[i] >> 8));
        }
        state.SetIterationTime(bench_thread_seconds() - t);
        if (failed != 0) {
            state.SkipWithError("a register write failed");
            return;
        }
    }
    rtio_close(&handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_bare_register_writes)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
