// Dunlin register layer: the fault mask, loading ramp slots into the board's ramp memory and
// starting them.
#include "hw/dunlin/dunlin_regs.h"

#include <climits>
#include <cmath>

#include "core/hooks.h"
#include "hw/dunlin/dunlin_regs_state.h"

namespace {

bool valid_slot(int32_t slot)
{
    return slot >= 0 && slot < DUNLIN_RAMP_SLOTS;
}

// The scaled value of a point for the message, kept within what %d can show.
int shown(double scaled)
{
    if (std::isnan(scaled))
        return 0;
    if (scaled < double(INT_MIN))
        return INT_MIN;
    if (scaled > double(INT_MAX))
        return INT_MAX;
    return static_cast<int>(scaled);
}

}  // namespace

int32_t dunlinReadRampFaults(uint8_t *mask)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    uint8_t ramp = 0, power = 0;
    if (dunlinRegRead(DUNLIN_REG_RAMP, &ramp) != DUNLIN_ST_OK || dunlinRegRead(DUNLIN_REG_MOTOR, &power) != DUNLIN_ST_OK)
        return DUNLIN_ST_REG_FAIL;
    uint8_t m = 0;
    if (ramp & DUNLIN_RS_BUSY)
        m |= DUNLIN_FAULT_RAMP_BUSY;
    if (ramp & DUNLIN_RS_STACK_FAULT)
        m |= DUNLIN_FAULT_PZT_STACK;
    if (ramp & DUNLIN_RS_GROUND_FAULT)
        m |= DUNLIN_FAULT_PZT_GROUND;
    if (ramp & DUNLIN_RS_HV_OFF)
        m |= DUNLIN_FAULT_HV_OFF;
    if (!(power & DUNLIN_MS_INST_SUPPLY_OK))
        m |= DUNLIN_FAULT_INST_SUPPLY;
    if (!(power & DUNLIN_MS_CTRLR_SUPPLY_OK))
        m |= DUNLIN_FAULT_CTRLR_SUPPLY;
    *mask = m;
    return DUNLIN_ST_OK;
}

int32_t dunlinRampLoad(int32_t slot, double scale, int32_t nPoints, uint16_t rate, const uint16_t *points)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    if (nPoints > DUNLIN_SLOT_WORDS || nPoints < 1 || points == nullptr)
        return DUNLIN_ST_RAMP_RANGE;
    if (!valid_slot(slot))
        return DUNLIN_ST_BAD_SLOT;

    // The slot's memory is about to change: it is playable again only once every point is in.
    dunlinSlot &entry = dunlinLayer.slots[slot];
    entry.loaded = false;
    entry.start = uint32_t(slot) * DUNLIN_SLOT_WORDS;
    entry.end = entry.start + uint32_t(nPoints) - 1;
    entry.rate = rate;

    for (int32_t i = 0; i < nPoints; ++i) {
        // Rounded half up: the integer part of v lies in 0 .. DUNLIN_SCALED_MAX exactly when v lies
        // strictly between -1 and DUNLIN_SCALED_MAX + 1 (NaN lies nowhere), and the conversion then
        // truncates as the rounding asks, without a call per point.
        const double v = double(points[i] & 0x3FFF) * scale + 0.5;
        if (!(v > -1.0 && v < double(DUNLIN_SCALED_MAX) + 1.0)) {
            u_print_hook("dunlinRampLoad: scaledValue = %d out of range [0,%d]\n", shown(std::trunc(v)),
                         DUNLIN_SCALED_MAX);
            return DUNLIN_ST_RAMP_RANGE;
        }
        int32_t output = static_cast<int32_t>(v) + DUNLIN_PZT_RAMP_BASE;
        uint16_t word = static_cast<uint16_t>((uint32_t(output) & 0x3FFF) | (points[i] & 0x8000));
        uint32_t lowReg = 0;
        if (dunlinSelectWord(entry.start + uint32_t(i), &lowReg) != DUNLIN_ST_OK ||
            dunlinRegWrite(lowReg, static_cast<uint8_t>(word & 0xFF)) != DUNLIN_ST_OK ||
            dunlinRegWrite(lowReg + 1, static_cast<uint8_t>(word >> 8)) != DUNLIN_ST_OK)
            return DUNLIN_ST_REG_FAIL;
        if (dunlinStopAsked())
            return DUNLIN_ST_STOPPED;
    }
    entry.loaded = true;
    return DUNLIN_ST_OK;
}

int32_t dunlinRampStart(int32_t slot)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    if (!valid_slot(slot))
        return DUNLIN_ST_BAD_SLOT;
    const dunlinSlot &entry = dunlinLayer.slots[slot];
    if (!entry.loaded)
        return DUNLIN_ST_SLOT_NOT_LOADED;
    if (dunlinRegWrite16(DUNLIN_REG_RAMP_START, static_cast<uint16_t>(entry.start)) != DUNLIN_ST_OK ||
        dunlinRegWrite16(DUNLIN_REG_RAMP_END, static_cast<uint16_t>(entry.end)) != DUNLIN_ST_OK ||
        dunlinRegWrite16(DUNLIN_REG_RAMP_RATE, entry.rate) != DUNLIN_ST_OK)
        return DUNLIN_ST_REG_FAIL;
    uint8_t faults = 0;
    if (dunlinReadRampFaults(&faults) != DUNLIN_ST_OK)
        return DUNLIN_ST_REG_FAIL;
    if (faults != 0)
        return DUNLIN_ST_RAMP_FAULT;
    if (dunlinRampCtrl(DUNLIN_RC_START, DUNLIN_RC_START) != DUNLIN_ST_OK)
        return DUNLIN_ST_REG_FAIL;
    // From now on the output follows the ramp memory.
    dunlinLayer.pztDirect = false;
    return DUNLIN_ST_OK;
}
