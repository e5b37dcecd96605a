// The console terminal: whether a stream is a terminal, and a peek for a waiting key.
#pragma once

#include <cstdio>

// True when the stream is open on a terminal.
bool pl_is_terminal(FILE *stream);
// True when standard input is a terminal and input is waiting on it (no wait, nothing read);
// false otherwise.
bool pl_key_waiting();
