// The serial-board instrument functions of BASIC: ur_initQB (id 351) and the qb_ functions (ids 352 to
// 409).
#pragma once

#include <cstdint>

// After its precondition (CheckSysInfo, CheckRampSel for the PIFOC compensation load and leakage,
// CheckTruBoard for the shutter), calls the board operation of the function's name on the current
// record with its arguments at their widths and fills the result; a failed operation raises error
// 114. True when the id is a serial-board function.
bool ApplyQbFunc(int32_t id, void *result, void **args);
