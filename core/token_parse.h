// Token parsers for the small text files of the system: the next token of a line (strtok), checked
// against a type and a range, with a two-line complaint when it does not fit.
#pragma once

#include <cstdint>

// The message buffer (null: no message wanted) is cleared at entry and must hold 256 bytes; the
// quantity name is cut to 40 characters in messages. Tokens come from strtok: pass the line to the
// first call and null to the next ones; null delimiters mean " \t".

// The next token as a whole base-10 integer within [minimum, maximum] (INT32_MIN: no minimum,
// INT32_MAX: no maximum). *value is first set to 2147483647. False (and a message) on failure.
bool parse_int_token(char *line, const char *delimiters, const char *name, int32_t minimum, int32_t maximum,
                     char *message, int32_t *value);
// The same with a stop word: a token equal to it fails without a message.
bool parse_int_token(char *line, const char *delimiters, const char *name, int32_t minimum, int32_t maximum,
                     const char *stop_word, char *message, int32_t *value);
// The next token as a decimal floating-point number within [minimum, maximum] (-HUGE_VAL, HUGE_VAL:
// unbounded). *value is first set to HUGE_VAL.
bool parse_double_token(char *line, const char *delimiters, const char *name, double minimum, double maximum,
                        char *message, double *value);
bool parse_double_token(char *line, const char *delimiters, const char *name, double minimum, double maximum,
                        const char *stop_word, char *message, double *value);
// The next token copied into text (maximum + 1 bytes) when it has at most maximum characters;
// false at once for a null text or a maximum below 2. text is first emptied.
bool parse_string_token(char *line, const char *delimiters, const char *name, int32_t maximum, char *message,
                        char *text);
