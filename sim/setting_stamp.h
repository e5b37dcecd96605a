// When a device setting was made, on the program clock, for telling which of several settings came
// last (the light a camera sees comes from the device set last).
#pragma once

#include <cstdint>

// The program clock's microseconds now, and always later than the stamp before: two settings made
// within one tick of the clock keep the order they were made in.
int64_t setting_stamp_us();
