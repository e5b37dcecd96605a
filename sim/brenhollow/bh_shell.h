// The substitute's calls as the world sees them: each logged with its arguments (the handle left
// out) in the world's log of the device "Brenhollow", counted against its fault plan, carried out
// by the world's controller; the last call's error kept for GetErrorString_BHW.
#pragma once

#include <cstdint>

#include "sim/sim_api.h"

// Logs "<entry>(<arguments>)", applies the plan's fault (a "code" fault answers its value, a "late"
// one waits its ms first) and hands the call to the world: its number, 256 without a world.
int32_t bh_call(const char *entry, SimBhwCall *call, const char *format, ...) __attribute__((format(printf, 3, 4)));
// A call prepared with the handle.
SimBhwCall bh_args(int64_t handle);
// The text of the last call's error; "" after a success.
const char *bh_error_text();
