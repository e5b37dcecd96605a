// The motion wrapper library's configuration file as the world's controller reads it (the format
// is described in sim/models/bhw_model.h and demo/qsx.cfg).
#pragma once

#include <cstdint>
#include <string>

struct BhwAxisConf {
    bool configured = false;
    char label = 0;
    int32_t node = 0;
    double pitch = 0;          // steps per inch (per 360 degrees on R, P and T)
    int32_t home_type = 0;
    double zero = 0, min = 0, max = 0;
    double accel = 0;          // steps/s^2
    double velocity = 0;       // steps/s
    bool closed_loop = false;  // supports the external closed loop
};

constexpr int32_t BHW_AXES = 6;
constexpr int32_t BHW_ERR_NO_CONFIG = 278;
constexpr int32_t BHW_ERR_BAD_CONFIG = 279;

// Reads the file into six axes: 0, BHW_ERR_NO_CONFIG when it cannot be opened, BHW_ERR_BAD_CONFIG
// for a line it does not take (*line then says which, from 1).
int32_t bhw_read_config(const std::string &path, BhwAxisConf axes[BHW_AXES], int32_t *line);
