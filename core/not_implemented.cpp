// Stand-ins: the one way a function whose subsystem has not landed yet reports that it is missing.
#include "core/not_implemented.h"

#include "core/err.h"
#include "core/hooks.h"

int32_t u_not_implemented(const char *name)
{
    u_print_hook("%s failed: %s\n", name, err_name(ERR_NOT_IMPLEMENTED));
    return ERR_NOT_IMPLEMENTED;
}
