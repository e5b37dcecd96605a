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
