// The bridge's ramp node (127): ramp tables, their trigger and rate, and the generic ramp
// operations that go to the PI scanner when one is fitted.
#include <cmath>
#include <vector>

#include "config/ramp_records.h"
#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_node_io.h"
#include "hw/can/can_ramps.h"

namespace {

// Fills and runs the ramp tables of the bridge's own ramp node. Points, trigger and rate are
// written to a table's object whether or not a PI scanner is fitted, but start, status and
// selection are passed to the scanner's functions when there is one. can_trigger_frame does the
// trigger arithmetic for this node and for the PZT nodes, which pass a larger limit. Arguments are
// checked before a transfer, after the test for the CAN board.
bool table_ok(int32_t table)
{
    return table >= 0 && table < CAN_RAMP_TABLES;
}

// Gives 0x2003 for table 0 up to 0x2006 for table 3; the table must have passed table_ok.
uint16_t table_index(int32_t table)
{
    return uint16_t(0x2003 + table);
}

}  // namespace

// The entry must not be null, and the frame is stored only on success.
int32_t can_trigger_frame(const rampInfo *entry, int32_t limit, bool arden, const char *caller, int32_t *frame)
{
    const rr_ramp_hdr_t &rh = entry->rh;
    // Adding 0.5 before truncating rounds to the nearest frame: start 1000, camera rate 50 and
    // clock 10 give 5.5, so frame 5. Working in doubles keeps the product from overflowing an
    // integer, and a zero clock gives infinity or NaN, which the check below refuses.
    double value = std::trunc(double(rh.trigStartAddr) * double(rh.cameraRate) / (double(rh.sampleClkFreq) * 1000.0) + 0.5);
    // Frame 5 becomes 11; the limit applies to this doubled value.
    if (arden)
        value = value * 2 + 1;
    if (!std::isfinite(value) || value < 0 || value >= limit) {
        // Converting a double beyond the int32_t range is undefined, so only values that fit are
        // printed as integers; the rest, infinity and NaN among them, are printed as doubles.
        if (std::isfinite(value) && std::fabs(value) < 2147483647.0)
            u_print_hook(arden || limit > 256 ? "%s: calculated frameNumber=%d outside of valid range [%d,%d]\n"
                                              : "%s: calculated frameNumber=%d outside of valid range\n",
                         caller, int32_t(value), 0, limit - 1);
        else
            u_print_hook(limit > 256 ? "%s: calculated frameNumber=%.0f outside of valid range [%d,%d]\n"
                                     : "%s: calculated frameNumber=%.0f outside of valid range\n",
                         caller, value, 0, limit - 1);
        return ERR_PARAM_OUT_OF_RANGE;
    }
    *frame = int32_t(value);
    return NO_ERROR;
}

int32_t can_read_ramp_valid(sysInfo *si, int32_t table, uint8_t *valid)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!table_ok(table))
        return ERR_PARAM_OUT_OF_RANGE;
    *valid = 0;
    // With a scanner the ramps are built in, so a table in range is reported valid without a
    // transfer.
    if (sb_inst_has_pi_scanner(si)) {
        *valid = 1;
        return NO_ERROR;
    }
    return can_sdo_read2(CAN_NODE_RAMP, table_index(table), 1, valid, 1, 1, ERR_CAN_SDO_RAMP_ERROR,
                         "can_read_ramp_valid");
}

int32_t can_write_ramp_rate(sysInfo *si, int32_t table, float khz)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!table_ok(table) || !(khz >= 0.0f && khz <= 200.0f))
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[4];
    can_put_float(b, khz * 1000.0f);
    return can_sdo_write2(CAN_NODE_RAMP, table_index(table), 4, b, 4, 1, ERR_CAN_SDO_RAMP_ERROR, "can_write_ramp_rate");
}

int32_t can_write_ramp_data(sysInfo *si, int32_t table, const uint16_t *points)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!table_ok(table) || points == nullptr)
        return ERR_PARAM_OUT_OF_RANGE;
    // Always sends the whole table, so the caller's array must hold 16384 points; no count is
    // passed to check this.
    std::vector<uint8_t> bytes(size_t(CAN_RAMP_POINTS) * 2);
    for (int32_t i = 0; i < CAN_RAMP_POINTS; ++i)
        can_put16(&bytes[size_t(i) * 2], points[i]);
    return can_sdo_write2(CAN_NODE_RAMP, table_index(table), 5, bytes.data(), uint32_t(bytes.size()), 1,
                          ERR_CAN_SDO_RAMP_ERROR, "can_write_ramp_data");
}

int32_t can_write_ramp_trigger(sysInfo *si, int32_t table, const rampInfo *entry)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (!table_ok(table) || entry == nullptr)
        return ERR_PARAM_OUT_OF_RANGE;
    int32_t frame = 0;
    // This node takes frames 0 to 255, without the doubling used for SYSTEM_ARDEN_PH on the PZT
    // nodes.
    int32_t status = can_trigger_frame(entry, 256, false, "can_write_ramp_trigger", &frame);
    if (status != NO_ERROR)
        return status;
    uint8_t b[2];
    can_put16(b, uint16_t(frame));
    return can_sdo_write2(CAN_NODE_RAMP, table_index(table), 2, b, 2, 1, ERR_CAN_SDO_RAMP_ERROR,
                          "can_write_ramp_trigger");
}

int32_t can_ramp_start(sysInfo *si)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (sb_inst_has_pi_scanner(si))
        return can_pi_ramp_start(si);
    const uint8_t one = 1;
    return can_sdo_write2(CAN_NODE_RAMP, 0x2000, 0, &one, 1, 1, ERR_CAN_SDO_RAMP_ERROR, "can_ramp_start");
}

int32_t can_read_ramp_status(sysInfo *si, uint8_t *status)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    // The scanner's answer is 0 or 3, whereas the ramp node's status byte is handed on as read.
    if (sb_inst_has_pi_scanner(si))
        return can_read_pi_ramp_status(si, status);
    return can_sdo_read2(CAN_NODE_RAMP, 0x2000, 0, status, 1, 1, ERR_CAN_SDO_RAMP_ERROR, "can_read_ramp_status");
}

int32_t can_write_ramp_select(sysInfo *si, int32_t table)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    // Must come before the table check: scanner ramps count from 1 and may go past 3, so ramp 10
    // would be refused below, while table 0 is good only for the ramp node.
    if (sb_inst_has_pi_scanner(si))
        return can_write_pi_ramp_select(si, table);
    if (!table_ok(table))
        return ERR_PARAM_OUT_OF_RANGE;
    const uint8_t value = uint8_t(table);
    return can_sdo_write2(CAN_NODE_RAMP, 0x2001, 0, &value, 1, 1, ERR_CAN_SDO_RAMP_ERROR, "can_write_ramp_select");
}
