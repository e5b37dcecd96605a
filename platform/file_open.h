// Opening a file the user names without ever waiting in the open: a FIFO without a peer or a
// device that would block is opened at once or refused, and a folder is refused.
#pragma once

#include <cstdio>

// Opens a stream as std::fopen does with mode ("r", "w", "a", each with an optional "+" and "b").
// The open itself never blocks: reading a FIFO that has no writer gives the end of input at once;
// writing one that has no reader fails with ENXIO. A folder fails with EISDIR. The stream is not
// passed on to child processes. Null (errno set) on failure.
FILE *pl_fopen(const char *path, const char *mode);
// Opens an existing file for reading as pl_fopen does, and refuses (errno EINVAL) anything that is
// no regular file: a FIFO or a device may give no input at once or input that never ends, and a
// reader of a file the program itself keeps must neither hang on it nor read it for ever.
FILE *pl_fopen_regular(const char *path);
