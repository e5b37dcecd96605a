// Light-level control on the record: set, read, mode, percent and range conversions of the
// selected light.
#include "instrument/acquire/ac_llc.h"

#include <cmath>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/acquire/can_agc.h"

namespace {

// The lower limit is tested last, so it wins if the two limits ever cross. With limits 0 and 4095,
// a level of 5000 becomes 4095. The narrowing cast relies on both limits lying within 0..65535.
uint16_t clamp_level(const llcInfo *llc, int32_t level)
{
    if (level > llc->llcMax)
        level = llc->llcMax;
    if (level < llc->llcMin)
        level = llc->llcMin;
    return static_cast<uint16_t>(level);
}

// The record's side of a level change.
void record_level(llcInfo *llc, int32_t mode, uint16_t level)
{
    llc->llcMode = mode;
    // The old level must be saved before the next line overwrites it, since ac_llc_restore goes
    // back to this field.
    llc->prevLightLevel = llc->curLightLevel;
    llc->curLightLevel = static_cast<int16_t>(level);
}

}  // namespace

llcInfo *ac_llc_selected(sysInfo *si)
{
    // A selector of 2 or more falls back to record 0.
    return &si->llc[si->llcSel < 2 ? si->llcSel : 0];
}

int32_t ac_llc_set(sysInfo *si, uint16_t level)
{
    llcInfo *llc = ac_llc_selected(si);
    // Clamping comes first so that the board and the record get the same value.
    level = clamp_level(llc, level);
    bool skip = false;
    if (int32_t status = ac_llc_write_board(si, level, &skip))
        return status;
    // A light the board left alone keeps its recorded mode and levels, and the caller still gets
    // NO_ERROR.
    if (!skip)
        record_level(llc, LLC_MANUAL, level);
    return NO_ERROR;
}

void ac_llc_get(sysInfo *si, uint16_t *level)
{
    *level = static_cast<uint16_t>(ac_llc_selected(si)->curLightLevel);
}

int32_t ac_llc_read(sysInfo *si, uint16_t *level)
{
    uint16_t value = 0;
    int32_t status = ac_llc_read_board(si, &value);
    // On failure the caller sees 0, but the record keeps its last known level.
    if (status != NO_ERROR) {
        *level = 0;
        return status;
    }
    // The field is a short, so 40000 is stored as -25536 and comes back as 40000 through the
    // uint16_t casts used elsewhere. prevLightLevel is left alone, so a read does not change what
    // ac_llc_restore returns to.
    ac_llc_selected(si)->curLightLevel = static_cast<int16_t>(value);
    *level = value;
    return NO_ERROR;
}

int32_t ac_llc_mode(sysInfo *si, int32_t mode)
{
    // This test precedes the check for unknown modes, so on a system without automatic control
    // even an unknown mode returns NO_ERROR.
    if (mode != LLC_MANUAL && !sb_inst_has_llc_auto(si))
        return NO_ERROR;
    llcInfo *llc = ac_llc_selected(si);
    uint16_t level = 0;
    if (mode == LLC_AUTO || mode == LLC_AUTO_HI) {
        level = llc->llcTarget;
    } else if (mode == LLC_MANUAL) {
        // This read already stores the measured level in curLightLevel. record_level below then
        // copies it to prevLightLevel too, so after a switch to manual both fields hold the
        // reading.
        if (int32_t status = ac_llc_read(si, &level))
            return status;
    } else {
        return ERR_INVALID_PARAM;
    }
    // These two boards take the mode and the level in one command. Systems that match neither
    // branch get no hardware call for the mode; only the record changes.
    if (si->instrBdType == IB_HVT || si->instrBdType == IB_VOVE) {
        if (int32_t status = qb_write_llcMode(si, mode, level)) {
            u_print_hook("ac_llc_mode: qb_write_llcMode failed\n");
            return status;
        }
    } else if (can_agc_applicable(si) && sb_inst_has_focus_ndw(si)) {
        // The gain control is stopped for every mode, so a change from one automatic mode to the
        // other restarts it with the new mode.
        if (int32_t status = can_agc_stop(si))
            return status;
        if (mode != LLC_MANUAL) {
            if (int32_t status = can_agc_start(si, static_cast<uint32_t>(mode)))
                return status;
        }
    }
    // Reached only when the calls above succeeded, so a failure leaves llcMode as it was.
    record_level(llc, mode, level);
    return NO_ERROR;
}

int32_t ac_llc_read_mode(sysInfo *si, uint16_t *level, uint32_t *mode)
{
    *mode = 0;
    if (int32_t status = ac_llc_read(si, level))
        return status;
    if (si->instrBdType == IB_HVT) {
        int32_t board_mode = 0;
        if (int32_t status = qb_read_llcMode(si, &board_mode))
            return status;
        *mode = static_cast<uint32_t>(board_mode);
    } else if (can_agc_applicable(si)) {
        *mode = can_agc_get_mode();
    }
    return NO_ERROR;
}

void ac_llc_get_pcnt(sysInfo *si, float *percent)
{
    const llcInfo *llc = ac_llc_selected(si);
    // With limits 0 and 1000, a level of 250 reads as 100 * (1000 - 250) / 1000 = 75 %.
    int32_t range = llc->llcMax - llc->llcMin;
    // The record keeps the level in a 16-bit field bound as a short; the level itself is unsigned
    // (a CAN light runs to 65535).
    const int32_t level = static_cast<uint16_t>(llc->curLightLevel);
    // A light without a range has no percent scale: it reads as 0 %.
    *percent = range == 0 ? 0.0f : 100.0f * static_cast<float>(llc->llcMax - level) / static_cast<float>(range);
}

