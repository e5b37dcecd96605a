// The system's error texts and printing a text file through the print hook.
#pragma once

#include <cstddef>
#include <cstdint>

// The system's text for an error number (errno), cut at its first line end; "System error code
// 0x%8.8X" when the system has none. The buffer holds at least 512 bytes.
void sys_error_text(uint32_t code, char *buffer);
// Prints that text and a line feed through u_print_hook.
void sys_error_print(uint32_t code);
// The longest line u_print_file shows, its line feed counted: a listing for the eye, with room for
// any settings line; a file with a longer line is no text to show.
constexpr size_t U_PRINT_FILE_LINE_MAX = 4096;

// Prints a text file line by line through u_print_hook as "%s%s\n" (prefix, line without its line
// end), the last line too when it has no line end; "Cannot read file %s\n" when it cannot be opened.
// A line longer than U_PRINT_FILE_LINE_MAX ends the listing at once with "Line %d of %s is longer than
// %d characters\n", and so does the user's stop.
void u_print_file(const char *path, const char *prefix);
