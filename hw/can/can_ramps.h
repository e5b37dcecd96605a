// The CAN ramp, PZT-ramp and PI scanner node operations the ramp slots use. Each answers with a
// library status code unless said otherwise.
#pragma once

#include <cstdint>

struct sysInfo;
struct rampInfo;

// Ramp node tables 0 to 3.
int32_t can_write_ramp_data(sysInfo *si, int32_t table, const uint16_t *points);
int32_t can_write_ramp_trigger(sysInfo *si, int32_t table, const rampInfo *entry);
int32_t can_write_ramp_rate(sysInfo *si, int32_t table, float khz);
// Triple-PZT or large-aperture node tables.
int32_t can_write_pztramp_data(sysInfo *si, int32_t table, const uint16_t *points, int32_t count);
int32_t can_write_pztramp_trigger(sysInfo *si, int32_t table, const rampInfo *entry);
int32_t can_write_pztramp_rate(sysInfo *si, int32_t table, float khz);
// Gain of one channel (1 to 3), below 16384.
int32_t can_write_pztramp_gain(sysInfo *si, int32_t table, int32_t channel, uint16_t gain);
// *status 0 when the node is idle.
int32_t can_read_ramp_status(sysInfo *si, uint8_t *status);
int32_t can_read_pztramp_status(sysInfo *si, uint8_t *status);
// PI digital scanner: select a built-in ramp, read its amplitude (um) and velocity.
int32_t can_write_pi_ramp_select(sysInfo *si, int32_t number);
int32_t can_read_pi_ramp_amplitude(sysInfo *si, float *amplitude);
int32_t can_read_pi_ramp_velocity(sysInfo *si, float *velocity);
// The scanner's ramp count: 15 for PIFOC type 1, 100 for type 2, else 0 (no status).
int32_t can_pi_ramp_max_select(sysInfo *si);
// Starts the ramp of list entry index in its slot and stamps its last use.
int32_t can_start_ramp(sysInfo *si, int32_t index);
// True when the bridge firmware is 7.3 or later.
bool can_bridge_fw_ge_7_3(sysInfo *si);
// Writes the PIFOC offset (0 to 65535) to the ramp node; with wait, waits until the node is ready.
int32_t can_write_pifoc_offset(sysInfo *si, int32_t offset, uint8_t wait);
