// The console terminal: whether a stream is a terminal, and a peek for a waiting key.
#pragma once

#include <cstdio>

// True when the stream is open on a terminal.
bool pl_is_terminal(FILE *stream);
// True when standard input is a terminal and input is waiting on it (no wait, nothing read);
// false otherwise.
bool pl_key_waiting();
// Waits until the stream has input to read (what its buffer holds, a line typed, the end of input or
// an error): true. False, at once, when a break (Ctrl-C, platform/break_signal) has been counted and
// not cleared, or as soon as one is: a prompt waiting for a line ends on a Ctrl-C, whichever thread
// the signal reaches.
bool pl_wait_input_or_break(FILE *stream);
// Whether the stream reads a terminal that has hung up (closed while the process ignores SIGHUP): it
// gives nothing but the end of input from now on, however often it is read. Never waits; false for
// a terminal a user may still type on (an end of input there is Ctrl-D).
bool pl_terminal_hung_up(FILE *stream);
