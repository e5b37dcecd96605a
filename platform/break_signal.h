// Ctrl-C as a counted break: a SIGINT handler that only increments an atomic counter, and the writes
// held against it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Installs the SIGINT handler; false when the system refused it. The thread that installs it is the
// session's: its held writes keep the Ctrl-Cs that come during them (below).
bool pl_break_install();
// Whether the calling thread is the session's (the one that installed the handler; any thread before).
bool pl_break_on_session_thread();
// Puts back the SIGINT handling that was in place before pl_break_install.
void pl_break_remove();
// SIGINT handling that ignores the signal, and back to counting (around writes that must not be
// cut short by a break). The session's end ignores it so to the process's end, once a Ctrl-C has
// nothing left to stop.
void pl_break_ignore();

// ---- writes held against the break ----
// A write held against the break: from pl_break_hold_begin to pl_break_hold_end on the calling
// thread. On the session's thread Ctrl-C is not counted during the hold (a break never cuts a write
// in half) but kept: a Ctrl-C that came during a write that went on counts when the hold ends.
// A write that cannot go on (a reader that stopped reading) must not hold the console for ever: the
// hold is stopped at the user's second Ctrl-C on the session's thread (the Ctrl-Cs counted before the
// hold began and not cleared count with those kept during it: one just before and one during stop
// it, and a hold that begins with two counted is stopped at once), at the fatal break (two Ctrl-Cs
// counted) while another thread holds, and once the session is ending (pl_break_hold_stop_every,
// pl_break_hold_stop_until_lifted). A stop stops every hold then going on, on every thread: the
// descriptors of their streams become non-blocking, so a write waiting on one of them fails at once
// with EAGAIN, and every later one too, until the last hold of that descriptor ends and gives it its
// waiting back. The listed streams (null entries are skipped) are stopped so; `output`, the
// console's own output, only at the end (the session is the user's, a Ctrl-C never closes it). A
// hold begun inside another on the same thread adds its streams to the outer one's; a hold that
// begins once its thread's hold is stopped, or once the session is ending, is stopped at once.
void pl_break_hold_begin(FILE *const *streams, size_t count, FILE *output = nullptr);
// During a hold: whether it has been stopped (a writer that loops by itself, such as a serial
// line's, asks this between its tries).
bool pl_break_hold_stopped();
// Ends the hold and gives the descriptors their waiting back; true when it was stopped (an inner
// end: stopped so far). The Ctrl-Cs of a stopped hold are not counted, and those counted before it
// that stopped it with them are cleared: the caller reports the stop, or, when nothing failed after
// all, counts them (pl_break_add).
bool pl_break_hold_end();
// From any thread, once the session is ending: the held writes going on and every one after them
// stop as at the user's second Ctrl-C, the console's own output included. Nothing more needs to
// reach that output: when it cannot take a byte now (a reader that does not read, a terminal
// stopped with Ctrl-S) it is dropped at once (pl_break_drop_output), so that no write of the end,
// held or not, waits on it.
void pl_break_hold_stop_every();
// The same stop for a while: from an end that begins with a power-off to come, so that no write on a
// reader that does not take its bytes holds that power-off, until pl_break_hold_stop_lift (the
// instrument is off): the held writes that begin after it wait on their readers again, until
// pl_break_hold_stop_every. The console's own output is not dropped for being stalled as it begins:
// only a held write into it that fails meanwhile drops it (an output whose reader reads again later
// gets what the end says after the power-off). What it stopped stays stopped, a dropped output
// stays dropped.
void pl_break_hold_stop_until_lifted();
void pl_break_hold_stop_lift();
// Whether the session is ending and its held writes are being stopped.
bool pl_break_holds_stopping();
// The console's own output from now on leads nowhere (its descriptor is put on /dev/null): a write
// waiting on it goes on into nothing, and so does every later one. What its stream still holds is
// dropped. Only once the session is ending.
void pl_break_drop_output(FILE *output);

// Why a held write was stopped, as messages say it: "stopped by Ctrl-C", or "stopped as the session
// ends" once the session is ending (a kill, a closed terminal, its output's reader gone), whose stop
// no Ctrl-C gave.
const char *pl_break_stop_reason();

// ---- the count ----
// Break events counted since the last clear: the Ctrl-Cs, and two more once the session's end has
// counted its fatal break (pl_break_add_end).
uint32_t pl_break_count();
// Whether any break is pending, read in line, one load: for a check made before every statement of
// a program.
extern std::atomic<uint32_t> pl_break_counter;
inline bool pl_break_pending_inline()
{
    return pl_break_counter.load(std::memory_order_relaxed) != 0;
}
// Clears the Ctrl-Cs counted so far. The end's fatal break stays: every statement and every wait
// after it stops too, whoever clears, until the end's own steps take it back (pl_break_clear_end).
void pl_break_clear();
// Counts one break event as the handler does.
void pl_break_add();
// The session's end counts its fatal break (two breaks, as two Ctrl-Cs) and wakes every wait on the
// break: the running statement stops and the library's waits end. It is kept in the counter itself,
// beside the Ctrl-Cs, so that no clear of theirs, on any thread and at any moment, can take it away.
void pl_break_add_end();
// The end's own steps begin: the end's fatal break and the Ctrl-Cs counted so far have done their work.
void pl_break_clear_end();
// A descriptor that becomes readable at every break event the handler (or pl_break_add) counts, for a
// wait that must wake at a Ctrl-C whichever thread the signal is delivered to; -1 before the
// handler is first installed. Its bytes mean nothing; pl_break_drain_wake reads them away.
int pl_break_wake_fd();
void pl_break_drain_wake();
