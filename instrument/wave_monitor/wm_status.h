// What the wave monitor reports of itself: the status check, the last sweep's check, switching the
// laser and waiting for it, and reading and printing its calibration into the system record.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"
#include "instrument/wave_monitor/wm_cmds.h"

// With a record the status is read ("MS?"), else the given one is used. require_cal: not calibrated
// gives ERR_WM_INST_NOT_CALIBRATED. Laser on and no error bit: 0; otherwise the flags and one line per
// problem, ERR_HW_FAIL.
int32_t wm_check_status(sysInfo *si, uint8_t require_cal, const wm_status_t *status);
// The last sweep valid: 0; else its line (mode hop, DAC rail) and ERR_HW_FAIL.
int32_t wm_ramp_check(sysInfo *si, const wm_status_t *status);
// Switches the laser and polls once a second until it says so (ERR_WM_LASER_CONTROL_TIMEOUT after 10).
int32_t wm_set_laser_with_wait(si_handle_t handle, uint8_t on);
// Reads status and calibration into the record; a failed read leaves the earlier values.
int32_t wm_read_calibration(sysInfo *si);
// "Wave monitor calibrated <time>" or "not calibrated", the block's values and the system gain.
void wm_print_calibration(const sysInfo *si);
