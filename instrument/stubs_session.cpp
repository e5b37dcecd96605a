// Stand-ins for the instrument operations the console session calls at shut-down; each reports that
// it is missing. Remove one as soon as the real one lands.
#include <cstdint>

#include "core/err.h"
#include "core/hooks.h"

struct sysInfo;

// PIFOC set-up steps of instrument power-on (the console switches both off).
uint8_t pifocCookEnabled = 1;
uint8_t pifocDeglitchEnabled = 1;

int32_t sb_inst_off(sysInfo *)
{
    u_print_hook("sb_inst_off failed: %s\n", err_name(ERR_NOT_IMPLEMENTED));
    return ERR_NOT_IMPLEMENTED;
}
