// Byte-order reversal, point rotation, file copying and long writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reverses in place the bytes of one 2-, 4- or 8-byte value; any other size is a programming error:
// prints "u_swap_bytes: n=%d\n" and ends the process abnormally.
void u_swap_bytes(void *address, int size);
// Rotates (x, y) by angle (radians) about (cx, cy), in place.
void u_rotate_point(double *x, double *y, double cx, double cy, double angle);
// Copies a file, replacing the destination (only once the copy is whole): 0, or prints "u_copy_file failed: win_err = %d\n" with
// the system's error number and returns ERR_CANT_WRITE_FILE. The user's stop (u_abort_requested) is
// asked after every block: ERR_WEXHAVEN_ABORTED, the destination as it was.
int32_t u_copy_file(const char *source, const char *destination);
// Writes count bytes of data to the stream a megabyte at a time, asking the user's stop
// (u_abort_requested) after each: 0, ERR_CANT_WRITE_FILE when a piece is not written whole (errno
// says why), or ERR_WEXHAVEN_ABORTED when the user stopped it (what was written stays written). A
// frame buffer or a map of a large camera is hundreds of megabytes, seconds on a slow disk.
int32_t u_write_block(const void *data, size_t count, FILE *stream);
