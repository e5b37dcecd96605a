// The CAN ramp, PZT-ramp and PI scanner node operations the ramp slots use. Each answers with a
// library status code unless said otherwise.
#pragma once

#include <cstdint>

#include "hw/can/can_sdo.h"

struct sysInfo;
struct rampInfo;

constexpr int32_t CAN_RAMP_TABLES = 4;
constexpr int32_t CAN_RAMP_POINTS = 16384;

// Ramp node tables 0 to 3.
int32_t can_write_ramp_data(sysInfo *si, int32_t table, const uint16_t *points);
int32_t can_write_ramp_trigger(sysInfo *si, int32_t table, const rampInfo *entry);
// Rate in kHz, 0 to 200.
int32_t can_write_ramp_rate(sysInfo *si, int32_t table, float khz);
int32_t can_read_ramp_valid(sysInfo *si, int32_t table, uint8_t *valid);
// Generic ramp operations: the PI scanner's when one is fitted, else the ramp node's.
int32_t can_ramp_start(sysInfo *si);
int32_t can_read_ramp_status(sysInfo *si, uint8_t *status);
int32_t can_write_ramp_select(sysInfo *si, int32_t table);

// Triple-PZT or large-aperture node tables (the node chosen by rampMux).
int32_t can_pztramp_start(sysInfo *si);
int32_t can_read_pztramp_status(sysInfo *si, uint8_t *status);
int32_t can_write_pztramp_select(sysInfo *si, int32_t table);
int32_t can_read_pztramp_valid(sysInfo *si, int32_t table, uint8_t *valid);
int32_t can_write_pztramp_data(sysInfo *si, int32_t table, const uint16_t *points, int32_t count);
int32_t can_write_pztramp_trigger(sysInfo *si, int32_t table, const rampInfo *entry);
int32_t can_write_pztramp_rate(sysInfo *si, int32_t table, float khz);
// Gain of one channel (1 to 3), below 16384.
int32_t can_write_pztramp_gain(sysInfo *si, int32_t table, int32_t channel, uint16_t gain);
// The most significant byte of the node's status register, stored only on success.
int32_t can_read_pztramp_errchk(sysInfo *si, uint8_t *errchk);

// PI digital scanner: select a built-in ramp, read its amplitude (um) and velocity.
int32_t can_write_pi_ramp_select(sysInfo *si, int32_t number);
int32_t can_read_pi_ramp_amplitude(sysInfo *si, float *amplitude);
int32_t can_read_pi_ramp_velocity(sysInfo *si, float *velocity);
// The scanner's ramp count: 15 for PIFOC type 1, 100 for type 2, else 0 (no status).
int32_t can_pi_ramp_max_select(sysInfo *si);
// Starts the ramp of list entry index in its slot and stamps its last use.
int32_t can_start_ramp(sysInfo *si, int32_t index);
// Writes the PIFOC offset (0 to 65535) to the ramp node; with wait, waits until the node is ready.
int32_t can_write_pifoc_offset(sysInfo *si, int32_t offset, uint8_t wait);

// The trigger frame number of a ramp entry: trigStartAddr x cameraRate / (sampleClkFreq x 1000),
// rounded; ERR_PARAM_OUT_OF_RANGE with the caller's message when it is not a number from 0 to
// limit - 1 (checked before any conversion).
int32_t can_trigger_frame(const rampInfo *entry, int32_t limit, bool arden, const char *caller, int32_t *frame);
