// Dunlin API: the light level through the board, the serial attenuator or the camera shutter,
// and the light-level range.
#include "hw/dunlin/dunlin_api.h"

#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/dunlin/dunlin_api_checks.h"
#include "hw/dunlin/dunlin_regs.h"
#include "hw/light/llc_fallowin.h"
#include "hw/light/llc_qpr.h"

namespace {

// Sends a light level to whichever device lights the instrument and reads it back.
// dunlin_write_llc picks the route from the system type: serial attenuator, QPR path or board
// register. Reading has a separate route only for SYSTEM_OBU; the other two share the level
// remembered by the register layer.
constexpr int32_t kBoardLlcMax = 4095;      // the board's light-level register runs 4095 (dark) to 0
constexpr int32_t kSerialLlcMax = 10000;    // the attenuator's levels

}  // namespace

int32_t dunlin_write_llc(sysInfo *si, int32_t level)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    // The routes branch off before the range check because their limits differ: 5000 is valid for
    // the attenuator but too large for the board.
    if (dunlin_serial_light(si))
        return dunlin_set_llc_level(si, level);
    if (si->systemType == SYSTEM_OBU)
        return qpr_write_llc(si, level);
    if (level < 0 || level > kBoardLlcMax)
        return ERR_PARAM_OUT_OF_RANGE;
    // The register is inverted: level 0 writes 4095, level 1000 writes 3095 and level 4095 writes
    // 0.
    int32_t layer = dunlinWriteLLC(static_cast<uint16_t>(kBoardLlcMax - level));
    return layer == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_write_llc", layer);
}

int32_t dunlin_read_llc(sysInfo *si, uint32_t *level)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    if (si->systemType == SYSTEM_OBU) {
        // Read into a signed local first, so *level changes only on success.
        int32_t qpr = 0;
        int32_t status = qpr_read_llc(si, &qpr);
        if (status == NO_ERROR)
            *level = static_cast<uint32_t>(qpr);
        return status;
    }
    uint16_t last = 0;
    int32_t layer = dunlinReadLLC(&last);
    if (layer != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_llc", layer);
    // The attenuator's level is remembered as it was sent; only the board's register is inverted.
    *level = dunlin_serial_light(si) ? last : static_cast<uint32_t>(kBoardLlcMax - last);
    return NO_ERROR;
}

int32_t dunlin_write_llc_range(sysInfo *si, int32_t range)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    // Answers success without writing, so callers need not tell the systems apart.
    if (dunlin_optics_absent(si))
        return NO_ERROR;
    // Only 1 selects range 1; any other value, such as 2, selects range 0.
    int32_t layer = dunlinWriteLLCRange(range == 1 ? 1 : 0);
    return layer == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_write_llc_range", layer);
}

int32_t dunlin_set_llc_level(sysInfo *si, int32_t level)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    if (level < 0 || level > kSerialLlcMax)
        return ERR_PARAM_OUT_OF_RANGE;
    int32_t status = fallowinWriteLLC(si, static_cast<uint16_t>(level));
    if (status == NO_ERROR)
        return NO_ERROR;
    return dunlin_hw_fail("dunlin_set_llc_level", status);
}
