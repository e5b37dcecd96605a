// The calibration writer's parts: the statements of a record, and their formatting (padded keyword
// fields, reals that read back exactly, names).
#pragma once

#include <cstdint>
#include <string>

#include "config/sysinfo.h"

// Appends "%-22s  " with the keyword, then the values separated by two blanks, then a line feed.
void wr_line(std::string &out, const std::string &keyword, const std::string &values);
// Formats v with format; when that text would read back as another value, the shortest text
// that reads back exactly. The reader multiplies the number it reads by scale; as_float: the
// reader keeps it in single precision.
std::string wr_real(const char *format, double v, double scale = 1.0, bool as_float = false);
std::string wr_int(int64_t v);
// A name in double quotes (a word of 80 or 81 characters without blanks: as it is); false,
// nothing appended, when the reader could not read it back (longer, or holding a double
// quote or a line end).
bool wr_quoted(std::string &out, const char *text);
// A name written plain when it reads back as one word (no blank, tab, double quote or line end,
// at most 81 characters, not starting with a character that begins a comment or punctuation),
// else as wr_quoted writes it; false, nothing appended, when neither reads back.
bool wr_name(std::string &out, const char *text);

// One calibration write in progress: the file written and the errors reported so far (the first
// report carries the heading naming the file).
struct sb_write_t {
    std::string target;  // empty: no file named
    int32_t errors;
};

// Reports one write error: before the first of the write, the heading "Error writing system
// calibration file" with the target (":" alone when there is none).
void sb_calWriteError(sb_write_t *w, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends every statement of the record to out; 0, or the status of the first refusal
// (each refusal is reported through sb_calWriteError and writing goes on).
int32_t sb_write_body(sb_write_t *w, const sysInfo *si, std::string &out);
