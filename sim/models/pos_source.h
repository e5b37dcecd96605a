// What every simulated position instrument measures: a stage axis (Z unless named) as it moves on
// the world clock, less the instrument's own zero, plus its own noise; and the keys of a
// [[devices]] entry that set them.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "sim/scenario_fields.h"

struct World;
struct ScDevice;
struct Scenario;

struct PosSourceParams {
    std::string axis = "z";
    double zero = 0;       // mm of the axis where the instrument reads 0
    double noise = 0;      // standard deviation in mm
    int32_t board = 0;     // register boards: the board number
};

struct PosSource {
    World *world = nullptr;
    int32_t axis = -1;     // stage axis, -1: the focus
    double zero = 0, noise = 0;
    std::mt19937_64 random{7};
};

// Reads the entry's axis, zero and noise, and the extra fields of the kind, into device->params.
void ps_read_params(const toml::table &entry, ScDevice *device, std::vector<sc_fields::Field> extra = {});
// The parameters an entry was read into (defaults when none).
PosSourceParams ps_params_of(const ScDevice &device);
// False with *cause when the named axis is not one of the stage's.
bool ps_check(const Scenario &scenario, const ScDevice &device, std::string *cause);
PosSource ps_make(World *world, const ScDevice &device);
// What the instrument reads now, in mm.
double ps_read_mm(PosSource *source);
