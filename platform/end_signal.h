// The end of the process by SIGTERM, SIGHUP (a closed terminal) or SIGQUIT (Ctrl-\), or by the
// broken pipe of its own output: the session is asked to end as `quit` ends it, within a bound, and
// the process then ends by that same signal.
#pragma once

// From now on SIGTERM, SIGHUP and SIGQUIT begin the end of the session (a watcher thread reads them
// through a self-pipe, never the handler): no new temporary file is made any more
// (pl_refuse_temp_files), and two breaks are counted, the fatal break a second Ctrl-C gives, so
// that the running statement stops and the waits that ask the abort hook end. The main thread sees
// pl_end_signal_pending, ends the session in order and calls pl_end_signal_remove and then
// pl_end_signal_finish. Should it not have reached pl_end_signal_remove within
// kEndSignalBoundMs of real time, the watcher says on standard error what did not finish, removes
// the temporary files being written (pl_remove_open_temp_files), runs clean_up and ends the process
// by the signal, as it would have ended without this. A signal the process was started ignoring
// (nohup) stays ignored. False when the handler, its pipe or its thread cannot be set up (the
// signals then end the process at once, as before).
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
// What the main thread is doing on its way to the end, named on standard error should the bound run
// out there ("switching the instrument off"); a text that lives as long as the process.
void pl_end_signal_stage(const char *what);
// When an end has begun: writes out the streams, removes any temporary file still open (nothing
// writes any more) and ends the process by its signal. Returns when no end has begun.
void pl_end_signal_finish();

// How long the main thread has to end the session once a signal asked for it: real time.
constexpr int kEndSignalBoundMs = 10000;
