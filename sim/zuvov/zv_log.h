// The substitute's calls as the world sees them: each one logged with its arguments in the world's
// log of the device "ZuVov", and counted against that device's fault plan.
#pragma once

#include <cstdint>

#include "sim/sim_api.h"

// Adds a line to the world's log of the substitute (nothing without a world).
void zv_log(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The fault the world's plan has for a call: its kind (SIM_FAULT_*, SIM_FAULT_NONE without a
// world) and value.
struct zv_fault_t {
    int32_t kind = 0;
    int64_t value = 0;
};
// Counts a call of the entry point (address: the frame number of a frame read, else -1).
zv_fault_t zv_fault(const char *call, int64_t address = -1);
