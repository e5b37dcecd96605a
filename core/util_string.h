// In-place string edits and the forgiving keyword comparison shared by the library and the interpreter.
#pragma once

#include <cstdarg>
#include <string>

// Upper-cases every character (toupper).
void u_str_upper(char *text);
// Removes leading and trailing blanks, tabs and line feeds (not carriage returns), moving the rest to
// the front; returns the number of characters removed.
int u_str_trim(char *text);
// Removes every white-space character outside double quotes (the quotes stay); returns the number
// removed.
int u_str_squeeze(char *text);
// A new text (through u_calloc_hook; free with u_free_hook) with the first occurrence of pattern
// replaced; null when an argument is null, the pattern does not occur or memory runs out.
char *u_str_replace(const char *text, const char *pattern, const char *replacement);
// -1, 0 or 1: compares a and b after turning the colons of a into blanks, squeezing both and
// upper-casing them. Prints "strxcmp: out of memory\n" and gives 0 when no copy can be made.
int strxcmp(const char *a, const char *b);
// The whole text of a printf-style format and its arguments, however long; empty when the
// format cannot be formatted. The arguments are not consumed (the list is copied).
std::string u_vformat(const char *format, va_list args);
