// Power-on, power check and power-off of an instrument on a Dunlin board.
#pragma once

#include <cstdint>

struct sysInfo;

// Powers the board up (down first when it is open), checks the EEPROM's board type, powers the PZT,
// checks the supplies, sets manual light control, opens the shutter, parks a lost zoom at position
// 0 and rebuilds the ramp list. With lenient a refused shutter or zoom move only prints its line.
// On failure: "dunlin_inst_on: <error>", the board powered down.
int32_t dunlin_inst_on(sysInfo *si, uint8_t lenient);
// Supply fault: ERR_INST_POWER. A PZT stack or ground fault re-powers the PZT with recover; a zoom
// motor fault is reset with recover, else ERR_HW_FAIL.
int32_t dunlin_inst_check(sysInfo *si, uint8_t recover);
// PZT power off, the light output to its off level, shutter closed, board powered down.
int32_t dunlin_inst_off(sysInfo *si);
