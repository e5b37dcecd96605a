// Checks shared by the Dunlin API's operations.
#include "hw/dunlin/dunlin_api_checks.h"

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "hw/dunlin/dunlin_regs.h"

namespace {

// Decides from the configuration record which board and light source an instrument has, and turns
// register-layer statuses into library codes and words. The other API operations call these checks
// before touching hardware and pass failed layer statuses through dunlin_hw_fail.
constexpr int32_t kLlcInstrDunlin = 3;  // llcInstrType: the board itself sets the light

}  // namespace

int32_t dunlin_board_check(const sysInfo *si)
{
    // Callers test the result as a truth value, which works because success is 0.
    return si->instrBdType == IB_DUNLIN ? NO_ERROR : ERR_WRONG_INSTR_BOARD;
}

bool dunlin_serial_light(const sysInfo *si)
{
    // Both conditions count: a MicroFallowin with llcInstrType 3 is lit by the board and so is not
    // serial-light.
    return si->systemType == SYSTEM_MICRO_FALLOWIN && si->llcInstrType != kLlcInstrDunlin;
}

bool dunlin_optics_absent(const sysInfo *si)
{
    return dunlin_serial_light(si) || si->systemType == SYSTEM_OBU;
}

int32_t dunlin_hw_fail(const char *operation, int32_t layerStatus)
{
    // The stop is tested first so that it never comes out as ERR_HW_FAIL.
    if (layerStatus == DUNLIN_ST_STOPPED)
        return ERR_WEXHAVEN_ABORTED;
    if (layerStatus == DUNLIN_ST_NOT_INIT)
        u_print_hook("%s: Dunlin board not initialised\n", operation);
    return ERR_HW_FAIL;
}

const char *dunlin_layer_text(int32_t layerStatus)
{
    switch (layerStatus) {
    case DUNLIN_ST_OK: return "no error";
    case DUNLIN_ST_ZOOM_TIMEOUT: return "zoom time-out";
    case DUNLIN_ST_ZOOM_OVERCURRENT: return "zoom over-current";
    case DUNLIN_ST_BAD_SLOT: return "slot outside 0 to 3";
    case DUNLIN_ST_SLOT_NOT_LOADED: return "slot not loaded";
    case DUNLIN_ST_NOT_INIT: return "board not initialised";
    case DUNLIN_ST_REG_FAIL: return "register access failed";
    case DUNLIN_ST_RAMP_RANGE: return "ramp point count or value out of range";
    case DUNLIN_ST_RAMP_FAULT: return "fault present at ramp start";
    case DUNLIN_ST_STOPPED: return "stopped by the user";
    // Keeps the result printable with %s for a status that has no case here.
    default: return "unknown status";
    }
}
