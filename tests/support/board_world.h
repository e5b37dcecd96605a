// The four serial instrument boards of the simulated world in a test program: a world with a QB1 (VOVE),
// QB2 (HVT), TRU and TFX board on COM3 to COM6, system records 0 to 3 set up for them with their ports
// opened by ur_initQB, and the bytes each board received shown as its log shows them.
//
//   BoardWorld boards;                       // in SetUp: ASSERT_TRUE(boards.start()) << boards.error();
//   sysInfo *tru = boards.record(IB_TRU);
//   EXPECT_EQ(boards.sent(IB_TRU), (Lines{bytes("03 03 2A 2D")}));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/sysinfo.h"
#include "support/sim_world.h"

// A frame written in hex ("04 05 0F FF 13") as the world's device log shows it.
std::string bytes(const std::string &hex);

class BoardWorld {
public:
    // The boards' speed. A board's answer is read within 10 s of library time for its first byte,
    // while its model answers on a thread of its own: at this speed that is a second of real time,
    // which a busy machine gives that thread. A faster world makes it a few hundred ms, which a busy
    // machine can hold the thread back beyond, and the exchange then rightly fails.
    static constexpr double kSpeed = 10.0;

    // time_scale of the world; extra goes after the devices (a [board] section, faults).
    explicit BoardWorld(double time_scale = kSpeed, const std::string &extra = "");
    ~BoardWorld();
    BoardWorld(const BoardWorld &) = delete;
    BoardWorld &operator=(const BoardWorld &) = delete;

    // Starts the world and opens the four boards' ports; true when all of it worked.
    bool start();
    std::string error() const { return error_; }

    // The record of a board family (IB_VOVE, IB_HVT, IB_TRU, IB_TFX) and its device ("COM3"...).
    sysInfo *record(int32_t board) const;
    static const char *device(int32_t board);
    // What the board received since the last call (one entry a command), and forgetting it.
    std::vector<std::string> sent(int32_t board) const;
    void forget() const;
    // A board's state value by name (NaN when there is none), and a setting.
    double state(int32_t board, const char *name) const;
    bool set(int32_t board, const char *name, double value) const;
    // Arms a fault on a board: kind, from, times, value.
    bool fault(int32_t board, const char *kind, int64_t from = 1, int64_t times = 1, int64_t value = 0) const;

private:
    double scale_;
    std::string extra_;
    SimWorld world_;
    std::string error_;
};
