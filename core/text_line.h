// Reading one line of a text stream: LF and CR LF line ends alike, over-long lines cut.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Reads one line into buf (size bytes, at least 2) without its line end (LF, or CR LF). Of a line
// longer than size - 1 characters the rest is read and dropped (so line numbers stay true), and
// *too_long, when given, is set. False at the end of input with nothing read.
bool u_read_line(FILE *f, char *buf, size_t size, bool *too_long = nullptr);
// Reads one whole line, of any length, into line without its line end (LF, or CR LF). False at the
// end of input with nothing read; a last line without a line feed is still a line.
bool u_read_line(FILE *f, std::string &line);
