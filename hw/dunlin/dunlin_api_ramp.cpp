// Dunlin API: loading and starting ramps, and whether a ramp is still running.
#include "hw/dunlin/dunlin_api.h"

#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_api_checks.h"
#include "hw/dunlin/dunlin_regs.h"

namespace {

// Loads ramps into slots, starts them and tells whether one still runs. A slot has to be loaded
// before it can be started, and a start first reads the board's fault bits and goes on only when
// none is set. Layer statuses are narrowed to a few library codes, with the detail printed.
constexpr double kGainFullScale = 4095.0;

// The fault bits reported before a start, in the order they are printed.
struct FaultLine {
    uint8_t bit;
    const char *text;
};
// The table only controls printing: a fault bit without an entry would still block the start, but
// without a message.
constexpr FaultLine kFaultLines[] = {
    {DUNLIN_FAULT_RAMP_BUSY, "dunlin_ramp_start: ramp already in progress\n"},
    {DUNLIN_FAULT_PZT_STACK, "dunlin_ramp_start: pzt stack fault\n"},
    {DUNLIN_FAULT_PZT_GROUND, "dunlin_ramp_start: pzt ground fault\n"},
    {DUNLIN_FAULT_HV_OFF, "dunlin_ramp_start: ramp high voltage off\n"},
    {DUNLIN_FAULT_CTRLR_SUPPLY, "dunlin_ramp_start: controller board power supply fault\n"},
    {DUNLIN_FAULT_INST_SUPPLY, "dunlin_ramp_start: instrument power supply fault\n"},
};

}  // namespace

int32_t dunlin_ramp_load(sysInfo *si, int32_t slot, int32_t gain, int32_t rate, int32_t nPoints,
                         const uint16_t *points)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    // The gain is converted to double before the division, so 4095 gives 1.0 and 2048 about 0.5;
    // an integer division would give 0 for everything below full scale.
    int32_t layer = dunlinRampLoad(slot, double(gain) / kGainFullScale, nPoints, static_cast<uint16_t>(rate), points);
    if (layer == DUNLIN_ST_OK)
        return NO_ERROR;
    if (layer == DUNLIN_ST_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    // Called only for its "not initialised" message; its return value is dropped because a failed
    // load answers ERR_RAMP_LOAD.
    if (layer == DUNLIN_ST_NOT_INIT)
        dunlin_hw_fail("dunlin_ramp_load", layer);
    return ERR_RAMP_LOAD;
}

int32_t dunlin_ramp_start(sysInfo *si, int32_t slot)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    uint8_t faults = 0;
    int32_t layer = dunlinReadRampFaults(&faults);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_ramp_start", layer);
    // Goes through all entries without stopping at the first, so several simultaneous faults are
    // all printed.
    for (const FaultLine &line : kFaultLines) {
        if (faults & line.bit)
            u_print_hook("%s", line.text);
    }
    // Compares for equality, not for the bit: a running ramp alone gives ERR_RAMP_BUSY, while a
    // running ramp with a stack fault falls through to ERR_HW_FAIL.
    if (faults == DUNLIN_FAULT_RAMP_BUSY)
        return ERR_RAMP_BUSY;
    if (faults != 0)
        return ERR_HW_FAIL;

    layer = dunlinRampStart(slot);
    if (layer == DUNLIN_ST_OK)
        return NO_ERROR;
    // A bad or unloaded slot is the caller's mistake, so it is reported as a parameter error
    // instead of a hardware failure.
    if (layer == DUNLIN_ST_BAD_SLOT) {
        u_print_hook("dunlin_ramp_start: invalid slot %d\n", slot);
        return ERR_INVALID_PARAM;
    }
    if (layer == DUNLIN_ST_SLOT_NOT_LOADED) {
        u_print_hook("dunlin_ramp_start: slot %d not initialized\n", slot);
        return ERR_INVALID_PARAM;
    }
    u_print_hook("dunlin_ramp_start: dunlinRampStart failed: %s\n", dunlin_layer_text(layer));
    return dunlin_hw_fail("dunlin_ramp_start", layer);
}

// Inverts the board's busy bit; *idle is left alone when the read fails, so the status has to be
// looked at first.
int32_t dunlin_ramp_idle(uint8_t *idle)
{
    uint8_t busy = 0;
    int32_t layer = dunlinReadRampBusy(&busy);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_ramp_idle", layer);
    *idle = busy ? 0 : 1;
    return NO_ERROR;
}
