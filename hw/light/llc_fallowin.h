// The MicroFallowin's serial light attenuator: start-up and level setting through either device
// kind (1 QT300MX, 2 QT300MX_B), and each kind's line protocol on its own serial port.
#pragma once

#include <cstdint>

struct sysInfo;

// By si->llcInstrType: 0 prints "fallowinInitLLC: No LLC hardware.  SW LLC Unavailable." and gives
// 0; 1 and 2 (re)open the port, run the start-up exchange and send the first light-level record's
// llcMin (the port is closed again when that fails); any other kind ERR_INVALID_LLC_INSTR.
int32_t fallowinInitLLC(sysInfo *si);
// Sends "S<level>" and reads its answer; the level becomes the Dunlin register layer's last light
// level once accepted. DUNLIN_ST_NOT_INIT (a register-layer status) when that layer is not
// initialised; 0 for kind 0; ERR_INVALID_LLC_INSTR for an unknown kind.
int32_t fallowinWriteLLC(sysInfo *si, uint16_t level);

// ---- kind 1 (QT300MX) ----
// Each refuses with ERR_INVALID_PARAM when llcInstrType is not 1, and (but for close and open)
// when the port is closed; line failures give ERR_LLC_INSTR_COMM.
int32_t fallowin_llc_close(sysInfo *si);
// 9600 baud 8N1 without XON/XOFF; a failed baud or XON/XOFF setting also writes
// "serial setup failed: <reason>" on standard error. The port is closed after any failure.
int32_t fallowin_llc_open(sysInfo *si);
// The command, with a line feed after an "S" command.
int32_t fallowin_llc_send(sysInfo *si, const char *command);
// The echo (must equal the command), the reply (a number after ':' into *value) and a closing line.
int32_t fallowin_llc_read_reply(sysInfo *si, const char *command, int32_t *value);
// Read time-out 20 s; "F", and "H" when "F" fails. The port stays open on failure.
int32_t fallowin_llc_start(sysInfo *si);

// ---- kind 2 (QT300MX_B) ----
// As for kind 1, with llcInstrType 2.
int32_t fallowin_llc_b_close(sysInfo *si);
// As kind 1 (without the standard-error line), then a read time-out of 40 s.
int32_t fallowin_llc_b_open(sysInfo *si);
// The command, with a carriage return after an "S" command, then a 100 ms pause.
int32_t fallowin_llc_b_send(sysInfo *si, const char *command);
// The echo (an echo not starting like the command ends the exchange successfully, *value left
// alone), an optional empty line, the reply ("H": "Done" or "Pos:..."; else a number after ':'),
// then a 100 ms pause and the discarding of pending input (its failure: ERR_LLC_INSTR_COMM).
int32_t fallowin_llc_b_read_reply(sysInfo *si, const char *command, int32_t *value);
// A lone carriage return, pending input discarded, "F", and "H" when "F" fails; any failure
// closes the port.
int32_t fallowin_llc_b_start(sysInfo *si);
