// Console prompts: ask the operator for a number, a yes/no answer or a text on standard input.
#pragma once

#include <cstddef>
#include <cstdint>

// Each writes the prompt (a printf format given the variable's current value; null: no prompt) to
// standard output, reads one line, and stores the answer: true. False, with the variable unchanged,
// at the end of input, on an empty line, or when the line does not begin with what is accepted.
bool con_read_double(const char *prompt, double *value);
bool con_read_float(const char *prompt, float *value);       // shown to the prompt as a double
bool con_read_int(const char *prompt, int32_t *value);
bool con_read_short(const char *prompt, int16_t *value);     // read as an int, narrowed to 16 bits
bool con_read_yes_no(const char *prompt, bool *value);       // shown as 'y' or 'n'; y, Y, 1 / n, N, 0
// The line without its line end, at most size - 1 characters, always terminated (size >= 2).
bool con_read_string(const char *prompt, char *buffer, size_t size);
