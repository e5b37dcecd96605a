// Checks shared by the Dunlin API's operations: the board, the system variants without the
// board's optics, and the library code and words of a register-layer failure.
#pragma once

#include <cstdint>

struct sysInfo;

// ERR_WRONG_INSTR_BOARD unless the record's board is a Dunlin board, else 0.
int32_t dunlin_board_check(const sysInfo *si);
// A MicroFallowin whose light comes from a serial attenuator.
bool dunlin_serial_light(const sysInfo *si);
// A system without the board's optics (zoom, shutter, light range, coherence, surface filter):
// the serial-light MicroFallowin and the QPR250.
bool dunlin_optics_absent(const sysInfo *si);
// ERR_HW_FAIL for a failed register-layer status (ERR_WEXHAVEN_ABORTED for a sequence the user
// stopped); when the layer was not initialised it also says so, as "<operation>: Dunlin board not
// initialised".
int32_t dunlin_hw_fail(const char *operation, int32_t layerStatus);
// What a register-layer status means, in words, for the lines that report a failed layer call.
const char *dunlin_layer_text(int32_t layerStatus);
