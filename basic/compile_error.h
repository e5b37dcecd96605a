// The front end's error reports: CompileError (a message) and CaretError (a caret under the column).
#pragma once

#include <cstdint>

// Echoes the line once when a file is loading, then writes "Error: " and the message on the
// output channel and the log file. Does not flag the line as erroneous.
// Says nothing past a program's too many errors (errorsUnsaid), where the line is kept all the same.
void CompileError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// CompileError for a line that is not stored: said even past too many errors, so that no line of a
// program is ever left out unsaid.
void NotStoredError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Flags the line as erroneous and writes a caret line: "-" up to the column (tabs to the
// next multiple of 8, the prompt's width first at a terminal), "^--- " and the message; only flags
// it past a program's too many errors.
void CaretError(int32_t column, const char *format, ...) __attribute__((format(printf, 2, 3)));
