// The frame grabber's manual shutter as the hardware layer's light back ends reach it.
#pragma once

#include "instrument/pl_layer.h"  // pl_set_shutter, pl_get_shutter

// Points the hardware layer's shutter hooks at pl_set_shutter and pl_get_shutter.
void pl_install_shutter_hooks();
