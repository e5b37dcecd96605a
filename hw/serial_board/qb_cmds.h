// Serial instrument board commands used by the camera set-up, the ramp slots, the power dispatch
// and the light level (board protocol still to come: the definitions in hw/stubs.cpp stand in until
// it lands).
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

struct rr_ramp_hdr_t;

constexpr int QB_RAMP_SLOTS = 12;  // slots a serial board reports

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
// Opens the board's serial port (38400 baud) and registers it with the device table.
int32_t ur_initQB(sysInfo *si);
// Closes the board's serial port and removes it from the device table; the handle becomes -1.
int32_t ur_closeQB(si_handle_t *handle);
// The identity stored in the board's EEPROM.
int32_t qb_read_eeprom(sysInfo *si, int32_t *systemType, int32_t *boardType, int32_t *cameraType,
                       int32_t *lightType, int32_t *serial, uint16_t *date);
// Sends the custom camera's parameters to the board.
int32_t qb_write_customCamera(sysInfo *si);
// The light level in the board's scale, written and read back.
int32_t qb_write_llc(sysInfo *si, uint16_t level);
int32_t qb_read_llc(sysInfo *si, uint16_t *level);
// The board's light-level mode and its target level (VOVE, HVT), and the mode read back.
int32_t qb_write_llcMode(sysInfo *si, int32_t mode, uint16_t level);
int32_t qb_read_llcMode(sysInfo *si, int32_t *mode);
// The board's light-stable flag (HVT, TRU; 0 without a query on other boards).
int32_t qb_llc_stable(sysInfo *si, uint8_t *stable);

// ---- ramp slots ----
// Starts a ramp load into a slot: slot, rampID, polar, nPoints, offset, trigger addresses, update rate.
int32_t qb_ramp_load(sysInfo *si, uint8_t slot, const rr_ramp_hdr_t *header);
// Sends count points; on success *ack is the reply's command byte, otherwise it is not written.
int32_t qb_ramp_data(sysInfo *si, int32_t count, const uint16_t *points, uint8_t *ack);
// Ends a ramp load.
int32_t qb_ramp_complete(sysInfo *si);
int32_t qb_ramp_start(sysInfo *si, uint8_t slot);
int32_t qb_ramp_delete(sysInfo *si, uint8_t slot);
// *idle non-zero when no ramp runs.
int32_t qb_ramp_idle(sysInfo *si, uint8_t *idle);
// The ramp ID held by each of the 12 slots (255 for an empty one).
int32_t qb_ramp_request(sysInfo *si, uint8_t ids[QB_RAMP_SLOTS]);
// Changes the point rate of a loaded ramp (VOVE and TFX boards).
int32_t qb_ramp_update_rate(sysInfo *si, uint8_t slot, int32_t rate);
// The three PZT gains.
int32_t qb_write_pzts(sysInfo *si, uint16_t g0, uint16_t g1, uint16_t g2);
// The large-aperture PZT gains (HVT boards; 0 elsewhere).
int32_t qb_triple_ramp(sysInfo *si, uint16_t g0, uint16_t g1, uint16_t g2);
