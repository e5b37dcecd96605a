// A pipe whose reader has gone as a failed write: SIGPIPE ignored, so that writing to a pipe or a
// FIFO nobody reads any more fails with EPIPE (and can be named) instead of ending the process.
#pragma once

#include <cstdio>

// Ignores SIGPIPE from now on; the programs this process starts get the default back
// (pl_run_shell, pl_run_program, the pager). False when the system refused.
bool pl_broken_pipe_ignore();
// Puts back the SIGPIPE handling that was in place before pl_broken_pipe_ignore.
void pl_broken_pipe_restore();
// Whether the stream writes into a pipe (or socket) whose reader has gone: the write that failed on it
// was a broken pipe. Never blocks.
bool pl_stream_reader_gone(FILE *stream);
// Ends the process as a write to a pipe without a reader ends one that does not ignore SIGPIPE
// (the console's own output has gone: nobody reads what it says any more). Nothing is written out
// here (a stream on a reader that does not read would hold the end): what the caller's streams
// hold is the caller's to write out first, without waiting (pl_stream_write_out_now).
[[noreturn]] void pl_broken_pipe_end();
