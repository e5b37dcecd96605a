// Finding a CAN node and waiting for it to become operational, the KQ families' node listing, and
// the product codes the program knows.
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_sdo.h"
#include "instrument/power/inst_can.h"

namespace {

// Brings a single CAN node from "on the bus" to "operational with a known product code", and lists
// the nodes of the KQ families. The bring-up runs in a fixed order, find, wait, read the product
// code, and the first step that fails logs its own cause and ends it with false. Callers turn that
// false into the error code of their node. The listing works from one enumeration of the bus and
// records two found flags, which the KQ bring-up then tests.
constexpr uint8_t kFound = 2;         // CAN_FindNode's status and the listing's state of a node on the bus
// Ten reads, each followed by a 200 ms pause, give a node about 2 seconds to become operational.
constexpr int32_t kStateReads = 10;
constexpr int64_t kStatePauseMs = 200;

const char *yes_no(bool yes)
{
    return yes ? "Yes" : "No";
}

}  // namespace

// Sleeps first, then yields once; it returns no status, so a caller that must honour the user's
// stop asks for it separately.
void can_power_pause(int64_t milliseconds)
{
    u_sleep_ms(milliseconds);
    u_yield_hook();
}

// An exact match against three codes; the KQ bring-up refuses any other LED node with
// ERR_CAN_INVALID_PRODUCTID.
bool can_led_product_accepted(uint32_t product)
{
    return product == 0x2672137D || product == 0x2672150D || product == 0x26722381;
}

bool can_brmotor_product_accepted(uint32_t product)
{
    return product == CAN_BRMOTOR_PRODUCT_5 || product == CAN_BRMOTOR_PRODUCT_7;
}

bool find_node(uint8_t node, const char *name)
{
    uint8_t status = 0;
    const int32_t r = CAN_FindNode(node, &status);
    if (r != CAN_OK) {
        u_log_stamped("%s: Error finding node %s: CAN_FindNode canErr = %d\n", "find_node", name, r);
        return false;
    }
    if (status != kFound) {
        u_log_stamped("%s: Error finding node %s: CAN_FindNode status = %d\n", "find_node", name, status);
        return false;
    }
    return true;
}

bool wait_for_node_operational(uint8_t node, const char *name)
{
    uint8_t state = 0;
    // A failed state read ends the wait at once; just a state other than operational is tried
    // again.
    for (int32_t read = 0; read < kStateReads; ++read) {
        const int32_t r = CAN_GetNodeState(node, &state);
        if (r != CAN_OK) {
            u_log_stamped("%s: Error waiting for node %s operational: CAN_GetNodeState canErr = %d\n",
                          "wait_for_node_operational", name, r);
            return false;
        }
        if (state == CAN_NODE_STATE_OPERATIONAL)
            return true;
        can_power_pause(kStatePauseMs);
    }
    u_log_stamped("%s: Timeout waiting for node %s operational: CAN_GetNodeState status = %d\n",
                  "wait_for_node_operational", name, state);
    return false;
}

bool get_operational_node(sysInfo *si, uint8_t node, const char *name, uint32_t *product)
{
    // The short-circuit keeps a node that was not found from costing the whole wait.
    if (!find_node(node, name) || !wait_for_node_operational(node, name))
        return false;
    const int32_t status = can_read_productID(si, node, product);
    if (status != NO_ERROR) {
        u_log_stamped("%s: Error getting node %s product ID: %s\n", "get_operational_node", name, err_name(status));
        return false;
    }
    return true;
}

int32_t can_init_kq_node_availability(sysInfo *si)
{
    uint8_t states[128] = {};
    const int32_t r = CAN_EnumerateNodes(states);
    // On this return the found flags keep whatever values they had before the call.
    if (r != CAN_OK) {
        u_log_stamped("%s: CAN_EnumerateNodes canErr = %d\n", "can_init_kq_node_availability", r);
        return can_err_to_wx_err(r);
    }
    const bool brmotor = states[CAN_NODE_BRMOTOR] == kFound, triple = states[CAN_NODE_TRIPLE_PZT] == kFound;
    // Stored whether or not the system expects the node; the caller compares the flags with
    // dualBrushMotor and pztEnable.
    si->canNodeFound[CAN_FOUND_DUAL_BRUSH_MOTOR] = brmotor ? 1 : 0;
    si->canNodeFound[CAN_FOUND_TRIPLE_PZT] = triple ? 1 : 0;
    u_print_hook("Instrument CAN node status:\n");
    // Ramp and LED are listed without a flag or an error here: the bring-up asks for both nodes
    // regardless and fails there if one is absent.
    u_print_hook("  Ramper           : %s  \n", yes_no(states[CAN_NODE_RAMP] == kFound));
    u_print_hook("  LED              : %s  \n", yes_no(states[CAN_NODE_LED] == kFound));
    u_print_hook("  Dual Brush Motor : %s%s\n", yes_no(brmotor), si->dualBrushMotor ? "" : ", Ignore");
    u_print_hook("  Triple PZT       : %s%s\n", yes_no(triple), si->pztEnable ? "" : ", Ignore");
    return NO_ERROR;
}
