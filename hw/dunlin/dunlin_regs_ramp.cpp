// Dunlin register layer: the fault mask, loading ramp slots into the board's ramp memory and
// starting them.
#include "hw/dunlin/dunlin_regs.h"

#include <algorithm>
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

// Points scaled at a time before their words are written: a few pages, in the first-level cache.
constexpr int32_t SCALE_RUN = 256;

// A point's 14 value bits times the scale, plus one half (rounded half up by the truncation after).
inline double scaled(uint16_t point, double scale)
{
    return double(point & 0x3FFF) * scale + 0.5;
}

// The ramp-memory words of n points (n at most SCALE_RUN): the scaled value moved to the output range as
// 14 bits, the flag bit 15 kept, bit 14 dropped. Returns how many points from the first are in range (n
// when all are); the words from there on are not to be used. A value's integer part lies in
// 0 .. DUNLIN_SCALED_MAX exactly when the value lies strictly between -1 and DUNLIN_SCALED_MAX + 1 (NaN
// lies nowhere): each value is first held within [-1, DUNLIN_SCALED_MAX + 1] (NaN going to -1), so that
// its truncation is defined, and then tested as a whole number. Neither loop branches on a point, so the
// compiler does them a vector at a time; the first point out of range is searched for only when there is one.
int32_t scale_run(const uint16_t *points, int32_t n, double scale, uint16_t *words)
{
    constexpr double LIMIT = double(DUNLIN_SCALED_MAX) + 1.0;
    int32_t whole[SCALE_RUN];
    for (int32_t i = 0; i < n; ++i)
        whole[i] = static_cast<int32_t>(std::max(-1.0, std::min(scaled(points[i], scale), LIMIT)));
    uint32_t outside = 0;
    for (int32_t i = 0; i < n; ++i) {
        outside |= static_cast<uint32_t>(whole[i]) > static_cast<uint32_t>(DUNLIN_SCALED_MAX);
        const int32_t output = whole[i] + DUNLIN_PZT_RAMP_BASE;
        words[i] = static_cast<uint16_t>((uint32_t(output) & 0x3FFF) | (points[i] & 0x8000));
    }
    if (outside == 0)
        return n;
    int32_t good = 0;
    while (good < n && static_cast<uint32_t>(whole[good]) <= static_cast<uint32_t>(DUNLIN_SCALED_MAX))
        ++good;
    return good;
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

    // A run of points is scaled first, then its words go out one by one; a point out of range ends the
    // load after the words before it, as if each point were scaled as it went.
    const uint32_t start = entry.start;
    uint16_t words[SCALE_RUN];
    uint32_t lowReg = 0;
    for (int32_t base = 0; base < nPoints; base += SCALE_RUN) {
        const int32_t n = nPoints - base < SCALE_RUN ? nPoints - base : SCALE_RUN;
        const int32_t good = scale_run(points + base, n, scale, words);
        for (int32_t i = 0; i < good; ++i) {
            const uint32_t address = start + uint32_t(base + i);
            // The page is selected at the load's first word and at each page's first; the words of a page
            // follow in its registers.
            if (base + i == 0 || address % 8 == 0) {
                if (dunlinSelectWord(address, &lowReg) != DUNLIN_ST_OK)
                    return DUNLIN_ST_REG_FAIL;
            } else {
                lowReg += 2;
            }
            if (dunlinRegWrite(lowReg, static_cast<uint8_t>(words[i] & 0xFF)) != DUNLIN_ST_OK ||
                dunlinRegWrite(lowReg + 1, static_cast<uint8_t>(words[i] >> 8)) != DUNLIN_ST_OK)
                return DUNLIN_ST_REG_FAIL;
            if (dunlinStopAsked())
                return DUNLIN_ST_STOPPED;
        }
        if (good < n) {
            u_print_hook("dunlinRampLoad: scaledValue = %d out of range [0,%d]\n",
                         shown(std::trunc(scaled(points[base + good], scale))), DUNLIN_SCALED_MAX);
            return DUNLIN_ST_RAMP_RANGE;
        }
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
