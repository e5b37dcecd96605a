// Run-time errors, notes and warnings of the interpreter.
#pragma once

#include <cstdint>

// Run-time error numbers (also BASIC constants).
enum : int32_t {
    BE_DIV0 = 101,
    BE_EOF = 102,
    BE_EXP = 103,
    BE_FLOAT = 104,
    BE_RANGE = 105,
    BE_OPEN = 106,
    BE_READ = 107,
    BE_SUBSCRIPT = 108,
    BE_ALLOC = 109,
    BE_BUS = 111,
    BE_HW = 112,
    BE_MAP = 113,
    BE_WX = 114,
    BE_SEGV = 115,
    BE_ERRNO = 116,
    BE_SERIAL = 117,      // serial channel errors
    BE_USER = 118,        // the error statement
    BE_NOT_FOUND = 200,   // strrepl$ found nothing to replace
    BE_BREAK = 300,       // a first Ctrl-C
    BE_FATAL = 1004,      // run-time errors of the program; never caught
    BE_ABORT = 1005,      // internal errors; never caught
};

// RunWarning levels.
enum : int32_t {
    BW_PLAIN = 1001,
    BW_NOTE = 1002,
    BW_WARNING = 1003,
};

// What RunError throws to abandon the statement; the statement executor
// catches it. caught = 1: the on error handler takes the error.
struct BasicUnwind {
    int caught;
};

[[noreturn]] void RunError(int32_t number, const char *format, ...) __attribute__((format(printf, 2, 3)));
void RunWarning(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Reports an error as RunError does, for a failure outside any statement (between runs, at the
// prompt, while the session ends): no program line, no on error handler, nothing unwound.
void ReportError(int32_t number, const char *format, ...) __attribute__((format(printf, 2, 3)));
