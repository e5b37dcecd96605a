// The power routines of the board families other than the Dunlin board: the serial boards (VOVE,
// HVT, LMW, TRU), the TFX board and the CAN bridge. Until their issues land they are stand-ins in
// instrument/stubs.cpp.
#pragma once

#include <cstdint>

struct sysInfo;

// ---- serial instrument boards ----
int32_t xr_inst_on(sysInfo *si);
int32_t hvt_inst_on(sysInfo *si);
int32_t lmw_inst_on(sysInfo *si);
int32_t tru_inst_on(sysInfo *si);
int32_t vove_inst_off(sysInfo *si);
int32_t hvt_inst_off(sysInfo *si);
int32_t lmw_inst_off(sysInfo *si);
int32_t tru_inst_off(sysInfo *si);
int32_t vove_power_check(sysInfo *si, uint8_t recover);
int32_t hvt_inst_check_power(sysInfo *si, uint8_t large_aperture, uint8_t strict, uint8_t recover);
int32_t lmw_inst_check_power(sysInfo *si, uint8_t strict, uint8_t unused);
int32_t tru_inst_check_power(sysInfo *si);

// ---- what every serial-board power-on shares (the serial-board power issue builds them; until
// then stand-ins in instrument/stubs.cpp) ----
// Closes and opens the board's port, clears its input, translates its pending error, copies the
// EEPROM's identity and reads the board software into instrBdSwVers.
int32_t sb_board_open(sysInfo *si);
// The board's power check with the supply range lines of its family.
int32_t sb_supply_test(sysInfo *si);

// ---- TFX board ----
int32_t tfx_inst_on(sysInfo *si);
int32_t tfx_inst_off(sysInfo *si);
int32_t tfx_inst_check_power(sysInfo *si);

// ---- CAN bridge ----
int32_t can_inst_on(sysInfo *si);
int32_t can_inst_off(sysInfo *si);
int32_t can_check_bridge_status(sysInfo *si, uint8_t recover);
