// The LED light source node (61): setup, light level, current limit, forward voltage, PWM frequency.
#include <cmath>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bytes.h"
#include "hw/can/can_hooks.h"
#include "hw/can/can_node_io.h"
#include "hw/can/can_sdo.h"

namespace {

// Sends settings to the LED node and reads its light level back, one SDO object per setting. The
// public functions first test for the CAN board, then check the value against its limit where
// there is one, and only then pack it into bytes, so a refused value never reaches the bus. Writes
// go through led_write, which fixes the node and its error code. can_set_llc_range builds on two
// of the writers to apply a stored pair of current limit and forward voltage.
int32_t led_write(uint16_t index, const uint8_t *b, uint32_t size, const char *caller)
{
    return can_sdo_write2(CAN_NODE_LED, index, 0, b, size, 1, ERR_CAN_SDO_LED_ERROR, caller);
}

}  // namespace

int32_t can_write_led_setup(sysInfo *si, uint8_t setup)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    return led_write(0x2000, &setup, 1, "can_write_led_setup");
}

int32_t can_write_llc(sysInfo *si, uint16_t level, uint8_t inverted)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t b[2];
    // Inversion is a 16-bit complement: level 1000 goes out as 64535. can_read_llc needs the same
    // flag to get 1000 back.
    can_put16(b, inverted ? uint16_t(~level) : level);
    return led_write(0x2001, b, 2, "can_write_llc");
}

int32_t can_read_llc(sysInfo *si, uint16_t *level, uint8_t inverted)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    uint8_t b[2] = {};
    int32_t status = can_sdo_read2(CAN_NODE_LED, 0x2001, 0, b, 2, 1, ERR_CAN_SDO_LED_ERROR, "can_read_llc");
    // A failed read still stores a level, 0 or, inverted, 65535, so only the status tells it from
    // a real one.
    const uint16_t raw = status == NO_ERROR ? can_get16(b) : 0;
    *level = inverted ? uint16_t(~raw) : raw;
    return status;
}

int32_t can_write_llc_avgcurlmt(sysInfo *si, uint16_t limit)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (limit > 1000)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[2];
    can_put16(b, limit);
    return led_write(0x2002, b, 2, "can_write_llc_avgcurlmt");
}

int32_t can_write_llc_fwdvlt(sysInfo *si, uint16_t millivolts)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (millivolts > 10000)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[2];
    can_put16(b, millivolts);
    return led_write(0x2004, b, 2, "can_write_llc_fwdvlt");
}

int32_t can_write_llc_pwmfreq(sysInfo *si, uint32_t hertz)
{
    if (!can_board(si))
        return ERR_WRONG_INSTR_BOARD;
    if (hertz > 1000000)
        return ERR_PARAM_OUT_OF_RANGE;
    uint8_t b[4];
    can_put32(b, hertz);
    return led_write(0x2006, b, 4, "can_write_llc_pwmfreq");
}

int32_t can_set_llc_range(sysInfo *si, int32_t range)
{
    static const char kName[] = "can_set_llc_range";
    int32_t status = can_board(si) ? NO_ERROR : ERR_WRONG_INSTR_BOARD;
    if (status == NO_ERROR) {
        // These values serve a range other than 0 and 1; both pass the writers' limits.
        uint16_t limit = 1000, voltage = 4500;
        if (range == 0 || range == 1) {
            // A selector of 2 or more falls back to the first light source's record.
            const llcInfo &llc = si->llc[si->llcSel < 2 ? si->llcSel : 0];
            limit = llc.avgCurLimit[range].limit;
            voltage = llc.avgCurLimit[range].fwdVoltage;
        }
        // Zero in the record means no write for that setting. The voltage follows only a
        // successful limit write; if the voltage then fails, the new limit stays in the node.
        if (limit != 0)
            status = can_write_llc_avgcurlmt(si, limit);
        if (status == NO_ERROR && voltage != 0)
            status = can_write_llc_fwdvlt(si, voltage);
    }
    if (status != NO_ERROR)
        u_print_hook("%s failed: %s\n", kName, err_name(status));
    return status;
}
