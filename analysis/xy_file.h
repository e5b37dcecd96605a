// The coordinate-pair text file: one "x y" pair per line, read into and written from a pair list.
#pragma once

#include "core/matrix.h"

// Reads every pair of the file into the list (re-sized to the pair count).
// Pairs are separated by blanks, commas or tabs; lines starting with '#' and
// blank lines are skipped. Status: ERR_INVALID_PARAM (no list),
// ERR_CANT_OPEN_FILE (no message), ERR_CANT_READ_FILE after printing
// "Error in data file %s\n" and, for a bad line, "Line %d:\n%s\n" (for a line
// longer than 510 characters, refused at its first character past them, the
// text "(a line longer than 510 characters)"), ERR_WEXHAVEN_ABORTED when the
// user asks to stop while it reads; the list's elements are then freed.
int coord_pair_file_read(const char *path, mt_vector_t *list);

// Writes one "%13.6g %13.6g\n" line per pair. Status: ERR_INVALID_PARAM,
// ERR_CANT_OPEN_FILE, ERR_CANT_WRITE_FILE.
int coord_pair_file_write(const char *path, const mt_vector_t *list);
