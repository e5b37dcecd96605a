// The absolute wavelength meter: its interface library loaded at run time from the path the system
// calibration names (kept loaded once it works), one measurement taken before a sweep, and the seven
// readings of the last measurement.
#pragma once

#include <cstdint>

struct sysInfo;

constexpr int32_t AWM_INTERFACE_VERSION = 1;
constexpr int32_t AWM_N_READINGS = 7;   // vacuum and air wavelength, power, temperature, pressure, humidity, quality
constexpr double AWM_ACQUIRE_TIMEOUT = 5.0;

// Loads the library named by awmDll (awmType 1) and installs the callbacks; 0 or
// ERR_AWM_INITIALIZE_FAILED after its line.
int32_t awm_initialize(sysInfo *si);
// One measurement (loading the library first when needed); the readings the library offers are kept.
// 0, ERR_AWM_INITIALIZE_FAILED or ERR_AWM_ACQUIRE_FAILED.
int32_t awm_acquire(sysInfo *si);
// The seven readings of the last measurement (HUGE_VAL where none was read).
void awm_get_readings(double out[AWM_N_READINGS]);
// Forgets every entry point.
void awm_clear_entry_points();
