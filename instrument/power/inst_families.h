// The power routines of the board families other than the Dunlin board: the serial boards (VOVE,
// HVT, LMW, TRU; instrument/power/inst_vove.cpp, inst_hvt.cpp, inst_lmw.cpp, inst_tru.cpp), the TFX
// board (inst_tfx*.cpp) and the CAN bridge (inst_can*.cpp).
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
// Moves a VOVE board's turret (motor 0) to position 1 to 5 and waits up to 8 x 250 ms for it.
int32_t vove_move_turret(sysInfo *si, int32_t position);

// ---- TFX board ----
int32_t tfx_inst_on(sysInfo *si);
int32_t tfx_inst_off(sysInfo *si);
int32_t tfx_inst_check_power(sysInfo *si);

// ---- CAN bridge ----
int32_t can_inst_on(sysInfo *si);
int32_t can_inst_off(sysInfo *si);
int32_t can_check_bridge_status(sysInfo *si, uint8_t recover);
