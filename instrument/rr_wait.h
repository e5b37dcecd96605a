// Waiting for the instrument's running ramp to end (the ramp registry's wait; stand-in in
// instrument/stubs.cpp until the registry lands).
#pragma once

#include <cstdint>

struct sysInfo;

// Polls up to 20 x seconds times for the ramp to end; 0 or a status.
int32_t rr_wait_ramp_done(sysInfo *si, int32_t seconds);
