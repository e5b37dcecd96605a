// What the configuration reader keeps while one file is read, and the step that acts on one body
// line's keyword, shared by the reader's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/mc_config.h"

struct sysInfo;

// How a PITCH_GEARRATIO was given.
enum : int32_t { MC_PITCH_PER_INCH = 0, MC_PITCH_PER_MM = 1, MC_PITCH_RATIO = 2 };

struct McCfgReader {
    mc_config_t *cfg = nullptr;
    const sysInfo *si = nullptr;       // the system record whose PID sets and compensations fill in
    int32_t axis = 0;                  // the section open now
    bool seen[MC_CFG_AXES] = {};
    bool pid_given[MC_CFG_AXES] = {};
    int32_t pitch_unit[MC_CFG_AXES] = {};
    int32_t enc_lines = 0;             // ENC_TABLE lines so far
};

// Acts on a body line: its keyword's token and the words after it. 0 or the line's code.
int32_t mc_cfg_apply(McCfgReader *r, int32_t token, const std::vector<std::string> &values, const std::string &rest);
// Reads an axis number (AXIS, COPY): a missing or unreadable one is ERR_CORRUPT_DATA_FILE, one
// above 7 ERR_PARAM_OUT_OF_RANGE.
int32_t mc_cfg_axis_number(const std::vector<std::string> &values, int32_t *axis);
