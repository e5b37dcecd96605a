// The instrument's last safe step: its supplies switched off (the PZT high voltage of a VOVE or HVT
// board, the shutter gate of a TRU board, the Dunlin board's PZT supply), once each time they went
// on, by the power-off's own step, a failed power-on's, or, should the session's end run out its bound
// before either came to it, by the forced end beside it.
#pragma once

#include <cstdint>

struct sysInfo;

// The supplies count as on: a power-on is about to send their switching on (a switching on that was
// sent counts, answered or not). They count so until their switching off is sent.
void inst_supplies_on();
// Whether the supplies count as on: switched on and not yet off.
bool inst_supplies_may_be_on();
// The step that switches the supplies off, of a power-off or of a failed power-on (the calling
// thread's user stop does not cut its exchanges short). Should the forced end have taken the step,
// the caller leaves the instrument and the rest of the end to it, which is ending the process: this
// never returns then.
int32_t inst_supplies_off(sysInfo *si);
// The same step for a failed power-on that switches them off its own way, with the rest of what it
// switched on (the Dunlin board's power-down): the supplies count as off after it.
void inst_supplies_off_by(sysInfo *si, void (*switch_off)(sysInfo *si));
// The forced end's: the supplies switched off unless they are off (a power-off or failed power-on has
// sent their switching off, or nothing switched them on); NO_ERROR then, without a word to the board.
// A serial board's line is taken first from whatever waits on it (ur_take_line), and a step of the
// main thread under way is waited for, so that the switching off goes out once and nothing is
// switched on after it. The calling thread's user stop does not cut its exchange short.
int32_t inst_supplies_off_at_forced_end(sysInfo *si);
