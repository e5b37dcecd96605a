// The system's error texts and printing a text file through the print hook.
#pragma once

#include <cstdint>

// The system's text for an error number (errno), cut at its first line end; "System error code
// 0x%8.8X" when the system has none. The buffer holds at least 512 bytes.
void sys_error_text(uint32_t code, char *buffer);
// Prints that text and a line feed through u_print_hook.
void sys_error_print(uint32_t code);
// Prints a text file line by line through u_print_hook as "%s%s\n" (prefix, line without its line
// end), the last line too when it has no line end; "Cannot read file %s\n" when it cannot be opened.
void u_print_file(const char *path, const char *prefix);
