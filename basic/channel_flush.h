// Writing out what the channels hold at the session's end, before anything that waits on the
// outside: what the program wrote reaches its files first.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes out every file channel, the printer and the log file (not the console's own output). Each
// write is held against the break as any channel write is: one whose reader does not read ends at
// the user's stop or the end's, closed without what it held, and that is reported. A failed write
// otherwise stays on its stream, reported when it is closed. Takes no memory.
void FlushChannels();
// Puts the streams of the open file channels, the printer and the log file into streams (at most
// max of them) and answers how many. Takes no memory.
size_t ChannelStreams(FILE **streams, size_t max);
