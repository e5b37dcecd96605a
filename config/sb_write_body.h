// The statements of a written calibration file, from one system record.
#pragma once

#include <cstdint>
#include <string>

#include "config/sysinfo.h"

// Appends every statement of the record to out; 0, or the status of the first refusal
// (each refusal is reported through sb_calWriteError and writing goes on).
int32_t sb_write_body(const sysInfo *si, std::string &out);
