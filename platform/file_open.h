// Opening a file the user names without ever waiting in the open: a FIFO without a peer or a
// device that would block is opened at once or refused, and a folder is refused.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens a stream as std::fopen does with mode ("r", "w", "a", each with an optional "+" and "b").
// The open itself never blocks: reading a FIFO that has no writer gives the end of input at once;
// writing one that has no reader fails with ENXIO. A folder fails with EISDIR. A name written ("w",
// "a") that leads to an open descriptor (/dev/stdout, /dev/fd/N, /proc/.../fd/N) is neither emptied
// nor created: one of this process's own is written on where it stands (pl_fopen_own_descriptor),
// another's appended to. The stream is not passed on to child processes. Null (errno set) on failure.
FILE *pl_fopen(const char *path, const char *mode);
// Opens an existing file for reading as pl_fopen does, and refuses (errno EINVAL) anything that is
// no regular file: a FIFO or a device may give no input at once or input that never ends, and a
// reader of a file the program itself keeps must neither hang on it nor read it for ever. With
// max_bytes not negative, a file larger than that is refused too (errno EFBIG), before a byte of it
// is read. The one check for every file read by name, whoever reads it then (a reader of ours or a
// library's that takes the open stream).
FILE *pl_fopen_regular(const char *path, int64_t max_bytes = -1);
// Whether an open stream reads a regular file of at most max_bytes (none when negative): 0, or
// EINVAL for anything that is no regular file, EFBIG for a larger one, errno when it cannot be told.
int pl_regular_within(FILE *stream, int64_t max_bytes = -1);

// Opens what path names (it must exist) for writing in place, never creating it and never
// truncating it: the open a plain write makes, less its surprises, so the file's own permission
// decides. With append, every write goes to its end. The open never waits, as pl_fopen's; a folder
// fails with EISDIR. Null (errno set) on failure.
FILE *pl_fopen_in_place(const char *path, bool append);
// Cuts the regular file a stream writes to its first length bytes (a device or FIFO has nothing to
// cut); the stream then stands at the file's new end. False (errno set) on failure.
bool pl_truncate_stream(FILE *stream, int64_t length = 0);
// Creates path as a new file (mode 0666 less the umask) and opens it for writing; fails (EEXIST)
// when anything stands at that name already. Null (errno set) on failure.
FILE *pl_fopen_new(const char *path);
// A stream that writes through a copy of this process's descriptor fd, at the place the
// descriptor has reached (a file the standard output goes to goes on where the output stands).
// What the streams already writing there hold is written out first, by the writer set with
// pl_fopen_set_own_writer, so the order of the output is kept. Null (errno set: EBADF when fd is
// not open for writing) on failure.
FILE *pl_fopen_own_descriptor(int fd);
// Writes out what the process's streams that lead to the same file as fd hold. The program that
// owns those streams knows them and how a write on them may wait (and be stopped); nothing here
// writes on a stream of its own, and every other stream (a printer or a channel on a reader that
// does not read) is left alone. None (null, the default): nothing is written out first.
using PlOwnWriter = void (*)(int fd);
void pl_fopen_set_own_writer(PlOwnWriter writer);
// Whether the stream writes to the same file as the descriptor fd (the same terminal, pipe, FIFO
// or file); false when either cannot be told.
bool pl_stream_same_file(FILE *stream, int fd);
