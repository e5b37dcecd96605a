// Reading and checking the Tessil model's keys of its [[devices]] entry.
#include "sim/models/tessil_params.h"

#include <memory>

#include "sim/scenario.h"
#include "sim/scenario_fields.h"

using namespace sc_fields;

namespace {

// Turns one device entry into a TessilParams block that the device then owns through its `params`
// pointer. Faults within the entry stop the reading there, while the match against the stage's
// axes is a separate check that needs the whole scenario. Both that check and other callers get
// the block back as a copy.
constexpr int32_t kMaxAxes = 6;

}  // namespace

void tessil_read_params(const toml::table &entry, ScDevice *device)
{
    auto p = std::make_shared<TessilParams>();
    // The three F_CUSTOM keys have no target here; their values are picked out of the entry by
    // hand below.
    read_fields(entry, "devices", device_fields({{"firmware", F_CUSTOM, nullptr, 0, 0},
                                                 {"config", F_CUSTOM, nullptr, 0, 0},
                                                 {"axes", F_CUSTOM, nullptr, 0, 0},
                                                 {"homed", F_BOOL, &p->homed, 0, 0}}));
    if (const toml::node *n = entry.get("firmware"))
        read_whole_pair(*n, "firmware", p->firmware);
    if (const toml::table *t = table_at(entry, "config")) {
        std::string name = p->config_name;
        read_fields(*t, "devices.config", {{"name", F_TEXT, &name, 0, 0}, {"version", F_CUSTOM, nullptr, 0, 0}});
        if (name.empty() || name.size() > 40 || name.find_first_of(" \t\r\n") != std::string::npos)
            fail(*t, "'config' needs a 'name' of 1 to 40 characters without blanks");
        p->config_name = name;
        if (const toml::node *v = t->get("version"))
            read_whole_pair(*v, "version", p->config_version);
    }
    each_table(entry, "axes", [&](const toml::table &at) {
        TessilAxisParams axis;
        read_fields(at, "devices.axes", {{"name", F_TEXT, &axis.stage_axis, 0, 0}, {"mult", F_INT, &axis.mult, 2, 16383}});
        if (axis.stage_axis.empty())
            fail(at, "each of 'axes' needs the 'name' of a stage axis");
        // Tested before the push: with six axes stored, a seventh entry fails.
        if (p->axes.size() == kMaxAxes)
            fail(at, "a Tessil controller drives at most six axes");
        p->axes.push_back(axis);
    });
    device->params = p;
}

bool tessil_check(const Scenario &sc, const ScDevice &device, std::string *cause)
{
    // The loop runs over a member of a returned temporary, which stays alive only because `.axes`
    // is accessed directly on a by-value result.
    for (const TessilAxisParams &a : tessil_params_of(device).axes) {
        bool found = false;
        // A stage axis of the right name but with 0 steps doesn't count as found.
        for (const ScAxis &s : sc.stage.axes)
            found = found || (s.name == a.stage_axis && s.steps > 0);
        if (!found) {
            *cause = "Tessil axis '" + a.stage_axis + "' needs a stage axis of that name with 'steps'";
            return false;
        }
    }
    return true;
}

TessilParams tessil_params_of(const ScDevice &device)
{
    // The cast is unchecked, so `params` must be null or hold a TessilParams.
    const auto *p = static_cast<const TessilParams *>(device.params.get());
    return p ? *p : TessilParams();
}
