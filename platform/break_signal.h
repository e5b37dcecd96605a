// Ctrl-C as a counted break: a SIGINT handler that only increments an atomic counter.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Installs the SIGINT handler; false when the system refused it.
bool pl_break_install();
// Puts back the SIGINT handling that was in place before pl_break_install.
void pl_break_remove();
// SIGINT handling that ignores the signal, and back to counting (around writes that must not be
// cut short by a break).
void pl_break_ignore();
// A write held against the break: from pl_break_hold_begin to pl_break_hold_end on the calling
// thread, Ctrl-C is not counted (a break never cuts a write in half) but kept: a Ctrl-C that came
// during a write that went on counts when the hold ends. A write that cannot go on (a reader that
// stopped reading) must not hold the console for ever: at the second Ctrl-C during the hold the descriptors of the listed streams (at most four; null entries are skipped) become
// non-blocking, so the write waiting on one of them fails at once with EAGAIN, and every later one
// too. A Ctrl-C that lands on another thread is passed on to the writing thread. A hold begun
// inside another adds its streams to the outer one's; the outer end gives their waiting back.
void pl_break_hold_begin(FILE *const *streams, size_t count);
// During a hold: whether the user has stopped it (a writer that loops by itself, such as a serial
// line's, asks this between its tries).
bool pl_break_hold_stopped();
// Ends the hold and gives the descriptors their waiting back; true when the user stopped it (an
// inner end: stopped so far). The Ctrl-Cs of a stopped hold are not counted: the caller reports the
// stop, or, when nothing failed after all, counts them (pl_break_add).
bool pl_break_hold_end();
// From any thread, once the session is ending: the held write going on and every one after it stop
// as at the user's second Ctrl-C (a reader that does not read must not hold the end).
void pl_break_hold_stop_every();
// Break events counted since the last clear.
uint32_t pl_break_count();
// The same count read in line, one load: for a check made before every statement of a program.
extern std::atomic<uint32_t> pl_break_counter;
inline uint32_t pl_break_count_inline()
{
    return pl_break_counter.load(std::memory_order_relaxed);
}
void pl_break_clear();
// Counts one break event as the handler does.
void pl_break_add();
// A descriptor that becomes readable at every break event the handler (or pl_break_add) counts, for a
// wait that must wake at a Ctrl-C whichever thread the signal is delivered to; -1 before the
// handler is first installed. Its bytes mean nothing; pl_break_drain_wake reads them away.
int pl_break_wake_fd();
void pl_break_drain_wake();
