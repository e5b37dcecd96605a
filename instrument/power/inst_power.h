// Instrument power-on and power-off by board family, the power-supply check, the reconnect, the
// configuration checks that follow a power-on and the comparison with the instrument's EEPROM.
#pragma once

#include <cstdint>

struct sysInfo;

// Switches the instrument on through its board family's routine, then checks that camera, frame
// grabber, light and board software fit together; instrumentOn := 1 when everything passed, 0 when
// anything failed (also for an instrument that was on, whose supplies the family's power-off then
// switches off). A failed check switches the board off again and gives ERR_SB_INST_CONFIG.
// ERR_WRONG_INSTR_BOARD for a board without a routine.
int32_t sb_inst_on(sysInfo *si, uint8_t lenient);
// Switches the instrument off when it is on; instrumentOn := 0 whatever the family's routine
// returned, and its status is returned. An instrument that is off gets only the switching off of the
// supplies a failed power-on switched on and could not switch off (sb_inst_supplies_off).
int32_t sb_inst_off(sysInfo *si);
// The supplies a failed power-on switched on and could not switch off (its board's line would not
// take the request): switched off, on the board's line opened again for it. Nothing, 0, otherwise.
int32_t sb_inst_supplies_off(sysInfo *si);
// Whether a power-on is under way.
bool sb_inst_switching_on();
// The forced end's power-off, on a thread of its own beside a main thread that did not come to its
// own (stuck in a statement, a power-on among them): the board's line taken from whatever waits on
// it (ur_take_line); of a power-on under way, what it switched on (its supplies, once with its failure
// path's switching off, or the bridge's nodes by the CAN power-off); else an instrument that is on
// switched off.
int32_t sb_inst_off_at_forced_end(sysInfo *si);
// The board family's power-supply check: pzt selects the triple (0) or large-aperture (1) PZT,
// strict makes a diffuser-voltage fault count, recover lets the check re-power a tripped PZT.
int32_t sb_inst_power_check(sysInfo *si, uint8_t pzt, uint8_t strict, uint8_t recover);
// Reopens the board's connection (serial port, or the CAN bridge and a new power-on).
int32_t sb_inst_reconnect(sysInfo *si);
// Compares the calibration with the instrument's EEPROM (compare 1) or, on a serial board, copies
// the EEPROM's identity into the record (compare 0). The first mismatch prints its two lines and
// gives ERR_SB_INST_CONFIG; a read failure is returned.
int32_t sb_check_eeprom(sysInfo *si, uint32_t compare);

// The ramp list read at power-on (no usable ramp is no failure), and then the camera's bad pixels,
// which every acquisition tags. The first failure is returned.
int32_t sb_inst_read_ramps(sysInfo *si);
int32_t sb_inst_read_ramps_and_bad_pixels(sysInfo *si);

// Prints "Instrument on at <seconds> <local time>\n" (on non-zero) or "Instrument off at ...".
void sb_inst_time_line(int on);

// ---- private to the power dispatch ----
// The camera, frame-grabber, board-software and light checks of a power-on, and noIntensAvg.
// 0, ERR_SB_INST_CONFIG after its message, or the custom camera's transfer failure.
int32_t sb_inst_check_config(sysInfo *si);
