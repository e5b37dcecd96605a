// What every serial-board power-on shares: opening the board (port, input, pending error, EEPROM,
// software version) and the power-supply test with its table of check codes by family.
#pragma once

#include <cstdint>

struct sysInfo;

// Closes the board's port when open, opens it, clears its input, reads and translates the board's
// pending error, copies the EEPROM's identity and reads the board software into instrBdSwVers. The
// first failure is returned, or ERR_WEXHAVEN_ABORTED when the user's stop comes between two of these
// exchanges; the port stays as it is then.
int32_t sb_board_open(sysInfo *si);
// The board's power check: code 0 passes; another is translated (its status returned), and for the
// codes of a supply of the record's board family the supply is read and, when the read works, its
// "+12V", "+15V" or "-15V" range line printed.
int32_t sb_supply_test(sysInfo *si);
// The diffuser disc's voltage check (HVT boards): code 20 passes unless strict; another code is
// translated and fails.
int32_t sb_diffuser_check(sysInfo *si, uint8_t strict);
// The +200 V (PZT) supply read and held to [low, high]: outside, "+<label> PS test value ..." and
// ERR_INST_POWER; a failed read returns its status.
int32_t sb_pzt_supply_test(sysInfo *si, int32_t label, int32_t low, int32_t high);
// The light control's mode read from the board into the record, then automatic light control.
int32_t sb_light_mode_auto(sysInfo *si);
// The board's align/view indicator: in view (1) the frame grabber takes the secondary camera.
int32_t sb_select_av_camera(sysInfo *si);
