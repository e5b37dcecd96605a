// Serial instrument board commands used by the camera set-up (board protocol still to come: the
// definitions in hw/stubs.cpp stand in until it lands).
#pragma once

#include <cstdint>

struct sysInfo;

// True for the boards that speak the serial protocol (VOVE, HVT, TRU, TFX).
bool qb_board_is_serial(const sysInfo *si);
// Writes a digital I/O register (0x1000-0x17FF) of the board.
int32_t qb_write_io(sysInfo *si, uint16_t address, uint8_t value);
// Tells the board the camera's resolution selector.
int32_t qb_write_cameraRes(sysInfo *si, uint16_t resolution);
// Opens (1) or closes (0) the camera's shutter gate.
int32_t qb_shutterState(sysInfo *si, uint8_t on);
// Sends the camera's shutter code.
int32_t qb_shutterOutput(sysInfo *si, uint8_t code);
