// The frame-grabber shutter hooks of the hardware layer and their defaults.
#include "hw/light/shutter_hooks.h"

#include "core/not_implemented.h"

namespace {

int32_t missing_set_shutter(sysInfo *, double)
{
    return u_not_implemented("pl_set_shutter");
}

int32_t missing_get_shutter(sysInfo *, double *value)
{
    *value = 0.0;
    return u_not_implemented("pl_get_shutter");
}

}  // namespace

hw_shutter_hooks_t hw_shutter_hooks = {missing_set_shutter, missing_get_shutter};
