// The end of the process by SIGTERM or SIGHUP (a closed terminal): a last clean-up on a thread of its
// own, then the end by that same signal.
#pragma once

// From now on SIGTERM and SIGHUP remove the temporary files this process is writing
// (pl_remove_open_temp_files), run clean_up (on a watcher thread, never in the handler) and then
// end the process by the signal, as it would have ended without this. False when the handler, its
// pipe or its thread cannot be set up (the signals then end the process at once, as before).
bool pl_end_signal_install(void (*clean_up)());
// Puts back the handling of both signals that was in place before and ends the watcher thread.
void pl_end_signal_remove();
