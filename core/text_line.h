// Reading one line of a text stream: LF and CR LF line ends alike, over-long lines cut or skipped.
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

// What u_read_line_lf found.
enum u_line_status_t { U_LINE_READ, U_LINE_END, U_LINE_FAILED };
// Reads one line as it stands, its LF kept and a CR before the LF dropped (a CR elsewhere is kept),
// into buf: at most size - 1 bytes (size at least 2) and a zero; the rest of a longer line stays in
// the stream. A read interrupted by a signal is taken up again. *length receives the bytes stored
// (zero bytes in the line count). U_LINE_END when nothing was read, U_LINE_FAILED on a read error
// before anything was read.
u_line_status_t u_read_line_lf(FILE *f, char *buf, size_t size, size_t *length);
// Reads one line of any length as it stands (its LF kept, a CR before the LF dropped), keeping its
// first keep characters in line; *length counts every character of it. False at the end of input
// with nothing read.
bool u_read_line_counted(FILE *f, std::string *line, size_t keep, size_t *length);
// Throws away the rest of a line, its LF included. stop, when given, is asked before every
// character and ends the skip when it answers true (an endless source never gives its LF).
void u_skip_line(FILE *f, bool (*stop)(void *arg) = nullptr, void *arg = nullptr);
// Drops every CR that stands before a LF in a whole text, so CR LF text reads as LF text.
void u_drop_cr_before_lf(std::string &text);
