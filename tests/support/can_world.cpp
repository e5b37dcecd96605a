// A simulated CAN instrument in a test program (see can_world.h).
#include "support/can_world.h"

#include <cmath>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_events.h"

namespace {

constexpr const char *kIp = "192.168.10.40";

// The found flag a node sets at power-on.
void mark_found(sysInfo *si, int32_t node)
{
    // A node number without a case sets no flag; the node is still part of the world.
    switch (node) {
    case 62: si->canNodeFound[CAN_FOUND_TRIPLE_PZT] = 1; break;
    case 52: si->canNodeFound[CAN_FOUND_LARGE_APERTURE] = 1; break;
    case 72: si->canNodeFound[CAN_FOUND_PRIMARY_WAND] = 1; break;
    case 73: si->canNodeFound[CAN_FOUND_SECONDARY_WAND] = 1; break;
    case 70: si->canNodeFound[CAN_FOUND_ZOOM_DIFF_DISK] = 1; break;
    case 68: si->canNodeFound[CAN_FOUND_RING_SPOT_DIFF_DISK] = 1; break;
    case 64: si->canNodeFound[CAN_FOUND_FOCUS_NDW] = 1; break;
    case 66: si->canNodeFound[CAN_FOUND_AUX_MOTOR] = 1; break;
    case 63: si->canNodeFound[CAN_FOUND_DUAL_BRUSH_MOTOR] = 1; break;
    default: break;
    }
}

}  // namespace

// Builds the world, then record 0, then the bridge connection. Each failing step leaves its reason
// in error_ and returns with ok_ still false, so a test must check ok() before it uses the record.
CanWorld::CanWorld(const std::vector<CanNodeEntry> &nodes, const std::string &extra, double time_scale, bool connect)
{
    // extra stands before the [instrument] table, so plain keys at its start belong to the top
    // level beside time_scale.
    std::string text = "time_scale = " + std::to_string(time_scale) + "\n" + extra + "\n[instrument]\nboard = \"CAN\"\n";
    for (const CanNodeEntry &n : nodes)
        text += "[[devices]]\nmodel = \"" + std::string(n.model) + "\"\ncan_node = " + std::to_string(n.node) + "\n";
    if (!world_.start(text)) {
        error_ = world_.error();
        return;
    }
    sysInfo *si = record();
    // Each CanWorld uses record 0, so what an earlier one left there is released before a new
    // canInfo is allocated.
    si_free_record(si);
    si->instrBdType = IB_CAN;
    si->systemType = SYSTEM_CRESTA_7000;
    if (si_alloc_can_info(si) != NO_ERROR) {
        error_ = "no canInfo";
        return;
    }
    si->canInfo->fwMajor = uint8_t(7);
    si->canInfo->fwMinor = uint8_t(3);
    for (const CanNodeEntry &n : nodes)
        mark_found(si, n.node);
    // Emptied before connecting, so that nothing arriving over the new connection is thrown away.
    can_queues_clear();
    // With connect false the record is still set up and ok() is true; only the bridge is left
    // unconnected.
    if (connect) {
        can_bridge_entry_t entries[CAN_MAX_BRIDGES];
        if (CAN_EnumerateBridges(entries, CAN_MAX_BRIDGES) < 1) {
            error_ = "no bridge on the network";
            return;
        }
        // Packs the first address byte lowest: bytes 1, 2, 3, 4 give 0x04030201.
        const uint32_t ip = uint32_t(entries[0].ip[0]) | uint32_t(entries[0].ip[1]) << 8 |
                            uint32_t(entries[0].ip[2]) << 16 | uint32_t(entries[0].ip[3]) << 24;
        if (CAN_Connect(ip) != CAN_OK) {
            error_ = std::string("cannot connect to ") + kIp;
            return;
        }
    }
    ok_ = true;
}

// The callbacks and PDOs are unregistered before the record is freed, and all of it happens while
// world_ still exists.
CanWorld::~CanWorld()
{
    CAN_RegisterEvents(nullptr, nullptr);
    CAN_UnregisterPDOs();
    si_free_record(record());
}

sysInfo *CanWorld::record() const
{
    return &si_records[0];
}

// Call it after the CanWorld is built, because the constructor frees the record and sets another
// system type. It writes only the fields below; canInfo and the found flags stay as they are.
void can_gain_control_record(sysInfo *si)
{
    si->systemType = SYSTEM_HVT_CAN;
    si->focusNdwEnable = 1;
    si->primaryactive = 1;
    si->llcSel = 0;
    si->llc[0].llcTarget = 191;
    si->llc[0].llcMin = 0;
    si->llc[0].llcMax = 65535;
    si->grabLive = 1;
    si->viewSize = {64, 48};
    si->viewUnder = 1;
    si->grabSize = {64, 48};
    si->grabUnder = 1;
    si->grabCameraSel = 0;
    si->modeBytesPerPixel[0] = 1;
    si->modeResolution[0] = 8;
    si->cameraRate = 30.0;
}

bool CanWorld::set(const char *device, const char *name, double value) const
{
    return sim().device_set(device, name, value) == SIM_OK;
}

double CanWorld::state(const char *device, const char *name) const
{
    return sim_state_value(device, name);
}

bool CanWorld::fault(const char *device, const char *call, const char *kind, int64_t from, int64_t times, int64_t value,
                     int64_t address) const
{
    return sim().fault_call(device, call, kind, from, times, value, address) == SIM_OK;
}

std::vector<std::string> CanWorld::log(const char *device) const
{
    // Reading leaves the log in place, so a second call shows the same lines again until forget
    // clears them.
    return sim_log_lines(device);
}

void CanWorld::forget(const char *device) const
{
    sim().log_clear(device);
}
