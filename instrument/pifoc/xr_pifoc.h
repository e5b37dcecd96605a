// The PIFOC operation the ramp statements use: switching the scanner between PIFOC and triple PZT.
#pragma once

#include <cstdint>

struct sysInfo;

// Selects the PZT type (1 PIFOC, 2 triple PZT) and, with the PIFOC in use, the offset given by scanType.
int32_t xr_set_pifoc_scan_type(sysInfo *si, int32_t pztType, int32_t scanType);

// The PIFOC services of serial-board power-on and power-off (stand-ins in instrument/stubs.cpp until
// PIFOC support lands): the record's set-up after power-on, the DAC offset (0 to 65535; wait: until
// it settles), the effective time-on brought up to date (now 0: the current time), the mode from the
// offset, the leakage measured (log_always: logged whatever it is), the information file saved, and
// the time-on printed.
int32_t xr_init_pifoc(sysInfo *si);
int32_t xr_set_pifoc_offset(sysInfo *si, int32_t offset, uint8_t wait);
void xr_update_pifoc_time_on(sysInfo *si, int64_t now);
void xr_update_pifoc_mode(sysInfo *si);
int32_t xr_update_pifoc_leakage(sysInfo *si, uint8_t log_always);
int32_t xr_save_pifoc_info(sysInfo *si);
void xr_print_pifoc_time_on(sysInfo *si);