void ac_llc_step_pcnt(sysInfo *si, float *percent)
{
    const llcInfo *llc = ac_llc_selected(si);
    // With limits 0 and 4095 one step is about 0.0244 %.
    int32_t range = llc->llcMax - llc->llcMin;
    *percent = range == 0 ? 0.0f : 100.0f / static_cast<float>(range);
}

int32_t ac_llc_set_pcnt(sysInfo *si, float percent, uint8_t absolute)
{
    // A relative change starts from the recorded level, not from a new hardware reading: -10 at 75
    // % asks for 65 %. The sum is clamped afterwards.
    if (!absolute) {
        float now = 0.0f;
        ac_llc_get_pcnt(si, &now);
        percent += now;
    }
    // The comparison is negated because NaN fails every ordered test; percent < 0 would let it
    // through to the integer cast below, where its result is undefined.
    if (!(percent >= 0.0f))  // also NaN
        percent = 0.0f;
    if (percent > 100.0f)
        percent = 100.0f;
    const llcInfo *llc = ac_llc_selected(si);
    float delta = percent * static_cast<float>(llc->llcMax - llc->llcMin) / 100.0f;
    // With limits 0 and 4095, 50 % gives a delta of 2047.5, which rounds to 2048 steps down from
    // the top: level 2047.
    int32_t steps = static_cast<int32_t>(std::round(delta));  // halves away from zero
    return ac_llc_set(si, static_cast<uint16_t>(llc->llcMax - steps));
}

int32_t ac_llc_restore(sysInfo *si)
{
    // ac_llc_set records the change, so the two levels swap: current 300 and previous 500 become
    // 500 and 300, and a second call goes back to 300.
    return ac_llc_set(si, static_cast<uint16_t>(ac_llc_selected(si)->prevLightLevel));
}

void ac_llc_save(sysInfo *si, ac_llc_state_t *state)
{
    const llcInfo *llc = ac_llc_selected(si);
    *state = ac_llc_state_t{si->llcSel, llc->llcMode, llc->curLightLevel, llc->prevLightLevel};
}

int32_t ac_llc_put_back(sysInfo *si, const ac_llc_state_t *state)
{
    if (si->llcSel != state->sel)
        return NO_ERROR;   // the command chose another light: this one is not its to restore
    llcInfo *llc = ac_llc_selected(si);
    // Only the mode and the current level decide; a different prevLightLevel alone is not put
    // back.
    if (llc->llcMode == state->mode && llc->curLightLevel == state->cur)
        return NO_ERROR;
    // No waits here: the abort that brought us here is still pending and would end them at once.
    int32_t status = state->mode == LLC_MANUAL ? ac_llc_set(si, static_cast<uint16_t>(state->cur))
                                               : ac_llc_mode(si, state->mode);
    if (status != NO_ERROR)
        return status;
    // The calls above shifted the previous level, and an automatic mode put llcTarget in the
    // current one. Both fields are therefore overwritten with the saved values, but only after the
    // hardware call succeeded.
    llc->curLightLevel = state->cur;
    llc->prevLightLevel = state->prev;
    return NO_ERROR;
}

int32_t ac_llc_set_wait(sysInfo *si, uint16_t level)
{
    const llcInfo *llc = ac_llc_selected(si);
    // Clamped before the comparison, so a request beyond a limit counts as unchanged when the
    // light is already at that limit.
    level = clamp_level(llc, level);
    bool refresh = si->instrBdType == IB_HVT || si->instrBdType == IB_CAN || si->instrBdType == IB_TRU;
    // Without the unsigned cast a stored level above 32767 would be negative and never match.
    if (level == static_cast<uint16_t>(llc->curLightLevel) && !refresh)
        return NO_ERROR;
    if (int32_t status = ac_llc_set(si, level))
        return status;
    return ac_llc_wait(si);
}

int32_t ac_llc_from_range(sysInfo *si, double value, double low, double high)
{
    const llcInfo *llc = ac_llc_selected(si);
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    // An empty interval would divide by zero; it maps to llcMin instead.
    double fraction = high == low ? 0.0 : (value - low) / (high - low);
    // Here low maps to llcMin, the reverse of the percent scale. With limits 0 and 4095, 0.25 in
    // 0..1 gives 1023.75, hence level 1024.
    double level = std::round(llc->llcMin + fraction * (llc->llcMax - llc->llcMin));
    return clamp_level(llc, static_cast<int32_t>(level));
}

double ac_llc_to_range(sysInfo *si, int32_t level, double low, double high)
{
    const llcInfo *llc = ac_llc_selected(si);
    int32_t range = llc->llcMax - llc->llcMin;
    // The level is not clamped beforehand, so one outside the light's limits is caught by the
    // tests on the result below. A light without a range gives low.
    double value = range == 0 ? low : low + (level - llc->llcMin) * (high - low) / range;
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

float ac_llc_scale_by_system(const sysInfo *si, uint32_t flag)
{
    bool kq = si != nullptr && sb_code_in(si->systemType, {SYSTEM_CRESTA_6000, SYSTEM_CRESTA_600S, SYSTEM_CRESTA_600P,
                                                           SYSTEM_CRESTA_7000, SYSTEM_CRESTA_700S, SYSTEM_CRESTA_700P});
    if (kq)
        return flag ? 0.5f : 0.01f;
    return flag ? 1.0f : 0.2f;
}
