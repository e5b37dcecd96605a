// Writing without waiting on a reader: what a process that is ending says and writes out, where a
// pipe, FIFO or terminal nobody reads (a stalled pager, Ctrl-S) must not hold it.
#pragma once

#include <cstdio>

// Writes text to the descriptor as far as it takes it at once: a regular file wholly; a pipe, FIFO,
// terminal or socket only what fits without waiting (nothing when its reader does not read). The
// descriptor's flags are as before afterwards.
void pl_write_now(int fd, const char *text);
// pl_write_now on standard error: what a process that is ending says.
void pl_say_now(const char *text);
// What perror says ("what: " and the system's text of errno, then a new line), on standard error
// as pl_say_now writes it: a library's message that must not wait on a reader that does not read.
// Takes no memory; errno is as before.
void pl_say_error_now(const char *what);
// Writes out what the stream holds as far as its descriptor takes it at once, as pl_write_now does;
// nothing when another thread is writing on it (it holds the stream's lock).
void pl_stream_write_out_now(FILE *stream);
