// The verbosity level (0 to 9) that the interpreter's option "v" gives the console's diagnostics.
#pragma once

#include <cstdint>

// The level of option v of the current interpreter context; 0 without one.
int32_t dg_verbosity();
