// Calibration file tokenizer: the input stream, word/number readers with bound checks, and the read-error reporter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The read-error report of one calibration read: the messages so far, and what the heading of the
// first names: the file when there is one, else the statement text when there is one.
struct sb_read_report_t {
    int32_t count;
    bool has_file;
    bool has_text;
    std::string file;
    std::string text;
};

// The input of one calibration read: the whole file (or one statement) in memory.
// The readers take one character, push back the one just taken and scan numbers.
struct sb_stream_t {
    const char *data;
    size_t len;
    size_t pos;
    sb_read_report_t *report;  // where the readers report; null: a report of its own per message
};

constexpr int SB_EOF = -1;

// The next character (0..255) or SB_EOF.
int sb_getc(sb_stream_t *s);
// Pushes back the character just read by sb_getc (nothing for SB_EOF).
void sb_ungetc(sb_stream_t *s, int c);

// Item classes of sb_peekItem.
enum : int32_t {
    SB_ITEM_END = 0,      // '#', line end or end of input
    SB_ITEM_NUMBER = 1,   // '-', '.' or a digit
    SB_ITEM_WORD = 2,     // a letter
    SB_ITEM_LBRACKET = 3,
    SB_ITEM_COLON = 4,
    SB_ITEM_OTHER = 5,
};

// Every reader returns 0 (or null) and reads nothing when *status is already non-zero;
// on failure it sets *status (ERR_EOF, ERR_EOL, ERR_SB_CALFILE_SYNTAX,
// ERR_SB_CALFILE_VALUE_RANGE) and returns 0 (or null).

// A keyword id, or SB_TOK_EOF, SB_TOK_EOL, SB_TOK_ERROR, SB_TOK_UNKNOWN ("Unrecognized token").
int32_t sb_getToken(sb_stream_t *s, int32_t *status);
// Class of the next item; consumes leading blanks and tabs only.
int32_t sb_peekItem(sb_stream_t *s, int32_t *status);
// A decimal integer in [min, max]; line ends before it are skipped.
int32_t sb_readInt(sb_stream_t *s, int32_t *status, int32_t min, int32_t max);
// A real in the bounds, each end closed or open.
double sb_readDouble(sb_stream_t *s, int32_t *status, double lo, double hi, bool loClosed,
                     bool hiClosed);
double sb_readDoubleIn(sb_stream_t *s, int32_t *status, double lo, double hi);
// A word (quoted or not, at most 81 characters); owned by the caller, released with free().
char *sb_readString(sb_stream_t *s, int32_t *status);

// ---- Read-error reporter ----

// Reports one read error through u_print_hook; the first of the report gets the heading. A null
// report heads every message.
void sb_calReadError(sb_read_report_t *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
