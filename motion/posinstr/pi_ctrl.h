// The position instrument of a system, as the motion layer reads it: one reading converted into a
// unit. Until the position instruments land, a stand-in in motion/stubs.cpp reports
// ERR_NOT_IMPLEMENTED.
#pragma once

#include <cstdint>

struct sysInfo;

// Unit codes of the reading.
enum : uint32_t { PI_UNIT_INCH = 14, PI_UNIT_MM = 19 };

// One reading of the system's position instrument in the unit.
int32_t pi_dmiCtrl_readPos(sysInfo *si, uint32_t unit, double *position);
