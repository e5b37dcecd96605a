// The library's numbers as codes, its failure line, and the position read every QSX operation
// shares.
#include <cfloat>

#include "core/err.h"
#include "core/util_time.h"
#include "motion/qsx/qsx_entries.h"

// Translates the library's numbers into the program's codes and provides the error text, the
// failure line and the position read. mc_qsx_failed expects a code that is already mapped and
// returns it unchanged, so a caller can log and return in one statement. mc_qsx_read_position maps
// its result but logs nothing, which leaves the failure line to its caller.
int32_t mc_qsx_map_error(int32_t number)
{
    switch (number) {
    case 0: return 0;
    case 12: return ERR_MC_AXIS_BUSY;
    case 17: return ERR_MC_NO_HOME;
    case 18: case 19: return ERR_MC_AXIS_AT_LIMIT;
    case 21: return ERR_MC_KILL_SWITCH;
    case 22: return ERR_MC_JOYSTICK_ENABLE;
    case 256: case 275: return ERR_MC_COMM;
    case 267: return ERR_MC_AXIS_INACTIVE;
    case 268: case 269: case 270: return ERR_MC_CONFIG;
    case 271: case 274: return ERR_MC_NEEDS_RESET;
    case 276: return ERR_CAN_NODE_NOT_AVAIL;
    case 277: return ERR_MC_CONFIRM_INIT;
    case 278: return ERR_MC_CONFIG_MISSING;
    case 279: return ERR_MC_CONFIG_CORRUPT;
    default: return ERR_MC_MISC;
    }
}

const char *mc_qsx_error_text(qsx_handle_t h)
{
    const char *text = mc_qsx.GetErrorString_BHW != nullptr ? mc_qsx.GetErrorString_BHW(h) : nullptr;
    // Covers both an unbound entry and a null answer, so the %s in mc_qsx_failed never receives a
    // null pointer.
    return text != nullptr ? text : "";
}

int32_t mc_qsx_failed(const char *name, int32_t code, qsx_handle_t h)
{
    u_log_stamped("%s failed: %s; %s\n", name, err_name(code), mc_qsx_error_text(h));
    return code;
}

int32_t mc_qsx_read_position(qsx_handle_t h, uint16_t axis, double *steps)
{
    *steps = DBL_MAX;
    if (mc_qsx.GetCommandedPosition_BHW != nullptr)
        return mc_qsx_map_error(mc_qsx.GetCommandedPosition_BHW(h, axis, steps));
    if (mc_qsx.GetPosition_BHW != nullptr)
        return mc_qsx_map_error(mc_qsx.GetPosition_BHW(h, axis, steps));
    return ERR_MC_NOT_AVAIL;
}
