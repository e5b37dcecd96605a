// The console terminal: whether a stream is a terminal, a peek for a waiting key, and whether a text
// fits on it.
#pragma once

#include <cstdio>
#include <string>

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
// Whether the text fits on the terminal that `stream` writes to, above the line the prompt takes after
// it: each of its lines takes the rows it wraps to at the terminal's width (a tab to the next eighth
// column, a character of several bytes one column). The terminal's size as it gives it, else 24 rows
// of 80 columns.
bool pl_text_fits_terminal(FILE *stream, const std::string &text);
