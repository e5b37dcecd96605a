// Writing out what the channels hold at the session's end, before anything that waits on the
// outside: what the program wrote reaches its files first.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes out the printer, the log file and every file channel (not the console's own output). Each
// write is held against the break as any channel write is: one whose reader does not read ends at
// the user's stop or the end's. A channel whose write failed (a full disk, a stop) is closed without
// what it held and its failure reported now, as its closing would have reported it: the printer's
// and the log file's each, the first of the file channels'. Takes no memory.
void FlushChannels();
