// The position that the simulated position instruments read, and their keys.
#include "sim/models/pos_source.h"

#include <memory>

#include "sim/scenario.h"
#include "sim/stage.h"
#include "sim/world.h"

using namespace sc_fields;

// Gives a position instrument its reading, from scenario keys to millimetres. The keys are read
// into shared parameters, ps_check confirms the axis, and ps_make resolves its name to an index
// that ps_read_mm uses at every reading.
void ps_read_params(const toml::table &entry, ScDevice *device, std::vector<Field> extra)
{
    auto p = std::make_shared<PosSourceParams>();
    std::vector<Field> fields = {{"axis", F_TEXT, &p->axis, 0, 0},
                                 {"zero", F_REAL, &p->zero, -1e6, 1e6},
                                 {"noise", F_REAL, &p->noise, 0, 1e3}};
    for (Field f : extra) {
        // The caller cannot know the address of the new parameters, so "board" is pointed at them
        // here; other extra fields keep their own destination.
        if (std::string(f.name) == "board")
            f.dest = &p->board;
        fields.push_back(f);
    }
    read_fields(entry, "devices", device_fields(fields));
    device->params = p;
}

PosSourceParams ps_params_of(const ScDevice &device)
{
    if (device.params == nullptr)
        return PosSourceParams{};
    return *static_cast<const PosSourceParams *>(device.params.get());
}

bool ps_check(const Scenario &sc, const ScDevice &device, std::string *cause)
{
    const PosSourceParams p = ps_params_of(device);
    // Accepted even when the stage lists no such axis, since a negative index reads the focus.
    if (p.axis == "z")
        return true;
    for (const ScAxis &a : sc.stage.axes) {
        if (a.name == p.axis)
            return true;
    }
    *cause = "device " + device.model + " reads stage axis '" + p.axis + "', which the stage does not have";
    return false;
}

PosSource ps_make(World *world, const ScDevice &device)
{
    const PosSourceParams p = ps_params_of(device);
    PosSource s;
    s.world = world;
    s.axis = st_find(world->stage, p.axis);
    s.zero = p.zero;
    s.noise = p.noise;
    return s;
}

double ps_read_mm(PosSource *s)
{
    const double at = s->axis >= 0 ? st_position(s->world->stage, s->axis, w_now_us(s->world)) : w_focus(s->world);
    double noise = 0;
    // The generator starts from a fixed seed, so the same order of readings gets the same noise.
    if (s->noise > 0)
        noise = std::normal_distribution<double>(0.0, s->noise)(s->random);
    return at - s->zero + noise;
}
