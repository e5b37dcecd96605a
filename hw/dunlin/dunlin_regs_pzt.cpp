// Dunlin register layer: the present PZT output, stepped output ramps and PZT power.
#include "hw/dunlin/dunlin_regs.h"

#include "hw/dunlin/dunlin_regs_state.h"

namespace {

// A 14-bit two's-complement number from the low 14 bits of a word.
int16_t from_14_bits(uint16_t word)
{
    int32_t v = word & 0x3FFF;
    return static_cast<int16_t>(v >= 0x2000 ? v - 0x4000 : v);
}

}  // namespace

int32_t dunlinReadPzt(int16_t *value)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    if (dunlinLayer.pztDirect) {
        *value = dunlinLayer.lastPzt;
        return DUNLIN_ST_OK;
    }
    // A ramp drives the output: it is the memory word at the board's current ramp address. A
    // failed read would give a made-up position, so every read is checked.
    uint8_t high = 0, low = 0;
    int32_t status = dunlinRegRead(DUNLIN_REG_RAMP_ADDR + 1, &high);
    if (status == DUNLIN_ST_OK)
        status = dunlinRegRead(DUNLIN_REG_RAMP_ADDR, &low);
    uint32_t lowReg = 0;
    if (status == DUNLIN_ST_OK)
        status = dunlinSelectWord((uint32_t(high) << 8) | low, &lowReg);
    uint8_t wordLow = 0, wordHigh = 0;
    if (status == DUNLIN_ST_OK)
        status = dunlinRegRead(lowReg, &wordLow);
    if (status == DUNLIN_ST_OK)
        status = dunlinRegRead(lowReg + 1, &wordHigh);
    if (status != DUNLIN_ST_OK)
        return status;
    *value = from_14_bits(static_cast<uint16_t>((wordHigh << 8) | wordLow));
    return DUNLIN_ST_OK;
}

namespace {

// The output stepped from the present value to the target; hear_stop: the user's stop ends it
// between two steps.
int32_t ramp_output(int16_t target, bool hear_stop)
{
    int16_t present = 0;
    int32_t status = dunlinReadPzt(&present);
    if (status != DUNLIN_ST_OK)
        return status;
    // Every step is written even after a failed one (the output must still arrive at the
    // target), but the failure is not hidden.
    int32_t result = DUNLIN_ST_OK;
    int32_t step = target >= present ? 1 : -1;
    for (int32_t v = present;; v += step) {
        if (dunlinWritePztDac(static_cast<int16_t>(v)) != DUNLIN_ST_OK)
            result = DUNLIN_ST_REG_FAIL;
        if (v == target)
            break;
        if (hear_stop && dunlinStopAsked())
            return DUNLIN_ST_STOPPED;
    }
    return result;
}

}  // namespace

int32_t dunlinPztDacRamp(int16_t target)
{
    return ramp_output(target, true);
}

int32_t dunlinPztPower(uint8_t on)
{
    if (!dunlinLayer.initialised)
        return DUNLIN_ST_NOT_INIT;
    const uint8_t enables = DUNLIN_RC_PZT_ENABLE_A | DUNLIN_RC_PZT_ENABLE_B;
    int32_t status;
    if (on) {
        // Nothing is enabled after a failed step, nor after the user's stop.
        if ((status = dunlinClearStackFault()) != DUNLIN_ST_OK)
            return status;
        if (dunlinStopAsked())
            return DUNLIN_ST_STOPPED;
        if ((status = dunlinClearGroundFault()) != DUNLIN_ST_OK)
            return status;
        if (dunlinStopAsked())
            return DUNLIN_ST_STOPPED;
        if (dunlinRampCtrl(DUNLIN_RC_HV_ENABLE, DUNLIN_RC_HV_ENABLE) != DUNLIN_ST_OK)
            return DUNLIN_ST_REG_FAIL;
        if (dunlinStopAsked())
            return DUNLIN_ST_STOPPED;
        if ((status = ramp_output(DUNLIN_PZT_RAMP_BASE, true)) != DUNLIN_ST_OK)
            return status;
        if (dunlinStopAsked())
            return DUNLIN_ST_STOPPED;
        if (dunlinRampCtrl(enables, enables) != DUNLIN_ST_OK)
            return DUNLIN_ST_REG_FAIL;
        return DUNLIN_ST_OK;
    }
    // Switching off goes on after a failed step, and whatever the user asks, so that the high
    // voltage is not left on.
    int32_t result = ramp_output(DUNLIN_PZT_MIN, false);
    if (dunlinRampCtrl(enables, 0) != DUNLIN_ST_OK && result == DUNLIN_ST_OK)
        result = DUNLIN_ST_REG_FAIL;
    if (dunlinRampCtrl(DUNLIN_RC_HV_ENABLE, 0) != DUNLIN_ST_OK && result == DUNLIN_ST_OK)
        result = DUNLIN_ST_REG_FAIL;
    return result;
}
