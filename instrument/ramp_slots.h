// Instrument ramp slots: ramps loaded into the instrument, by slot.
#pragma once

#include <cstdint>

struct sysInfo;

// Removes the ramp held in an instrument slot.
int32_t rr_ramp_delete(sysInfo *si, int32_t slot);
