// A simulated CAN instrument in a test program: a world whose board is "CAN" with the nodes the test
// lists, connected through the CAN bridge library (the substitute, linked at load time), and system
// record 0 set up for it (board CAN, a canInfo with the bridge's firmware, the nodes found).
//
//   CanWorld can({"CAN_BRMOTOR", 63});        // in a test: ASSERT_TRUE(can.ok()) << can.error();
//   sysInfo *si = can.record();
//   can.set("CAN63", "move_ms", 100);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/sysinfo.h"
#include "support/sim_world.h"

struct CanNodeEntry {
    const char *model;
    int32_t node;
};

class CanWorld {
public:
    // extra goes after the devices (a [can] table with firmware, faults).
    explicit CanWorld(const std::vector<CanNodeEntry> &nodes, const std::string &extra = "", double time_scale = 50.0,
                      bool connect = true);
    ~CanWorld();
    CanWorld(const CanWorld &) = delete;
    CanWorld &operator=(const CanWorld &) = delete;

    bool ok() const { return ok_; }
    std::string error() const { return error_; }
    sysInfo *record() const;
    // A device's setting and state ("CAN", "CAN63"); NaN when it cannot be read.
    bool set(const char *device, const char *name, double value) const;
    double state(const char *device, const char *name) const;
    bool fault(const char *device, const char *call, const char *kind, int64_t from = 1, int64_t times = 1,
               int64_t value = 0, int64_t address = -1) const;
    std::vector<std::string> log(const char *device) const;
    void forget(const char *device) const;

private:
    SimWorld world_;
    bool ok_ = false;
    std::string error_;
};

// The record as the CAN gain control regulates it: an HVT-CAN with its ND wheel, in view (not align),
// its first light channel aimed at 191 over the whole range, live 64x48 frames of 8 bits from the first
// camera at 30 frames a second.
void can_gain_control_record(sysInfo *si);
