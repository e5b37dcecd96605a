// The serial instrument boards' command layer: the frame senders every command uses and the commands
// the four command sets share (PZT outputs and power, light level and its mode, supply and PZT checks,
// digital I/O, software version, UART reset, the ramp DAC and the ramp slots). Each takes the system
// record first, chooses the command set by its instrBdType and answers with a library status; outputs
// are written only on success. Family commands are in qb_family.h, the EEPROM in qb_eeprom.h.
#pragma once

#include <cstdint>

#include "config/ramp_header.h"
#include "config/sysinfo.h"
#include "hw/serial_board/ur_protocol.h"

constexpr int QB_RAMP_SLOTS = 12;          // slots a serial board reports
constexpr int32_t QB_RAMP_BLOCK_POINTS = 512;  // most points one ramp-data frame carries
constexpr uint16_t QB_IO_FIRST = 0x1000, QB_IO_LAST = 0x17FF;  // the digital I/O registers

// ---- frame senders (none checks the board family) ----

// True when the record exists and its board is VOVE, HVT, TRU or TFX.
bool qb_board_is_serial(const sysInfo *si);
// [len][cmd], [len][cmd][byte], [len][cmd][b1][b2], [len][cmd][16-bit], [len][cmd][32-bit]
// (big-endian), each answered by an acknowledgement.
int32_t qb_send_cmd(sysInfo *si, uint8_t cmd, uint8_t len);
int32_t qb_send_cmd_byte(sysInfo *si, uint8_t cmd, uint8_t byte, uint8_t len);
int32_t qb_send_cmd_3(sysInfo *si, uint8_t cmd, uint8_t byte1, uint8_t byte2, uint8_t len);
int32_t qb_send_cmd_u16(sysInfo *si, uint8_t cmd, uint16_t value, uint8_t len);
int32_t qb_send_cmd_u32(sysInfo *si, uint8_t cmd, uint32_t value, uint8_t len);
// [len][cmd] built in the caller's buffer (UR_FRAME_BYTES), answered by a data reply left in it: the
// first data byte at buffer[1].
int32_t qb_query(sysInfo *si, uint8_t cmd, uint8_t *buffer, uint8_t len);

// ---- supplies, PZT, I/O, version, UART ----

// The board's supply check code (0: good).
int32_t qb_powerChk(sysInfo *si, uint8_t *code);
// The three PZT gains (VOVE, HVT; a TRU board takes the first only; TFX ERR_WRONG_INSTR_BOARD).
int32_t qb_write_pzts(sysInfo *si, uint16_t g0, uint16_t g1, uint16_t g2);
// PZT high voltage on or off (VOVE, HVT; others ERR_WRONG_INSTR_BOARD).
int32_t qb_pzt_power(sysInfo *si, uint8_t on);
// Raw supply readings: +12 V, -15 V, +15 V, and the high voltage (VOVE, HVT only).
int32_t qb_read_adc_p12(sysInfo *si, uint8_t *reading);
int32_t qb_read_adc_n15(sysInfo *si, uint8_t *reading);
int32_t qb_read_adc_p15(sysInfo *si, uint8_t *reading);
int32_t qb_read_adc_p200(sysInfo *si, uint8_t *reading);
// The PZT check code (VOVE, HVT only; 0: good).
int32_t qb_pztChk(sysInfo *si, uint8_t *code);
int32_t qb_reset_uart(sysInfo *si);
// Reads and writes a digital I/O register (QB_IO_FIRST to QB_IO_LAST, else ERR_PARAM_OUT_OF_RANGE).
int32_t qb_read_io(sysInfo *si, uint16_t address, uint8_t *value);
int32_t qb_write_io(sysInfo *si, uint16_t address, uint8_t value);
int32_t qb_read_sw_version(sysInfo *si, uint8_t *version);
// The ramp DAC output.
int32_t qb_write_rampDAC(sysInfo *si, uint16_t value);

// ---- light level (in the library's scale, which grows with the light) ----

// VOVE 0-4095 and TFX 0-3685 (sent as the top minus the level), HVT below 160, TRU below 256.
int32_t qb_write_llc(sysInfo *si, uint16_t level);
int32_t qb_read_llc(sysInfo *si, uint16_t *level);
// The board's light-level mode and its target level (VOVE, HVT), and the mode read back.
int32_t qb_write_llcMode(sysInfo *si, int32_t mode, uint16_t level);
int32_t qb_read_llcMode(sysInfo *si, int32_t *mode);
// The board's light-stable flag (HVT, TRU; nothing asked on other boards).
int32_t qb_llc_stable(sysInfo *si, uint8_t *stable);

// ---- ramp slots ----

// Starts a ramp load into a slot: slot, rampID, polar, nPoints, offset, trigger addresses, update rate.
int32_t qb_ramp_load(sysInfo *si, uint8_t slot, const rr_ramp_hdr_t *header);
// Sends count points (0 to QB_RAMP_BLOCK_POINTS, else ERR_PARAM_OUT_OF_RANGE, unsent); on success
// *ack is the reply's first data byte, otherwise it is not written. The board appends what it takes:
// the frame is sent again only after a refusal, never after a spoilt answer (ur_writeQB_appended).
int32_t qb_ramp_data(sysInfo *si, int32_t count, const uint16_t *points, uint8_t *ack);
// Ends a ramp load.
int32_t qb_ramp_complete(sysInfo *si);
int32_t qb_ramp_start(sysInfo *si, uint8_t slot);
int32_t qb_ramp_delete(sysInfo *si, uint8_t slot);
// *idle non-zero when no ramp runs.
int32_t qb_ramp_idle(sysInfo *si, uint8_t *idle);
// The ramp ID held by each of the 12 slots (255 for an empty one); all 255 when the request fails.
int32_t qb_ramp_request(sysInfo *si, uint8_t ids[QB_RAMP_SLOTS]);
// Changes the point rate of a loaded ramp (VOVE and TFX boards; a board answering with its invalid
// ramp index gives ERR_INVALID_RAMP_INDEX).
int32_t qb_ramp_update_rate(sysInfo *si, uint8_t slot, int32_t rate);
// The large-aperture PZT gains (HVT boards; nothing elsewhere).
int32_t qb_triple_ramp(sysInfo *si, uint16_t g0, uint16_t g1, uint16_t g2);
