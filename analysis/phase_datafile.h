// Phase data file: intensity frames and/or a phase map behind a big-endian binary header of format 1, 2 or 3.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/matrix.h"

// Identity record: the file's bytes 10 to 47.
struct dat_ident_t {
    uint16_t code;   // the console writes 3
    char text[30];   // the program's version date text, zero-terminated
    uint16_t aux[3];
};
static_assert(sizeof(dat_ident_t) == 38 && std::is_standard_layout_v<dat_ident_t>);

// The extended header as held in memory: numbers in host order, every 4-byte
// field on a 4-byte boundary, so the record has seven 2-byte gaps the file
// does not have. Byte j lands at file offset 76 + j - 2 * (gaps before j);
// dat_ext_offset gives the record byte of a file offset.
constexpr int32_t DAT_EXT_SIZE = 4036;
struct dat_ext_hdr_t {
    alignas(4) uint8_t bytes[DAT_EXT_SIZE];
};
static_assert(sizeof(dat_ext_hdr_t) == DAT_EXT_SIZE);

// Header formats: magic numbers and header sizes.
constexpr uint32_t DAT_MAGIC_1 = 0x881B036F;
constexpr uint32_t DAT_MAGIC_2 = 0x881B0370;
constexpr uint32_t DAT_MAGIC_3 = 0x881B0371;
constexpr int32_t DAT_HDR_SIZE_SHORT = 834;  // formats 1 and 2
constexpr int32_t DAT_HDR_SIZE_LONG = 4096;  // format 3
constexpr const char *DAT_DEFAULT_NAME = "tinkra.dat";

// The record byte that lands at file offset `file_offset`, or -1 when that
// offset holds no extended-header byte.
int32_t dat_ext_offset(int32_t file_offset);
// Host-order stores into the extended record by file offset (ignored for
// an offset outside the record); the writer turns them big-endian.
void dat_ext_set_u16(dat_ext_hdr_t *ext, int32_t file_offset, uint16_t value);
void dat_ext_set_u32(dat_ext_hdr_t *ext, int32_t file_offset, uint32_t value);
void dat_ext_set_f32(dat_ext_hdr_t *ext, int32_t file_offset, float value);

// The header format an extended record asks for (null: 1): 3 when any record
// byte from 776 on is non-zero, 2 when the 16-bit field at file offset 218 is
// 2 or more, else 1.
int32_t dat_header_format(const dat_ext_hdr_t *ext);

// Writes a data file from scratch: the header, then the intensity block (when
// intens has data), then the phase block (when map has data). ident and ext
// may be null (zeros). Status: ERR_INVALID_PARAM (neither matrix has data, or
// a matrix whose block or byte count the file cannot hold; the file is not
// touched), ERR_CANT_CREATE_FILE, ERR_CANT_WRITE_FILE, ERR_NO_MEM, ERR_WEXHAVEN_ABORTED (the
// user's stop, asked between pieces of the blocks: the old file stays as it was). A path
// starting with the bytes FF FE or FE FF is a UTF-16 path (little- or
// big-endian) from its third byte on.
int dat_write(const char *path, const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
              const mt_matrix_t *map);
int dat_write_file(const char *path, const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
                   const mt_matrix_t *map);
// The same onto the end of an open stream.
int dat_write_stream(FILE *stream, const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
                     const mt_matrix_t *map);

// Builds the packed big-endian header (DAT_HDR_SIZE_LONG + 2 bytes of room;
// the first 834 or 4096 are written) and returns its size to write.
int32_t dat_build_header(const dat_ident_t *ident, const dat_ext_hdr_t *ext, const mt_matrix_t *intens,
                         const mt_matrix_t *map, uint8_t *out);

// count 16-bit values big-endian through a 64 KB staging buffer, the user's stop
// asked between the pieces. 0, ERR_NO_MEM, ERR_CANT_WRITE_FILE, ERR_WEXHAVEN_ABORTED.
int dat_write_intens_block(const uint16_t *values, uint64_t count, FILE *stream);
