// The PIFOC operation the ramp statements use: switching the scanner between PIFOC and triple PZT.
#pragma once

#include <cstdint>

struct sysInfo;

// Selects the PZT type (1 PIFOC, 2 triple PZT) and, with the PIFOC in use, the offset given by scanType.
int32_t xr_set_pifoc_scan_type(sysInfo *si, int32_t pztType, int32_t scanType);
