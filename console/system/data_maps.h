// The console's 32-bit data maps as measurements: a map that a failed step sized left without data.
#pragma once

#include <cstdint>

struct mt_matrix_t;

// A map that a step sized, then failed to fill or wrote nothing into, holds no data afterwards: the
// steps after it say there is none instead of measuring the block the re-size left unfilled. A
// failed status is then raised as a BASIC error.
void CheckMapFilled(mt_matrix_t *map, int32_t status, bool written = true);
