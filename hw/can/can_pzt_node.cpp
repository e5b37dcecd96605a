// The PZT ramp nodes: triple PZT (62) or large-aperture PZT power node (52), chosen by rampMux.
#include <vector>

#include "config/ramp_records.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_ramps.h"

namespace {

// Loads, selects, starts and checks ramps on whichever PZT node is in use. Each public function
// first calls pick, which turns rampMux into a node number and that node's error code, then checks
// its own arguments, so a missing node is reported ahead of a bad table. Tables have an object
// each, with subindexes for validity, trigger, rate, points and channel gains, while start, status
// and selection use objects common to the node.
constexpr uint8_t kTriplePzt = 62, kLargeAperture = 52;

// Keeps the node and its error code together, so that a failed transfer is reported as the fault
// of the node it went to.
struct PztNode {
    uint8_t node;
    int32_t error;
};

// The node rampMux names, when it was found at power-on.
int32_t pick(const sysInfo *si, PztNode *out)
{
    if (si == nullptr || si->instrBdType != IB_CAN)
        return ERR_WRONG_INSTR_BOARD;
    if (si->rampMux == 0) {
        // Only the value 1 counts as found; otherwise the caller gets an error and no transfer is
        // tried.
        if (si->canNodeFound[CAN_FOUND_TRIPLE_PZT] != 1) {
            u_print_hook("The triple PZT node is not available\n");
            return ERR_CAN_NODE_NOT_AVAIL;
        }
        *out = {kTriplePzt, ERR_CAN_SDO_PZT_ERROR};
        return NO_ERROR;
    }
    if (si->rampMux == 1) {
        if (si->canNodeFound[CAN_FOUND_LARGE_APERTURE] != 1) {
            u_print_hook("The large aperture PZT power node is not available\n");
            return ERR_CAN_NODE_NOT_AVAIL;
        }
        *out = {kLargeAperture, ERR_CAN_SDO_LAP_ERROR};
        return NO_ERROR;
    }
    // Only 0 and 1 name a node; there is no default to fall back on.
    u_print_hook("Invalid parameter si->rampMux=%d\n", si->rampMux);
    return ERR_INVALID_PARAM;
}

// Must pass before table_index is used, which does no check of its own.
bool table_ok(int32_t table)
{
    return table >= 0 && table < CAN_RAMP_TABLES;
}

// Tables 0 to 3 lie at objects 0x2003 to 0x2006.
uint16_t table_index(int32_t table)
{
    return uint16_t(0x2003 + table);
}

}  // namespace

int32_t can_pztramp_start(sysInfo *si)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    const uint8_t one = 1;
    // Writing 1 to object 0x2000 starts the ramp; can_read_pztramp_status reads the same object.
    return can_sdo_write2(n.node, 0x2000, 0, &one, 1, 1, n.error, "can_pztramp_start");
}

int32_t can_read_pztramp_status(sysInfo *si, uint8_t *value)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    return can_sdo_read2(n.node, 0x2000, 0, value, 1, 1, n.error, "can_read_pztramp_status");
}

int32_t can_write_pztramp_select(sysInfo *si, int32_t table)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    if (!table_ok(table))
        return ERR_PARAM_OUT_OF_RANGE;
    const uint8_t value = uint8_t(table);
    return can_sdo_write2(n.node, 0x2001, 0, &value, 1, 1, n.error, "can_write_pztramp_select");
}

int32_t can_read_pztramp_valid(sysInfo *si, int32_t table, uint8_t *valid)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    if (!table_ok(table))
        return ERR_PARAM_OUT_OF_RANGE;
    return can_sdo_read2(n.node, table_index(table), 1, valid, 1, 1, n.error, "can_read_pztramp_valid");
}

int32_t can_write_pztramp_data(sysInfo *si, int32_t table, const uint16_t *points, int32_t count)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    // A table may be filled in part, but an empty one is refused. The caller's array must hold at
    // least count points.
    if (!table_ok(table) || count < 1 || count > CAN_RAMP_POINTS || points == nullptr)
        return ERR_PARAM_OUT_OF_RANGE;
    // Two bytes for each point: a full table of 16384 points makes one transfer of 32768 bytes.
    std::vector<uint8_t> bytes(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i)
        can_put16(&bytes[size_t(i) * 2], points[i]);
    return can_sdo_write2(n.node, table_index(table), 5, bytes.data(), uint32_t(bytes.size()), 1, n.error,
                          "can_write_pztramp_data");
}

int32_t can_write_pztramp_trigger(sysInfo *si, int32_t table, const rampInfo *entry)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    if (!table_ok(table) || entry == nullptr)
        return ERR_PARAM_OUT_OF_RANGE;
    int32_t frame = 0;
    // The frame must lie within the 16384 points of a table. For SYSTEM_ARDEN_PH it is doubled
    // plus one before the check, so the highest frame before doubling is 8191, which gives 16383.
    status = can_trigger_frame(entry, 16384, si->systemType == SYSTEM_ARDEN_PH, "can_write_pztramp_trigger", &frame);
    if (status != NO_ERROR)
        return status;
    uint8_t b[2];
    can_put16(b, uint16_t(frame));
    return can_sdo_write2(n.node, table_index(table), 2, b, 2, 1, n.error, "can_write_pztramp_trigger");
}

int32_t can_write_pztramp_rate(sysInfo *si, int32_t table, float khz)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    if (!table_ok(table))
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[4];
    // The node gets the rate in Hz as a float: 2.5 kHz is sent as 2500.
    can_put_float(b, khz * 1000.0f);
    return can_sdo_write2(n.node, table_index(table), 4, b, 4, 1, n.error, "can_write_pztramp_rate");
}

int32_t can_write_pztramp_gain(sysInfo *si, int32_t table, int32_t channel, uint16_t gain)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    if (gain > 16383 || !table_ok(table) || channel < 1 || channel > 3)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[2];
    can_put16(b, gain);
    // Channels 1 to 3 use subindexes 6 to 8, just after the points at 5; channel 0 would hit the
    // points, hence the lower bound above.
    return can_sdo_write2(n.node, table_index(table), uint8_t(5 + channel), b, 2, 1, n.error, "can_write_pztramp_gain");
}

int32_t can_read_pztramp_errchk(sysInfo *si, uint8_t *errchk)
{
    PztNode n;
    int32_t status = pick(si, &n);
    if (status != NO_ERROR)
        return status;
    uint8_t b[4] = {};
    status = can_sdo_read2(n.node, 0x1002, 0, b, 4, 1, n.error, "can_read_pztramp_errchk");
    // The register arrives lowest byte first, so a value of 0x12345678 gives 0x12.
    if (status == NO_ERROR)
        *errchk = b[3];
    return status;
}
