// Instrument power-on and power-off by board family.
#pragma once

#include <cstdint>

struct sysInfo;

// Switches the instrument of the system off.
int32_t sb_inst_off(sysInfo *si);
