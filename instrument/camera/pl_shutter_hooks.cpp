// Connects the hardware layer's shutter hooks to the frame grabber's manual shutter.
#include "hw/light/shutter_hooks.h"
#include "instrument/camera/pl_layer.h"

void pl_install_shutter_hooks()
{
    hw_shutter_hooks.set_shutter = pl_set_shutter;
    hw_shutter_hooks.get_shutter = pl_get_shutter;
}
