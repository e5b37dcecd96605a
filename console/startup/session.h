// The console session: owns the interpreter context from start-up to shut-down.
#pragma once

#include <cstdint>

// Runs one console session on standard input; the program file (or null) is loaded first.
// The option flags (128 bytes, or null) are copied into the interpreter. Always returns 0.
int32_t RunSession(const char *programFile, const uint8_t *options);

// Closes the frame grabber and switches the instrument off when a system record is current.
void ShutdownInstrument();

// The build date text shown by "-v" and the banner.
const char *BuildDateText();
