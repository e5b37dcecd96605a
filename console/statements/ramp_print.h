// Ramp printouts: every field of one ramp entry, and the PMI and scan ramp tables of the list.
#pragma once

#include <cstdint>

struct sysInfo;

// Prints entry index field by field: 0; ERR_NO_RAMP_INFO without a list; ERR_PARAM_OUT_OF_RANGE for an
// index outside it.
int32_t PrintRampInfo(sysInfo *si, int32_t index);
// Prints the PMI table (which 0), the scan table (1) or both (-1): 0; ERR_NO_RAMP_INFO without a list.
int32_t PrintRampTable(sysInfo *si, int32_t which);
