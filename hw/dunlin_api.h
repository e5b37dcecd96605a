// The Dunlin board operations the ramp slots use: loading a ramp slot, starting it and asking whether
// a ramp still runs. Each answers with a library status code; messages go through the print hook.
#pragma once

#include <cstdint>

struct sysInfo;

// Loads the points into a slot with the scale gain / 4095; ERR_RAMP_LOAD for any failure.
int32_t dunlin_ramp_load(sysInfo *si, int32_t slot, int32_t gain, int32_t rate, int32_t nPoints,
                         const uint16_t *points);
// Starts a loaded slot after reporting every fault found; ERR_RAMP_BUSY while a ramp runs.
int32_t dunlin_ramp_start(sysInfo *si, int32_t slot);
int32_t dunlin_ramp_idle(uint8_t *idle);
