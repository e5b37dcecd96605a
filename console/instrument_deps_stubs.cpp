// Weak stand-ins for operations of other subsystems the console calls before their modules land;
// the real definitions replace them at link time. Remove each as soon as the real one exists.
#include "console/instrument_deps.h"
#include "core/err.h"
#include "core/hooks.h"

__attribute__((weak)) int32_t rr_ramp_delete(sysInfo *, int32_t)
{
    u_print_hook("rr_ramp_delete failed: %s\n", err_name(ERR_NOT_IMPLEMENTED));
    return ERR_NOT_IMPLEMENTED;
}
