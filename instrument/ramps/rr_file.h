// The binary ramp file: its 328-byte header field by field in the file's byte orders, the points,
// reading, writing, the header's byte-order swap, a text dump, and where a ramp file's name points.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "instrument/ramps/ramp_records.h"

constexpr int32_t RR_MAGIC = 0x52414D51;   // "RAMQ" at the head of every ramp file
constexpr int RR_HDR_BYTES = 328;
constexpr int32_t RR_MAX_POINTS = 16384;  // points a ramp file may hold

// Writes the header (its magic number set) and header->nPoints points, each most significant byte
// first. The caller's header and points are not changed. 0; ERR_INVALID_PARAM without points or with a
// point count outside 0..16384; ERR_CANT_CREATE_FILE; ERR_CANT_WRITE_FILE (short write or close).
int32_t rr_write_ramp_file(const char *path, const rr_ramp_hdr_t *header, const uint16_t *points);

// Reads a ramp file into *header and, when points is given, a new array of its points (allocation
// hooks; the caller owns it). An array already held by *points is freed first. 0;
// ERR_INVALID_PARAM without a header; ERR_CANT_OPEN_FILE (also for anything but a regular file: a
// FIFO or device); ERR_NOT_A_RAMP_FILE (wrong magic);
// ERR_PREMATURE_EOF (fewer than 4 or 328 header bytes); ERR_CORRUPT_RAMP_FILE (a point count outside
// 0..16384, trigger addresses outside 0 <= start <= end <= nPoints, a clock or camera rate that is not
// a positive number, an update rate or default gain outside 0..65535, or fewer points than
// promised); ERR_NO_MEM. On failure the header is cleared and *points is null.
int32_t rr_read_ramp_file(const char *path, rr_ramp_hdr_t *header, uint16_t **points);

// The checks the reader makes of a header: 0 or ERR_CORRUPT_RAMP_FILE.
int32_t rr_check_ramp_hdr(const rr_ramp_hdr_t *header);

// Reverses, in place, the byte order of the 42 words at offsets 0 to 164 (the big-endian part of the
// file); the same call converts both ways. 0.
int32_t rr_swap_ramp_hdr(rr_ramp_hdr_t *header);

// The header as the file holds it, and back. The buffers hold RR_HDR_BYTES bytes.
void rr_encode_ramp_hdr(const rr_ramp_hdr_t *header, uint8_t *bytes);
void rr_decode_ramp_hdr(const uint8_t *bytes, rr_ramp_hdr_t *header);

// Prints one line per header field ("# first-last  name = value", bytes counted from 1), the spare
// block and the header size; then the points when given: one per line, or ten per line after a
// first line of one.
void rr_print_ramp_hdr(FILE *stream, const rr_ramp_hdr_t *header, const uint16_t *points, uint8_t one_per_line);

// The path of a ramp file name: a name that starts with '.', '/' or '\' stays as it is; any other is
// put in the directory (or in "." when there is none). Backslashes are read as slashes.
std::string rr_ramp_path(const char *dir, const char *name);
