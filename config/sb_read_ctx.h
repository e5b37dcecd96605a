// State of one calibration read shared by the reader and the statement handlers, and the handlers' helpers.
#pragma once

#include <cstdint>

#include "config/sb_token.h"
#include "config/sysinfo.h"

// One calibration read in progress.
struct sb_read_t {
    sysInfo *si;
    sb_stream_t *in;
    int32_t status;       // status of the current statement
    int32_t line;         // statement counter (the line of the messages)
    int badIndex;         // next free cameraBad entry
    // What the file stated, for the checks at its end.
    bool sawInstrComm;    // InstrComm or MacAddress
    bool sawVersion;
    int32_t systemLine;   // line of the system statement, 0 before it (a second one is refused)
    int32_t versionLine;  // line of the Version statement, 0 before it (a second one is refused)
    bool sawInvertData;
    bool sawLlcTarget;
    int llcRangePairs;    // 0, 1 or 2
    int nWavelengths;
    bool sawPifoc;        // Pifoc or PztId
    bool sawWmComm;
    bool sawWmMonOpd;
    bool sawWmSysGain;
    bool sawBpixFile;
};

// Runs the statement that begins with keyword kw (the keyword is read). Sets r->status for
// a failed statement; returns 0, or the status of a sub-record creation that failed, which
// ends the read at once. A keyword that begins no statement: "Unexpected token.".
int32_t sb_statement(sb_read_t *r, int32_t kw);

// ---- Handlers by group (same contract as sb_statement; kw is the statement's keyword) ----
int32_t sb_stmt_identity(sb_read_t *r, int32_t kw);
int32_t sb_stmt_camera(sb_read_t *r);
int32_t sb_stmt_light(sb_read_t *r);
int32_t sb_stmt_llc(sb_read_t *r);
int32_t sb_stmt_scanner(sb_read_t *r, int32_t kw);
int32_t sb_stmt_motion(sb_read_t *r, int32_t kw);
int32_t sb_stmt_wave(sb_read_t *r, int32_t kw);
int32_t sb_stmt_tfx(sb_read_t *r, int32_t kw);
int32_t sb_stmt_enc_zoom(sb_read_t *r, int32_t kw);
// Whether kw is a word of the system statement (the system type).
bool sb_is_system_word(int32_t kw);

// ---- Helpers: each does nothing once r->status is set ----

// Reports a message and fails the statement with status.
void rd_fail(sb_read_t *r, int32_t status, const char *format, ...) __attribute__((format(printf, 3, 4)));
// "Unexpected token." (a keyword that does not belong here).
void rd_unexpected(sb_read_t *r);
int32_t rd_int(sb_read_t *r, int32_t min, int32_t max);
double rd_dbl(sb_read_t *r, double lo, double hi);
// Reads a name into an owned text field, releasing the old text.
void rd_text(sb_read_t *r, char **field);
// A sub-keyword or a word of a fixed set; -1 after "Unexpected end-of-line.",
// "Unexpected end-of-file." or an unknown word.
int32_t rd_keyword(sb_read_t *r);
// Whether an optional number follows on the line: true before a number, false at the end of
// the statement; anything else fails the statement (after message when not null).
bool rd_opt_number(sb_read_t *r, const char *message = nullptr);
// Reads a one-character word (",", "]", ":") and fails with "Syntax error." when it differs.
bool rd_punct(sb_read_t *r, char expected);
// The order rule: a magnification statement must come first, else message and false.
bool rd_need_mags(sb_read_t *r, const char *message);
// A colon-separated span of up to `parts` numbers, each [0, 100], the first being the
// largest unit (unit_seconds lists the seconds of each part). With trailing_number, a number
// after the span ends it. Returns the total seconds.
int64_t rd_time_span(sb_read_t *r, int parts, const int64_t *unit_seconds, bool trailing_number);

// The end-of-file processing of a file read that stopped with status (0 at a normal end):
// the status, ERR_SB_CALFILE_INVALID after any message, the presence checks, then the
// light-level defaults and the zoom and turret corrections.
int32_t sb_read_finish(sb_read_t *r, int32_t status);
