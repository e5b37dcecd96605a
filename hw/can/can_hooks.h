// What the CAN node operations ask of the instrument layer above them, filled at start-up
// (lib_init): hw/ never includes instrument/. A null hook is answered as said for each.
#pragma once

#include <cstdint>

struct sysInfo;
struct rampInfo;

// Waits until the ramp hardware is ready (after a PIFOC offset write); null: no wait.
extern int32_t (*can_wait_ramp_ready_hook)(sysInfo *si);
// Checks a PI scanner ramp before its first start; null: accepted.
extern int32_t (*can_check_pi_ramp_hook)(sysInfo *si, rampInfo *entry);
// Whether the CAN light-level control thread runs; null: it does not.
extern bool (*can_agc_running_hook)();

bool can_agc_is_running();
