// Hooks through which the hardware layer reaches the frame grabber's manual shutter (the QPR250
// light level): the instrument layer above fills them at start-up.
#pragma once

#include <cstdint>

struct sysInfo;

struct hw_shutter_hooks_t {
    // Sets the camera's manual shutter; a library status.
    int32_t (*set_shutter)(sysInfo *si, double value);
    // Reads the camera's manual shutter into *value; a library status.
    int32_t (*get_shutter)(sysInfo *si, double *value);
};

// Until the frame grabber layer fills them, both report through u_not_implemented
// ("pl_set_shutter", "pl_get_shutter") and give ERR_NOT_IMPLEMENTED.
extern hw_shutter_hooks_t hw_shutter_hooks;
