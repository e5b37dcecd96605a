// The Tessil model's own keys of its [[devices]] entry: firmware, configuration, the stage axes it
// drives in controller order (each with its rate divisor) and whether they start homed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <toml++/toml.h>

struct Scenario;
struct ScDevice;

struct TessilAxisParams {
    std::string stage_axis;      // the stage axis's name
    int32_t mult = 16;           // rate divisor of the velocity register
};

struct TessilParams {
    int32_t firmware[2] = {2, 3};
    std::string config_name = "default";
    int32_t config_version[2] = {0, 0};
    std::vector<TessilAxisParams> axes;   // controller axes 0.. in order, at most six
    bool homed = false;                   // every axis has found its home at power-on
};

// Reads the keys into device->params (a TessilParams), stopping the scenario's reading at a fault.
void tessil_read_params(const toml::table &entry, ScDevice *device);
// Every axis must drive a stage axis that has steps.
bool tessil_check(const Scenario &scenario, const ScDevice &device, std::string *cause);
// The parameters of an entry (the defaults when it has none).
TessilParams tessil_params_of(const ScDevice &device);
