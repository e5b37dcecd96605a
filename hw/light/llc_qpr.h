// The QPR250's light level, set and read as the camera's manual shutter.
#pragma once

#include <cstdint>

struct sysInfo;

// Shutter scale of the QPR250: the largest light level (800 on camera type 18, else 532).
int32_t qpr_llc_max(const sysInfo *si);
// ERR_WRONG_SYSTEM_TYPE unless system type 21; ERR_PARAM_OUT_OF_RANGE unless 2 <= level <= the
// maximum; sets the shutter to maximum - level (at least 2); a refusal gives ERR_HW_FAIL.
int32_t qpr_write_llc(sysInfo *si, int32_t level);
// ERR_WRONG_SYSTEM_TYPE unless system type 21; *level := maximum - the shutter rounded to the
// nearest whole number (halves away from zero); a refusal gives ERR_HW_FAIL.
int32_t qpr_read_llc(sysInfo *si, int32_t *level);
