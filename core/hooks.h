// Host hooks: how the library prints, asks whether to stop, peeks for a key,
// yields during long waits, and gets memory. The host may replace any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

using u_print_fn = int (*)(const char *format, ...);
using u_abort_fn = int (*)(void *unused);
using u_key_fn = int (*)();
using u_yield_fn = void (*)();

extern u_print_fn u_print_hook;  // every library message; default print_stderr
// The few lines the library puts on standard output itself rather than through the print hook (a
// board's start-up and shut-down failures); default print_stdout. A host whose standard output must
// never be written around its own writes installs its own.
extern u_print_fn u_stdout_hook;
extern u_abort_fn u_abort_hook;  // non-zero: stop the current long operation
extern u_key_fn u_key_hook;      // non-zero: a key press is waiting
extern u_yield_fn u_yield_hook;  // called inside long waits

// The abort hook's answer for the calling thread. A thread that runs on its own beside the user's
// commands (a background regulation) marks itself: the user's stop request is for what the user
// runs, so on a marked thread the answer is always 0. The mark set before is returned, for a step
// that must run whole (a switching off) to put it back after.
int u_abort_requested();
bool u_abort_ignore_on_this_thread(bool ignore);
// The status of a step of a long operation that talks to a device exchange by exchange: the step's
// failure, else ERR_WEXHAVEN_ABORTED when the calling thread's answer says stop, else 0. Asked
// between the exchanges, it ends the operation (through its failure path) without waiting for the
// rest.
int32_t u_abort_after(int32_t status);

extern void *(*u_malloc_hook)(size_t size);
extern void *(*u_realloc_hook)(void *block, size_t size);
extern void *(*u_calloc_hook)(size_t count, size_t size);
extern void (*u_free_hook)(void *block);

int print_stderr(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_stdout(const char *format, ...) __attribute__((format(printf, 1, 2)));
int fprint_flush(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The stream the current print hook writes: stdout for print_stdout, stderr
// for print_stderr, null for any other hook.
FILE *print_hook_stream();
