// In-place string edits, the forgiving keyword comparison and the characters of a UTF-8 text, shared by the library and the interpreter.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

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
// The words of a text, as blanks, tabs and line ends part them. Split by hand rather than by a string
// stream, whose word read that runs out of memory ends as at the text's end (the text would be taken
// as shorter than it is): memory that runs out here throws std::bad_alloc.
std::vector<std::string> u_str_words(const std::string &text);
// The whole text of a printf-style format and its arguments, however long; empty when the
// format cannot be formatted. The arguments are not consumed (the list is copied).
std::string u_vformat(const char *format, va_list args);
// A printf-style text formatted into `small` (`room` bytes, on the caller's stack), as a report of
// memory that ran out needs it: only a longer text takes the heap (into *large), and without the heap
// it is cut to fit. The arguments are not consumed. Its bytes and their count.
struct FormattedText {
    const char *text;
    size_t size;
};
FormattedText u_vformat_within(char *small, size_t room, std::string *large, const char *format, va_list args);

// The bytes of the character that starts at text (at most `left` bytes are looked at): the whole
// sequence of a well-formed multi-byte UTF-8 character, else 1 (a byte of any other code page is one
// character). 0 when left is 0.
size_t u_char_bytes(const char *text, size_t left);
// The characters of the first `length` bytes of a text, as a terminal shows them: a UTF-8
// character counts once, every other byte once.
size_t u_text_chars(const char *text, size_t length);
