// UTF-16 texts of the host services: a character put in front or taken off, the directives of a
// format text, and a formatter that prints narrow formats into UTF-16 texts.
#pragma once

#include <cstdarg>
#include <cstddef>

// A UTF-16 text is marked as such by a byte-order code as its first unit; the formatter puts
// U_WIDE_MARK in front of what it prints, and a text argument that begins with either code is
// taken as UTF-16.
constexpr char16_t U_WIDE_MARK = 0xFFFE;
constexpr char16_t U_WIDE_MARK_SWAPPED = 0xFEFF;

// Puts c in front of the zero-terminated text, which holds at most capacity units with its
// zero; false (the text unchanged) when it would not fit.
bool u_wide_prepend(char16_t *text, size_t capacity, char16_t c);
// Takes the first unit off the text; an empty text stays empty.
void u_wide_drop_first(char16_t *text);

// The directives of a format text: every '%' that is followed neither by a blank nor by a second
// '%' (nor by the end of the text). "%%" counts as none.
int u_format_directive_count(const char *format);
// Whether a text argument (as a pointer to its first bytes) is UTF-16: it begins with one of the
// two byte-order codes. A narrow text of this host (UTF-8) never does.
bool u_text_is_wide(const void *text);
// Whether one of the text arguments (%s) the format takes is UTF-16.
bool u_format_has_wide_text(const char *format, ...);
bool u_vformat_has_wide_text(const char *format, va_list args);

// Prints the narrow format with its arguments into out (capacity units with the zero) as UTF-16,
// U_WIDE_MARK first: narrow text arguments are converted, UTF-16 ones are taken as they are
// without their byte-order code; widths and precisions of texts count UTF-16 units. A '%' before
// a blank is written as it stands, "%%" as one '%'. Returns the units written without the zero,
// or -1 (out empty) when the result does not fit, a narrow text is not valid UTF-8, or the format
// holds a directive this formatter does not know (%n among them).
int u_format_wide(char16_t *out, size_t capacity, const char *format, ...);
int u_vformat_wide(char16_t *out, size_t capacity, const char *format, va_list args);
