// The frame-buffer file: a camera frame buffer's descriptor and frames on disk.
#pragma once

#include "core/framebuf.h"

// File layout (little-endian): the 32-bit word -1, the 96-byte descriptor in
// the field order of mt_frame_buf_t (the two addresses written as 0), then
// alloc_size bytes of frames. An older form holds the 32-bit width, height and
// frame count, then the 8-bit frames packed.
constexpr uint32_t FB_FILE_DESCRIPTOR_BYTES = 96;

// Writes the buffer. Status: ERR_INVALID_PARAM (no buffer or no frames),
// ERR_CANT_CREATE_FILE, ERR_CANT_WRITE_FILE (a short or failed write),
// ERR_WEXHAVEN_ABORTED (the user's stop, asked between megabytes: the old file
// stays as it was).
int fb_write_file(const char *path, const mt_frame_buf_t *fb);

// Reads a file of either form into fb (which must be initialised; what it held
// is freed): a fresh contiguous buffer is allocated from the file's window,
// frame count and pixel format, and filled frame by frame. Status:
// ERR_CANT_OPEN_FILE, ERR_PREMATURE_EOF (a truncated file), ERR_CANT_READ_FILE
// (a first word below -1, sizes the fields cannot hold or that disagree with
// each other or with the file's length), or the allocation's error. On failure
// the buffer is left freed.
int fb_read_file(const char *path, mt_frame_buf_t *fb);
