// Glue between the console, the interpreter and the library: print hook and status checks.
#pragma once

#include <cstdint>

// ---- library output ----
// Installed as u_print_hook: to the printer when open, else to the output channel and the log file.
int BasicPrintHook(const char *format, ...) __attribute__((format(printf, 1, 2)));
// While the session's end switches the instrument off: from HoldPrintsThatWait to WriteHeldPrints,
// what the library says to a printer, log file or output that waits on a reader (a FIFO, a pipe, a
// terminal, a device) is kept, in order, instead of written, so that a reader that does not read can
// never hold the power-off; what goes to regular files is written at once. WriteHeldPrints then writes
// what was kept, as the hook writes it (held against the break), and the hook writes at once again.
void HoldPrintsThatWait();
void WriteHeldPrints();

// ---- library status codes ----
// Returns for 0; otherwise raises BASIC run-time error 114 "Wexhaven: <code name>".
void CheckLibError(int32_t status);
// For a statement or function whose library operation has not landed yet: raises error 114
// "Wexhaven: ERR_NOT_IMPLEMENTED" after its preconditions passed.
[[noreturn]] void NotAvailable();

// Status of the last frame-grabber initialisation of reset (0 at start).
extern int32_t fgInitStatus;

// Prints "Begin %s" / "End %s" once per phase; nothing in the program calls it. The phase is the
// acquisition phase when the name is TRACE_PHASE_ACQUISITION itself; every other name shares one flag.
extern const char TRACE_PHASE_ACQUISITION[];
void TracePhase(const char *phase, int begin);
