// The CAN bridge at power-on: found on the network by its MAC address, and its power status and
// that of the PZT node behind it.
#include <cstdio>
#include <cstring>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_ramps.h"
#include "instrument/power/inst_can.h"
#include "instrument/power/inst_families.h"

namespace {

// Looks for the bridge with the configured MAC address among those the network lists and copies
// its IP address into canInfo; later it turns two status bytes into a pass or a power error. Both
// bytes go through one table-driven test, which logs the first fault it meets and stops there. The
// search has to come before the connection, because the power-on connects to the address stored
// here. The status check reads the found flags, so it belongs after the node bring-up that sets
// them.
constexpr int32_t kFindAttempts = 3;
constexpr int64_t kFindPauseMs = 2000;

// The first line whose bit test holds gives the status.
struct StatusLine {
    // A mask, not a bit number: 4 tests the third bit.
    uint8_t bit;
    // False suits a bit that is set while all is well: with bit value 8 clear, a status of 0
    // already counts as a 12V fault.
    bool fault_when_set;
    const char *text;
};
constexpr StatusLine kBridgeLines[] = {
    {8, false, "Bridge Status: External 12V power fault\n"},
    {4, true, "Bridge Status: -12V power trip\n"},
    {2, true, "Bridge Status: +12V power trip\n"},
};
constexpr StatusLine kPztLines[] = {
    {1, true, "Triple PZT node: Large aperture channel A fault\n"},
    {2, true, "Triple PZT node: Large aperture channel B fault\n"},
    {4, true, "Triple PZT node: Large aperture channel C fault\n"},
    {16, true, "Triple PZT node: High voltage supply under-voltage fault\n"},
    {32, true, "Triple PZT node: High voltage supply over-voltage fault\n"},
    {64, true, "Triple PZT node: VSync lost\n"},
};

template <size_t N>
int32_t first_fault(uint8_t word, const StatusLine (&lines)[N])
{
    for (const StatusLine &l : lines) {
        // A bridge status of 10 (8 + 2) passes the first line, as 8 is set, passes the second, as
        // 4 is clear, and stops at the third with the +12V trip.
        if (((word & l.bit) != 0) == l.fault_when_set) {
            u_log_stamped("%s", l.text);
            return ERR_INST_POWER;
        }
    }
    return NO_ERROR;
}

}  // namespace

int32_t find_bridge(canInfo *ci)
{
    static const char kName[] = "find_bridge";
    char mac[24];
    std::snprintf(mac, sizeof mac, "%2.2X %2.2X %2.2X %2.2X %2.2X %2.2X", ci->mac[0], ci->mac[1], ci->mac[2],
                  ci->mac[3], ci->mac[4], ci->mac[5]);
    std::memset(ci->ip, 255, sizeof ci->ip);
    can_bridge_entry_t bridges[CAN_MAX_BRIDGES];
    for (int32_t attempt = 0; attempt < kFindAttempts; ++attempt) {
        if (attempt > 0) {
            can_power_pause(kFindPauseMs);
            if (int32_t stopped = u_abort_after(NO_ERROR))
                return stopped;
        }
        const int32_t count = CAN_EnumerateBridges(bridges, CAN_MAX_BRIDGES);
        if (count < 0) {
            u_log_stamped("%s: CAN_EnumerateBridges failed\n", kName);
            return ERR_CAN_FINDING_BRIDGE;
        }
        // An empty list ends the search at once, as a failed call does; the further attempts serve
        // a list that lacks this MAC address.
        if (count == 0) {
            u_log_stamped("%s: CAN_EnumerateBridges found no CAN bridges\n", kName);
            return ERR_CAN_FINDING_BRIDGE;
        }
        // A library that answers more than it was given room for is read no further than the room.
        for (int32_t i = 0; i < count && i < CAN_MAX_BRIDGES; ++i) {
            if (std::memcmp(bridges[i].mac, ci->mac, sizeof ci->mac) == 0) {
                std::memcpy(ci->ip, bridges[i].ip, sizeof ci->ip);
                u_print_hook("Found CAN bridge\n");
                u_print_hook("MAC address: %s\n", mac);
                u_print_hook("IP  address: %d.%d.%d.%d\n", ci->ip[0], ci->ip[1], ci->ip[2], ci->ip[3]);
                return NO_ERROR;
            }
        }
    }
    u_log_stamped("CAN bridge with MAC address %s not found on network\n", mac);
    return ERR_CAN_MACADDRESS_ERROR;
}

int32_t can_check_bridge_status(sysInfo *si, uint8_t)
{
    if (si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    uint8_t status = 0;
    if (int32_t s = can_read_bridge_status(si, &status))
        return s;
    if (int32_t s = first_fault(status, kBridgeLines))
        return s;
    // Without either PZT node there is no error byte to ask for, and the bridge's own status
    // decides alone.
    if (!si->canNodeFound[CAN_FOUND_TRIPLE_PZT] && !si->canNodeFound[CAN_FOUND_LARGE_APERTURE])
        return NO_ERROR;
    uint8_t errors = 0;
    if (int32_t s = can_read_pztramp_errchk(si, &errors))
        return s;
    // Values 8 and 128 have no line in this table, so a byte of 8 gives NO_ERROR.
    return first_fault(errors, kPztLines);
}
