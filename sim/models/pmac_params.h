// The PMAC board model's own keys of its [[devices]] entry: the board number, the board program's
// firmware, the configuration it holds, its power-on switches, and the stage axes its motors drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <toml++/toml.h>

struct Scenario;
struct ScDevice;

struct PmacAxisParams {
    std::string stage_axis;      // the stage axis motor n + 1 drives
    int32_t mult = 16;           // rate divisor of the speed variable
    bool park = false;           // the motor has a clamp (park configuration bit 0x400)
};

struct PmacParams {
    int32_t board = 0;                    // the device number: the world device "PMAC<board>"
    int32_t firmware[2] = {3, 2};
    std::string config_name = "default";  // up to 16 characters
    int32_t config_version[2] = {0, 0};
    int32_t power_on = 0;                 // M1008: bit 0 automatic clamp, bit 1 automatic focus
    bool homed = false;                   // every motor has found its home at power-on
    std::vector<PmacAxisParams> axes;     // motors 1.. in order, at most eight
};

void pmac_read_params(const toml::table &entry, ScDevice *device);
bool pmac_check(const Scenario &scenario, const ScDevice &device, std::string *cause);
PmacParams pmac_params_of(const ScDevice &device);
// "PMAC<board>".
std::string pmac_device_name(const ScDevice &device);
