// The device models a scenario may list, each known by its word: how the world carries it (a serial
// line, a CAN node), how it is made from its [[devices]] entry, and what it tells the world about the
// light, the PZT and the ramp trigger. The world asks these alone, so a new model joins by adding its
// kind to the table in sim/models/model_table.cpp and needs no case of its own anywhere else.
#pragma once

#include <cstdint>
#include <string>

#include <toml++/toml.h>

#include "sim/serial_model.h"

struct World;
struct ScDevice;

enum ModelCarrier : int32_t {
    MODEL_SERIAL = 1,      // on a serial line of its own: the entry needs `com`
    MODEL_CAN_NODE = 2,    // a node behind the CAN bridge: the entry needs `can_node`
    MODEL_IN_PROCESS = 3,  // in the program itself (a register board, a library's device): the
                           // model's make adds its world device (named by device_name for faults)
};

struct ModelKind {
    const char *word;      // the scenario's `model` ("QT300MX")
    int32_t carrier;
    // Reads the entry's keys of the model's own into device->params, with
    // sc_fields::read_fields(entry, "devices", sc_fields::device_fields({...})); stops the reading
    // with sc_fields::fail. Null: the model has no keys of its own.
    void (*read_params)(const toml::table &entry, ScDevice *device) = nullptr;
    // Checks the entry against the rest of the scenario, read before the devices (the stage's axes a
    // controller drives, say): false with *cause, which stops the reading at the entry's line. Null:
    // nothing to check.
    bool (*check)(const struct Scenario &scenario, const ScDevice &device, std::string *cause) = nullptr;
    // Serial models: a new model of the listed device, for its serial host.
    SerialModel (*make_serial)(World *world, const ScDevice &device) = nullptr;
    // Other carriers: the model's state, freed by destroy. Null on failure with *error set.
    void *(*make)(World *world, const ScDevice &device, std::string *error) = nullptr;
    void (*destroy)(void *state) = nullptr;
    // The name of the world device the model is, for the faults that name it (models whose carrier
    // does not name it). Null: none.
    std::string (*device_name)(const ScDevice &device) = nullptr;
    // What the model tells the world, from its state (SerialModel::state of a serial model); each
    // may be null. light: the factor (0..1) it lets through and when it was last set (*set_us, on
    // the program's clock pl_clock_us), false while the instrument has never set it. pzt_nm_at: the
    // PZT displacement it drives at a world time, false when it drives none. trigger_us: the world
    // time of its running ramp's trigger point, -1 none.
    bool (*light)(void *state, double *factor, int64_t *set_us) = nullptr;
    bool (*pzt_nm_at)(void *state, int64_t world_us, double *nm) = nullptr;
    int64_t (*trigger_us)(void *state) = nullptr;
};

// The kind of a model word (case as written), or null.
const ModelKind *mr_find(const std::string &word);
// The kinds, in table order, and how many.
const ModelKind *const *mr_kinds(int32_t *count);
