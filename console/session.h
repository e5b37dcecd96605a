// The console session: owns the interpreter context from start-up to shut-down.
#pragma once

#include <cstdint>

constexpr const char *TINKRA_PROGRAM_NAME = "Tinkra";

// Runs one console session on standard input; the program file (or null) is loaded first.
// The option flags (128 bytes, or null) are copied into the interpreter. Always returns 0.
int32_t RunSession(const char *programFile, const uint8_t *options);

// Closes the frame grabber and switches the instrument off when a system record is current.
void ShutdownInstrument();

// Binds the special symbols that do not depend on a system record; every run reset calls it.
void BindGlobalSymbols();

// The build date text shown by "-v" and the banner.
const char *BuildDateText();
