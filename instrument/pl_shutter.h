// The frame grabber's manual shutter: setting and reading the camera's "MAN SHUTTER" value.
#pragma once

#include <cstdint>

struct sysInfo;

// Sets the manual shutter when the acquisition manager is set up for the system (else nothing, 0).
int32_t pl_set_shutter(sysInfo *si, double value);
// Sets *value to 0, then reads the manual shutter when the acquisition manager is set up.
int32_t pl_get_shutter(sysInfo *si, double *value);
// Points the hardware layer's shutter hooks at the two operations above.
void pl_install_shutter_hooks();
