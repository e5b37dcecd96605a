// The ramp registry: building a system's ramp list (stand-in in instrument/stubs.cpp until the
// registry lands).
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// Rebuilds the record's ramp list; ERR_NO_RAMP_INFO when no ramp is found.
int32_t rr_get_ramp_info(sysInfo *si);
