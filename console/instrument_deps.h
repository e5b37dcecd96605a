// Operations of other subsystems that the console calls and whose modules do not publish them yet;
// declared here until they do (console/instrument_deps_stubs.cpp holds weak stand-ins).
#pragma once

#include <cstdint>

struct sysInfo;

// Ramp registry: removes the ramp held in an instrument slot.
int32_t rr_ramp_delete(sysInfo *si, int32_t slot);
