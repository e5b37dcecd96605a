// Stand-ins for instrument operations whose modules have not landed yet; each reports that it is
// missing. Weak, so the real definitions take their place; remove each as soon as it exists.
#include "core/not_implemented.h"
#include "instrument/pl_shutter.h"

__attribute__((weak)) int32_t pl_set_shutter(sysInfo *, double)
{
    return u_not_implemented("pl_set_shutter");
}

__attribute__((weak)) int32_t pl_get_shutter(sysInfo *, double *value)
{
    *value = 0.0;
    return u_not_implemented("pl_get_shutter");
}
