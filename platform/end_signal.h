// The end of the process by SIGTERM, SIGHUP (a closed terminal) or SIGQUIT (Ctrl-\), or by the
// broken pipe of its own output: the session is asked to end as `quit` ends it, within a bound, and
// the process then ends by that same signal.
#pragma once

#include <cstdio>

// From now on SIGTERM, SIGHUP and SIGQUIT begin the end of the session (a watcher thread reads them
// through a self-pipe, never the handler): the end is known (pl_end_signal_pending) before anything
// else it does, so that whatever its breaks wake asks that first; while the running statement stops,
// no new temporary file is made (pl_refuse_temp_files); and the end's fatal break is counted
// (pl_break_add_end), so that the running statement stops and the waits that ask the abort hook end.
// The main thread sees pl_end_signal_pending, stops its statement, runs the end's own steps
// (pl_end_signal_steps_begin) and calls pl_end_signal_remove and then pl_end_signal_finish. Should
// it not have reached pl_end_signal_remove within kEndSignalBoundMs of real time, the watcher ends
// the process itself (the forced end): it says on standard error what did not finish, kills the
// programs the console waits for or ended, with what they started (pl_end_children_now), writes out
// what it can of every stream the console keeps open (pl_end_signal_keep_stream) and of the standard
// output, switches the instrument off when the main thread had not begun to (pl_end_signal_switch_off),
// or its supplies when the main thread's power-off has not finished (pl_end_signal_last_safe_step),
// removes the temporary files being written (pl_remove_open_temp_files), runs clean_up and ends the
// process by the signal, as it would have ended without this. Nothing the forced end writes waits
// on a reader, and each of its steps that may wait has a bound of its own. A signal the process was
// started ignoring (nohup) stays ignored. False when the handler, its pipe or its thread cannot be
// set up (the signals then end the process at once, as before).
bool pl_end_signal_install(void (*clean_up)());
// Puts back the handling of the signals that was in place before and ends the watcher thread. Once
// an end has begun, this is the main thread's word that its part is done: the watcher's bound
// stops. (Should the bound have run out already, the watcher is ending the process: this waits for it.)
void pl_end_signal_remove();
// The signal whose end has begun (SIGPIPE for pl_end_session's), or 0 while the session goes on.
int pl_end_signal_pending();
// Begins the same end from the main thread, for signo (the console's own output has lost its
// reader: SIGPIPE). False when no watcher is installed: nothing has begun.
bool pl_end_session(int signo);
// The main thread has left the statement (`quit`, the end of input, or the end a signal began): what
// runs now are the end's own steps, which write their files as `quit` does. The breaks counted so far,
// the end's fatal break among them, have done their work and are cleared (pl_break_clear_end); new
// temporary files are made again for the rest of the process (pl_allow_temp_files_to_the_end); an end
// signal that comes from now on stops nothing the steps do but starts the bound (and the stop of held
// writes at its half) all the same.
void pl_end_signal_steps_begin();
// What the main thread is doing on its way to the end, named on standard error should the bound run
// out there ("switching the instrument off"); a text that lives as long as the process.
void pl_end_signal_stage(const char *what);
// The power-off the forced end runs when the main thread has not begun its own (null: none): on a
// thread of its own, marked as the forced end's (pl_end_signal_forced_here), for at most
// kForcedSwitchOffBoundMs, with new temporary files allowed (an information file).
void pl_end_signal_switch_off(void (*switch_off)());
// The main thread begins its own power-off: the forced end will not run one. Should the forced end
// have taken it already (the main thread came free past the bound), the main thread leaves the
// instrument and the rest of the end to it: this waits for it to end the process and never returns.
void pl_end_signal_take_switch_off();
// The instrument's last safe step (its supplies switched off) the forced end runs as it runs its
// power-off, when the main thread has begun its own power-off and the bound runs out before that is
// done (pl_end_signal_power_off_done): a board too slow for the bound leaves its supplies on no more.
// The step itself sends nothing the power-off has sent already.
void pl_end_signal_last_safe_step(void (*step)());
// Whether the instrument is on (null: never asked): an end that begins with it on, before the power-off
// is done, stops the held writes at once (pl_break_hold_stop_until_lifted) rather than at half the
// bound, so that no reader that does not take its bytes (the running statement's, a prompt's, an
// echo's, the console's own output) holds the power-off. Asked from the thread that begins the end.
void pl_end_signal_instrument_on(bool (*is_on)());
// The main thread's power-off is done: the stop of the held writes made for it is lifted (those that
// follow wait on their readers until half the bound), and the forced end takes no step of the
// instrument any more.
void pl_end_signal_power_off_done();
// Once the forced end has begun, the calling thread leaves the rest of the end to it (the world's
// stop, which the forced end's clean-up does): it waits for the process to end. Returns at once
// otherwise.
void pl_end_signal_leave_to_forced_end();
// A stream the console owns (a file channel, the printer, the log file), kept from its opening to its
// closing: the forced end writes out what it holds, as far as its reader takes it at once (a regular
// file wholly). False (errno ENOMEM) when it cannot be kept: the opener closes it and fails.
bool pl_end_signal_keep_stream(FILE *stream);
// Forgets a kept stream; called before it is closed (a stream not kept is passed over).
void pl_end_signal_forget_stream(FILE *stream);
// Whether the calling thread is the forced end's: what it says must go to standard error without
// waiting on a reader (pl_write_now), since the main thread may be stuck in a write.
bool pl_end_signal_forced_here();
// When an end has begun: writes out the streams without waiting on their readers, removes any
// temporary file still open (nothing writes any more) and ends the process by its signal. Returns
// when no end has begun.
void pl_end_signal_finish();

// How long the main thread has to end the session once a signal asked for it: real time.
constexpr int kEndSignalBoundMs = 10000;
// How long the forced end's power-off may take.
constexpr int kForcedSwitchOffBoundMs = 3000;
