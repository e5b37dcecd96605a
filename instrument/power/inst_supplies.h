// The instrument's last safe step: its supplies switched off (the PZT high voltage of a VOVE or HVT
// board, the shutter gate of a TRU board, the Dunlin board's PZT supply), once for each power-off, by
// the power-off's own step or, should the session's end run out its bound before that power-off came
// to it, by the forced end beside it.
#pragma once

#include <cstdint>

struct sysInfo;

// A power-on or a power-off begins: its supplies are still to go off.
void inst_supplies_on();
// The power-off's step that switches the supplies off (each family routine's). Should the forced end
// have switched them off already, the power-off leaves the instrument and the rest of the end to the
// forced end, which is ending the process: this never returns then.
int32_t inst_supplies_off(sysInfo *si);
// The forced end's: the supplies switched off unless the power-off under way has come to its own
// step (or the family has none); NO_ERROR then, without a word to the board.
int32_t inst_supplies_off_at_forced_end(sysInfo *si);
