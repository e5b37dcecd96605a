// The library's operations on a Dunlin instrument board: start-up and shut-down, power and fault
// checks, zoom, shutter, light level, optics status, PZT and ramps. Each answers with a library
// status code; messages go through the print hook.
#pragma once

#include <cstdint>

struct sysInfo;

// ---- start-up and shut-down ----
// The board's start-up step of the instrument power-on: ERR_WRONG_INSTR_BOARD unless the record
// has a Dunlin board; starts the register layer, and on a serial-light MicroFallowin the light
// attenuator (ERR_HW_FAIL when either fails, ERR_WEXHAVEN_ABORTED when the user stopped the
// register layer's start-up).
int32_t dunlin_fault_check(sysInfo *si);
// The same start-up under the name the instrument power-on uses.
int32_t dunlin_power_up(sysInfo *si);
// Light level 0 on a serial-light MicroFallowin, then the register layer's shut-down; nothing on
// another board. Results are not reported.
void dunlin_power_down(sysInfo *si);

// ---- identity and power (no board check) ----
// Board type (register 13) and the two version numbers (low and high half of register 12);
// every output may be null. "Error reading instrument board type" / "... versions" and
// ERR_HW_FAIL on a failed read.
int32_t dunlin_read_eeprom(int32_t *boardType, int32_t *firstVersion, int32_t *secondVersion);
// *fault := 1 (with its message, status 0) when the controller or instrument board supply fails.
int32_t dunlin_instr_power_check(uint32_t *fault);

// ---- zoom ----
int32_t dunlin_change_zoom(sysInfo *si, int32_t position);
// *position := 0 or 1 where the zoom is, 0xFFFFFFFF between positions or without a zoom.
int32_t dunlin_read_zoom(sysInfo *si, uint32_t *position);
int32_t dunlin_zoom_check(sysInfo *si, uint32_t *overCurrent);
int32_t dunlin_zoom_fault_reset(sysInfo *si);

// ---- ramps ----
// Loads the points into a slot with the scale gain / 4095; ERR_RAMP_LOAD for any failure,
// ERR_WEXHAVEN_ABORTED when the user stopped the load.
int32_t dunlin_ramp_load(sysInfo *si, int32_t slot, int32_t gain, int32_t rate, int32_t nPoints,
                         const uint16_t *points);
// Starts a loaded slot after reporting every fault found; ERR_RAMP_BUSY while a ramp runs.
int32_t dunlin_ramp_start(sysInfo *si, int32_t slot);
int32_t dunlin_ramp_idle(uint8_t *idle);

// ---- PZT ----
// The PZT output switched on or off (dunlinPztPower): switching on ends on the user's stop
// (ERR_WEXHAVEN_ABORTED), switching off never does.
int32_t dunlin_pzt_power(sysInfo *si, uint8_t on);
// Mask bit 0: stack fault, bit 1: ground fault (each printed when present).
int32_t dunlin_pzt_fault_check(uint32_t *mask);
int32_t dunlin_pzt_fault_reset();
// Steps the output to value (-8192 to 8191, else ERR_PARAM_OUT_OF_RANGE); the user's stop ends it
// between two steps (ERR_WEXHAVEN_ABORTED).
int32_t dunlin_write_pzt(sysInfo *si, int32_t value);
int32_t dunlin_read_pzt(sysInfo *si, int32_t *value);
int32_t dunlin_read_pzt_power(uint8_t *on);

// ---- light level ----
// Board register (0 to 4095, written as 4095 - level), serial attenuator or camera shutter.
int32_t dunlin_write_llc(sysInfo *si, int32_t level);
// The inverse of dunlin_write_llc; on a serial-light MicroFallowin the level last sent.
int32_t dunlin_read_llc(sysInfo *si, uint32_t *level);
int32_t dunlin_write_llc_range(sysInfo *si, int32_t range);
// The serial attenuator's level, 0 to 10000.
int32_t dunlin_set_llc_level(sysInfo *si, int32_t level);

// ---- shutter and optics status ----
int32_t dunlin_change_shutter(sysInfo *si, int32_t state);
int32_t dunlin_read_shutter(sysInfo *si, uint32_t *state);
// 1 or 2.
int32_t dunlin_read_coherence_mode(sysInfo *si, uint32_t *mode);
// 1 or 2.
int32_t dunlin_read_surface_filter(sysInfo *si, uint32_t *filter);
