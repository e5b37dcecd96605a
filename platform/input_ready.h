// Whether input waits on an open descriptor (serial lines and other character devices).
#pragma once

#include <cstdint>

// True when the descriptor reports no error and at least one byte waits to be read; never blocks.
bool pl_input_waiting(int64_t fd);
