// Reading lines of a text stream: LF and CR LF line ends alike, a file's lines within its format's longest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// ---- A configuration or data file, line by line, within its format's longest line ----

// What u_line_next found.
enum u_line_next_t {
    U_NEXT_LINE,      // the line is in the reader
    U_NEXT_END,       // the end of the file: nothing more was read
    U_NEXT_TOO_LONG,  // line `number` is longer than the format allows: refused there, its rest unread
    U_NEXT_STOPPED,   // the user asked to stop (u_abort_requested)
    U_NEXT_FAILED,    // the file could not be read
};

// Reads a file one line at a time, never holding more than the longest line its format allows: a
// longer line is refused as soon as its first character past that is read, so a huge file without a
// line end (a sparse file of gigabytes) or an endless device is neither read to its end nor kept.
// Before its first line and after every 64 KiB read it asks the user's stop (u_abort_requested), so a
// file of countless short lines ends at a Ctrl-C too; and so does a FIFO whose writer falls silent,
// which it waits on in slices, asking the stop between them.
struct u_line_reader_t {
    FILE *f = nullptr;
    size_t longest = 0;    // characters a line may hold, its line feed counted (a CR LF counts one)
    int32_t number = 0;    // the line last read or refused, counted from 1 (a caller may start it on)
    std::string text;      // that line without its line end; a zero byte is a character like any other
    bool ended = false;    // the line ended with a line feed (false: a last line without one)
    uint64_t unasked = 0;  // characters read since the user's stop was last asked
    bool at_start = false; // nothing read yet: a UTF-8 byte-order mark may come first
};

// Sets the reader up over an open stream; longest is at least 1.
void u_line_begin(u_line_reader_t *r, FILE *f, size_t longest);
// Reads the next line, counting it. A CR before the LF is dropped; a CR elsewhere is kept. A UTF-8
// byte-order mark (EF BB BF) before the file's first line (a reader that starts at line 0) is
// dropped, as the editors of other systems write one; bytes that only begin like one stay.
u_line_next_t u_line_next(u_line_reader_t *r);

// ---- A file read by name ----

// The most a configuration text file may hold (a calibration file's bound, and every other's that
// is read whole or kept): a larger one is refused before it is read.
constexpr int64_t U_TEXT_FILE_MAX = int64_t(16) << 20;
// Why a file could not be opened by pl_fopen_regular, from the errno it left, for a message that
// names the file: "it is no regular file (a FIFO or a device is never read)", "it is larger than N
// bytes" (max_bytes), or the system's reason.
std::string u_open_refusal(int err, int64_t max_bytes);
// Says, through the print hook, why the regular-file check refused a file: "Not reading \"%s\": %s\n"
// with the reason above. True when err is that check's (EINVAL, EFBIG); false, saying nothing, for
// any other (a missing file keeps its reader's own message).
bool u_say_open_refusal(const char *path, int err, int64_t max_bytes);
// The status of a file that could not be opened, from the errno the opening left: ERR_NO_MEM when
// memory ran out (for the stream itself), named as memory; else `cannot_open`, the reader's own code.
int32_t u_open_status(int err, int32_t cannot_open);

// ---- Lines of any stream, cut or in pieces ----

// Reads one line into buf (size bytes, at least 2) without its line end (LF, or CR LF). Of a line
// longer than size - 1 characters the rest is read and dropped (so line numbers stay true), and
// *too_long, when given, is set; the user's stop (u_abort_requested) ends that skip, since an
// endless source never gives its line feed. False at the end of input with nothing read.
bool u_read_line(FILE *f, char *buf, size_t size, bool *too_long = nullptr);

// What u_read_line_lf found.
enum u_line_status_t { U_LINE_READ, U_LINE_END, U_LINE_FAILED, U_LINE_STOPPED };
// Reads one line as it stands, its LF kept and a CR before the LF dropped (a CR elsewhere is kept),
// into buf: at most size - 1 bytes (size at least 2) and a zero; the rest of a longer line stays in
// the stream. A read interrupted by a signal is taken up again. *length receives the bytes stored
// (zero bytes in the line count). U_LINE_END when nothing was read, U_LINE_FAILED on a read error
// before anything was read. With stop given, a stream that has nothing to give yet (a terminal, a
// FIFO or a pipe whose writer is silent) is waited on in slices of at most U_LINE_WAIT_SLICE_MS, and
// stop is asked between them: U_LINE_STOPPED when it answers true (what was read of the line is
// dropped).
constexpr int U_LINE_WAIT_SLICE_MS = 100;
u_line_status_t u_read_line_lf(FILE *f, char *buf, size_t size, size_t *length, bool (*stop)(void *arg) = nullptr,
                               void *arg = nullptr);
// Throws away the rest of a line, its LF included. stop, when given, is asked before every
// character and while a silent source keeps the rest back, and ends the skip when it answers true
// (an endless or silent source never gives its LF).
void u_skip_line(FILE *f, bool (*stop)(void *arg) = nullptr, void *arg = nullptr);
// Drops every CR that stands before a LF in a whole text, so CR LF text reads as LF text.
void u_drop_cr_before_lf(std::string &text);
