// Dunlin API: start-up and shut-down, board identity, power checks and the PZT operations.
#include "hw/dunlin/dunlin_api.h"

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_api_checks.h"
#include "hw/dunlin/dunlin_regs.h"
#include "hw/light/llc_fallowin.h"

// Turns the register layer's start-up, shut-down, supply and PZT calls into operations that answer
// with library codes. Operations that take a sysInfo first check for a Dunlin board; those without
// one rely on the layer's own refusal before start-up. Layer failures mostly go through
// dunlin_hw_fail, which keeps a user's stop apart from a hardware failure. The layer has to be
// started before the other operations can reach the board, and it is shut down last.
int32_t dunlin_fault_check(sysInfo *si)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    // Both start-ups name their failing step themselves.
    const int32_t layer = dunlinHwInit();
    // A stop asked for by the user is not a hardware failure, so it gets its own code before the
    // general test below.
    if (layer == DUNLIN_ST_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    if (layer != DUNLIN_ST_OK)
        return ERR_HW_FAIL;
    // The attenuator is started only after the register layer is up, and only where it supplies
    // the light.
    if (dunlin_serial_light(si) && fallowinInitLLC(si) != NO_ERROR)
        return ERR_HW_FAIL;
    return NO_ERROR;
}

int32_t dunlin_power_up(sysInfo *si)
{
    return dunlin_fault_check(si);
}

// Returns silently on another board, so a general shut-down path can call it without knowing the
// board type.
void dunlin_power_down(sysInfo *si)
{
    if (dunlin_board_check(si) != NO_ERROR)
        return;
    // The attenuator takes no more work once the register layer is down.
    if (dunlin_serial_light(si))
        fallowinWriteLLC(si, 0);
    dunlinHwDone();
}

int32_t dunlin_read_eeprom(int32_t *boardType, int32_t *firstVersion, int32_t *secondVersion)
{
    uint8_t type = 0;
    int32_t status = dunlinReadBoardType(&type);
    if (status != DUNLIN_ST_OK) {
        u_print_hook("Error reading instrument board type\n");
        return dunlin_hw_fail("dunlin_read_eeprom", status);
    }
    // The type is handed over before the versions are read, so it is already set even when the
    // version read then fails.
    if (boardType != nullptr)
        *boardType = type;
    uint8_t first = 0, second = 0;
    status = dunlinReadVersions(&first, &second);
    if (status != DUNLIN_ST_OK) {
        u_print_hook("Error reading instrument board versions\n");
        return dunlin_hw_fail("dunlin_read_eeprom", status);
    }
    if (firstVersion != nullptr)
        *firstVersion = first;
    if (secondVersion != nullptr)
        *secondVersion = second;
    return NO_ERROR;
}

// *fault stays 0 when a read fails, so 0 means a good supply only together with NO_ERROR.
int32_t dunlin_instr_power_check(uint32_t *fault)
{
    *fault = 0;
    uint8_t bad = 0;
    int32_t status = dunlinReadCtrlrFault(&bad);
    if (status != DUNLIN_ST_OK) {
        u_print_hook("dunlinReadCtrlrFault failed: %s\n", dunlin_layer_text(status));
        return dunlin_hw_fail("dunlin_instr_power_check", status);
    }
    // A controller fault ends the check here; the instrument board's supply is then not read.
    if (bad) {
        u_print_hook("Controller board power supply fault\n");
        *fault = 1;
        return NO_ERROR;
    }
    status = dunlinReadInstFault(&bad);
    if (status != DUNLIN_ST_OK) {
        u_print_hook("dunlinReadInstFault failed: %s\n", dunlin_layer_text(status));
        return dunlin_hw_fail("dunlin_instr_power_check", status);
    }
    if (bad) {
        u_print_hook("Instrument board power supply fault\n");
        *fault = 1;
    }
    return NO_ERROR;
}

int32_t dunlin_pzt_power(sysInfo *si, uint8_t on)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    int32_t status = dunlinPztPower(on);
    return status == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_pzt_power", status);
}

// The mask is filled only after both reads succeed: stack and ground together give 1 | 2 = 3. If
// the ground read fails it stays 0, even when a stack fault was already printed.
int32_t dunlin_pzt_fault_check(uint32_t *mask)
{
    *mask = 0;
    uint8_t stack = 0, ground = 0;
    int32_t status = dunlinReadStackFault(&stack);
    if (status != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_pzt_fault_check", status);
    if (stack)
        u_print_hook("Dunlin pzt stack fault\n");
    status = dunlinReadGroundFault(&ground);
    if (status != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_pzt_fault_check", status);
    if (ground)
        u_print_hook("Dunlin pzt ground fault\n");
    *mask = (stack ? 1u : 0u) | (ground ? 2u : 0u);
    return NO_ERROR;
}

int32_t dunlin_pzt_fault_reset()
{
    // The ground fault is cleared only when the stack clear succeeded, so the status reported is
    // that of the first failing step.
    int32_t status = dunlinClearStackFault();
    if (status == DUNLIN_ST_OK)
        status = dunlinClearGroundFault();
    return status == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_pzt_fault_reset", status);
}

int32_t dunlin_write_pzt(sysInfo *si, int32_t value)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    // The output is a 14-bit number: anything beyond it would land at the other end of the range.
    if (value < DUNLIN_PZT_MIN || value > DUNLIN_PZT_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    // The range check makes the cast to 16 bits lossless. Without it 8192 (0x2000) would read as
    // -8192 in 14-bit two's complement.
    int32_t status = dunlinPztDacRamp(static_cast<int16_t>(value));
    return status == DUNLIN_ST_OK ? NO_ERROR : dunlin_hw_fail("dunlin_write_pzt", status);
}

// Gives the value the register layer remembers from its last successful write, not a reading of
// the output; *value is untouched on failure.
int32_t dunlin_read_pzt(sysInfo *si, int32_t *value)
{
    if (int32_t status = dunlin_board_check(si))
        return status;
    int16_t last = 0;
    int32_t status = dunlinReadPztDac(&last);
    if (status != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_pzt", status);
    *value = last;
    return NO_ERROR;
}

int32_t dunlin_read_pzt_power(uint8_t *on)
{
    uint8_t hv = 0;
    int32_t status = dunlinReadHvOn(&hv);
    if (status != DUNLIN_ST_OK)
        return dunlin_hw_fail("dunlin_read_pzt_power", status);
    *on = hv ? 1 : 0;
    return NO_ERROR;
}
