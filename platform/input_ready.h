// Whether input waits on an open descriptor (serial lines and other character devices) or stream.
#pragma once

#include <cstdint>
#include <cstdio>

// True when the descriptor reports no error and at least one byte waits to be read; never blocks.
bool pl_input_waiting(int64_t fd);
// Waits at most timeout_ms until a read of the stream would not wait: characters in its buffer or on
// its descriptor, its end, or an error for the read to report. True then; false when the time ran
// out or a signal (a Ctrl-C) came first. A regular file is always ready.
bool pl_stream_ready(FILE *f, int timeout_ms);
// Whether the stream reads a FIFO that holds nothing and that no writer has opened since it was
// opened here (a read would give its end at once, as if an empty file): no writer has come yet. False
// for anything else, a FIFO whose writer came and went included; never waits.
bool pl_fifo_awaits_writer(FILE *f);
