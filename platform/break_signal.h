// Ctrl-C as a counted break: a SIGINT handler that only increments an atomic counter.
#pragma once

#include <cstdint>

// Installs the SIGINT handler; false when the system refused it.
bool pl_break_install();
// Puts back the SIGINT handling that was in place before pl_break_install.
void pl_break_remove();
// SIGINT handling that ignores the signal, and back to counting (around writes that must not be
// cut short by a break).
void pl_break_ignore();
// Break events counted since the last clear.
uint32_t pl_break_count();
void pl_break_clear();
// Counts one break event as the handler does.
void pl_break_add();
// A descriptor that becomes readable at every break event the handler (or pl_break_add) counts, for a
// wait that must wake at a Ctrl-C whichever thread the signal is delivered to; -1 before the
// handler is first installed. Its bytes mean nothing; pl_break_drain_wake reads them away.
int pl_break_wake_fd();
void pl_break_drain_wake();
