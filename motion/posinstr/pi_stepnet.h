// The StepNet and Renishaw StepNet nodes' own operations, beside the driver entry points of
// pi_drivers.h: the record's node number and scale factor, and the node objects.
#pragma once

#include <cstdint>

struct sysInfo;

// The node number of posInstrDevice: a decimal number of 1 to 127; node 0 and ERR_INVALID_PARAM
// (with its line) otherwise.
int32_t get_can_node_id_for_stepnet_device(const sysInfo *si, uint32_t *node);
// The scale factor of posInstrConfig: a decimal number other than 0.
int32_t get_scale_factor_for_stepnet_device(const sysInfo *si, double *factor);

int32_t get_status(uint8_t node, uint32_t *status);
int32_t reset_stepnet(uint8_t node);
int32_t set_position(uint8_t node, int32_t count);
int32_t get_position(uint8_t node, int32_t *count);
int32_t get_renishaw_status(uint8_t node, uint32_t *status);
int32_t reset_renishaw(uint8_t node);
int32_t set_renishaw_position(uint8_t node, int32_t count);
int32_t get_renishaw_position(uint8_t node, int32_t *count);

int32_t pi_stepnet_close(sysInfo *si);
int32_t pi_renishaw_stepnet_close(sysInfo *si);
int32_t pi_renishaw_stepnet_read_pos_avg(sysInfo *si, double air_index, int32_t readings, double *mm);
