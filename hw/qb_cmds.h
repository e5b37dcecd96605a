// Serial instrument board commands used by the camera set-up and the ramp slots (board protocol
// still to come: the definitions in hw/stubs.cpp stand in until it lands).
#pragma once

#include <cstdint>

struct sysInfo;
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
