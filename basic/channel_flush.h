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
// Puts the streams of the open file channels, the printer and the log file into streams (at most
// max of them) and answers how many. Takes no memory.
size_t ChannelStreams(FILE **streams, size_t max);
// Writes out what the output, the printer, the log file and every file channel hold as far as each
// takes it at once (a regular file wholly; a pipe, FIFO or terminal without waiting on its reader):
// for a process that ends at once, with no orderly end to write them out. Takes no memory.
void WriteOutChannelsNow();
