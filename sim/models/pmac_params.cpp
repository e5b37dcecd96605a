// Reading and checking the PMAC board model's keys of its [[devices]] entry.
#include "sim/models/pmac_params.h"

#include <memory>

#include "sim/scenario.h"
#include "sim/scenario_fields.h"

using namespace sc_fields;

namespace {

// Turns a board's scenario entry into a PmacParams object held by the device, then checks it
// against the rest of the scenario. Plain keys go straight into the object through the field list,
// while the pairs, the table and the list are only named there and read by hand afterwards. The
// later functions work from a copy fetched through pmac_params_of, so reading must come before
// checking and naming.
constexpr size_t kMotors = 8;

}  // namespace

void pmac_read_params(const toml::table &entry, ScDevice *device)
{
    auto p = std::make_shared<PmacParams>();
    read_fields(entry, "devices", device_fields({{"board", F_INT, &p->board, 0, 1e9},
                                                 {"firmware", F_CUSTOM, nullptr, 0, 0},
                                                 {"config", F_CUSTOM, nullptr, 0, 0},
                                                 {"power_on", F_INT, &p->power_on, 0, 3},
                                                 {"homed", F_BOOL, &p->homed, 0, 0},
                                                 {"axes", F_CUSTOM, nullptr, 0, 0}}));
    if (const toml::node *n = entry.get("firmware"))
        read_whole_pair(*n, "firmware", p->firmware);
    if (const toml::table *t = table_at(entry, "config")) {
        // Starts from the default, so a 'config' with only a 'version' keeps "default" and still
        // passes the check. The limit of 16 is what P3 to P6 hold: four variables of four
        // characters.
        std::string name = p->config_name;
        read_fields(*t, "devices.config", {{"name", F_TEXT, &name, 0, 0}, {"version", F_CUSTOM, nullptr, 0, 0}});
        if (name.empty() || name.size() > 16 || name.find_first_of(" \t\r\n") != std::string::npos)
            fail(*t, "'config' needs a 'name' of 1 to 16 characters without blanks");
        p->config_name = name;
        if (const toml::node *v = t->get("version"))
            read_whole_pair(*v, "version", p->config_version);
    }
    each_table(entry, "axes", [&](const toml::table &at) {
        PmacAxisParams axis;
        read_fields(at, "devices.axes", {{"name", F_TEXT, &axis.stage_axis, 0, 0},
                                         {"mult", F_INT, &axis.mult, 1, 16383},
                                         {"park", F_BOOL, &axis.park, 0, 0}});
        if (axis.stage_axis.empty())
            fail(at, "each of 'axes' needs the 'name' of a stage axis");
        if (p->axes.size() == kMotors)
            fail(at, "a PMAC board drives at most eight motors");
        p->axes.push_back(axis);
    });
    device->params = p;
}

bool pmac_check(const Scenario &sc, const ScDevice &device, std::string *cause)
{
    // A name match is not enough: targets and positions are counted in steps, so an axis with
    // 'steps' of 0 is refused.
    for (const PmacAxisParams &a : pmac_params_of(device).axes) {
        bool found = false;
        for (const ScAxis &s : sc.stage.axes)
            found = found || (s.name == a.stage_axis && s.steps > 0);
        if (!found) {
            *cause = "PMAC motor axis '" + a.stage_axis + "' needs a stage axis of that name with 'steps'";
            return false;
        }
    }
    for (const ScDevice &other : sc.devices) {
        // The model is compared first because pmac_params_of casts without checking the type. The
        // device itself must not be in sc.devices yet, or it would match its own number.
        if (other.model == device.model && pmac_params_of(other).board == pmac_params_of(device).board) {
            *cause = "PMAC board " + std::to_string(pmac_params_of(device).board) + " is listed twice";
            return false;
        }
    }
    return true;
}

PmacParams pmac_params_of(const ScDevice &device)
{
    const auto *p = static_cast<const PmacParams *>(device.params.get());
    return p ? *p : PmacParams();
}

std::string pmac_device_name(const ScDevice &device)
{
    return "PMAC" + std::to_string(pmac_params_of(device).board);
}
