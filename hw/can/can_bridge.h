// The bridge's own node (127) beyond its ramp tables: status, configuration word, frame-grabber
// trigger, sync generator, digital outputs, alignment diode, PIFOC offset, the PI digital scanner
// behind it, and the bridge reset.
#pragma once

#include <cstdint>

struct sysInfo;

constexpr uint8_t CAN_NODE_RAMP = 127;

int32_t can_read_bridge_status(sysInfo *si, uint8_t *status);
int32_t can_bridge_read_config(sysInfo *si, uint16_t *config);
int32_t can_bridge_write_config(sysInfo *si, uint16_t config);
int32_t can_bridge_read_digitalout(sysInfo *si, uint8_t *value);
// PI digital scanner (each ERR_INVALID_PARAM without one).
int32_t can_pi_ramp_start(sysInfo *si);
int32_t can_read_pi_ramp_status(sysInfo *si, uint8_t *status);
// Writes 0 to the scanner's DDL-table object, waits 2 s and reads its serial integer (stored in
// *serial when given: 0 when the read failed).
int32_t can_pi_load_ddl_tables(sysInfo *si, uint16_t *serial);
