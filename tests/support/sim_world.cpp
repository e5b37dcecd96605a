// Loading the simulated world's entry points for the tests, and the scoped world.
#include "support/sim_world.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "platform/dynlib.h"
#include "support/paths.h"

namespace {

// Fills the table either from directly linked functions or by looking each name up in the shared
// library. When the library cannot be opened or a symbol is absent, the table comes back with
// loaded false, and callers must check that before using a slot.
SimApi load()
{
    SimApi api;
#ifdef TINKRA_SIM_LINKED
    api.start = sim_start;
    api.stop = sim_stop;
    api.remove_folder = sim_remove_folder;
    api.error = sim_error;
    api.config_dir = sim_config_dir;
    api.port = sim_port;
    api.time_scale = sim_time_scale;
    api.world_us = sim_world_us;
    api.frame_number = sim_frame_number;
    api.fault = sim_fault;
    api.fault_clear = sim_fault_clear;
    api.log = sim_log;
    api.log_clear = sim_log_clear;
    api.device_set = sim_device_set;
    api.state = sim_state;
    api.pzt_nm = sim_pzt_nm;
    api.light_level = sim_light_level;
    api.surface_heights = sim_surface_heights;
    api.render_frame = sim_render_frame;
    api.camera = sim_camera;
    api.camera_mode = sim_camera_mode;
    api.live_png = sim_live_png;
    api.fault_call = sim_fault_call;
    api.fault_next = sim_fault_next;
    api.log_add = sim_log_add;
    api.pzt_nm_at = sim_pzt_nm_at;
    api.trigger_us = sim_trigger_us;
    api.render_window = sim_render_window;
    api.loaded = true;
#else
    std::string path = testpaths::binary_dir() + "/libTinkraSim.so";
    api.library = pl_dl_open(path.c_str());
    if (api.library == nullptr)
        return api;
    // Casts the looked-up address to the slot's own pointer type, so the types come from the
    // declarations in SimApi. Its result lets the lookups be chained.
    auto get = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(pl_dl_symbol(api.library, name));
        return slot != nullptr;
    };
    // The chain ends at the first name not found: the slots after it stay null and loaded stays
    // false.
    api.loaded = get(api.start, "sim_start") && get(api.stop, "sim_stop") &&
                 get(api.remove_folder, "sim_remove_folder") && get(api.error, "sim_error") &&
                 get(api.config_dir, "sim_config_dir") && get(api.port, "sim_port") &&
                 get(api.time_scale, "sim_time_scale") && get(api.world_us, "sim_world_us") &&
                 get(api.frame_number, "sim_frame_number") && get(api.fault, "sim_fault") &&
                 get(api.fault_clear, "sim_fault_clear") && get(api.log, "sim_log") &&
                 get(api.log_clear, "sim_log_clear") && get(api.device_set, "sim_device_set") &&
                 get(api.state, "sim_state") && get(api.pzt_nm, "sim_pzt_nm") &&
                 get(api.light_level, "sim_light_level") && get(api.surface_heights, "sim_surface_heights") &&
                 get(api.render_frame, "sim_render_frame") && get(api.camera, "sim_camera") &&
                 get(api.camera_mode, "sim_camera_mode") && get(api.live_png, "sim_live_png") &&
                 get(api.fault_call, "sim_fault_call") && get(api.fault_next, "sim_fault_next") &&
                 get(api.log_add, "sim_log_add") && get(api.pzt_nm_at, "sim_pzt_nm_at") &&
                 get(api.trigger_us, "sim_trigger_us") && get(api.render_window, "sim_render_window");
#endif
    return api;
}

std::string &load_error()
{
    static std::string e;
    return e;
}

}  // namespace

const SimApi &sim()
{
    // Loaded once, at the first call, and kept for the rest of the program. A failed load is kept
    // too and not tried again.
    static SimApi api = [] {
        SimApi a = load();
        if (!a.loaded)
            load_error() = std::string("cannot load the simulated world: ") + pl_dl_error();
        return a;
    }();
    return api;
}

std::string sim_load_error()
{
    // Forces the load attempt first; before it the message would be empty whatever the outcome.
    // After a successful load it stays empty.
    sim();
    return load_error();
}

std::string sim_log_text(const char *device)
{
    if (!sim().loaded)
        return "";
    // Asks for the length alone, with no buffer. An answer of 12 leads to a buffer of 13 bytes,
    // one for the terminator, and a string of 12 characters.
    int32_t n = sim().log(device, nullptr, 0);
    if (n < 0)
        return "";
    std::vector<char> text(size_t(n) + 1);
    sim().log(device, text.data(), n + 1);
    return std::string(text.data(), size_t(n));
}

// An empty log gives no lines, while an empty line between two others is kept as an empty entry.
std::vector<std::string> sim_log_lines(const char *device)
{
    std::vector<std::string> out;
    std::istringstream in(sim_log_text(device));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// NaN compares unequal even to itself, so a caller has to test for it with std::isnan.
double sim_state_value(const char *device, const char *name)
{
    double v = NAN;
    if (!sim().loaded || sim().state(device, name, &v) != SIM_OK)
        return NAN;
    return v;
}

SimWorld::SimWorld() = default;

// A constructor returns nothing, so a failed start shows only through ok() and error().
SimWorld::SimWorld(const std::string &scenario_text, const std::string &file_name)
{
    start(scenario_text, file_name);
}

SimWorld::~SimWorld()
{
    // Runs before the members are destroyed, so the world is stopped while its scenario folder
    // still exists. A world that did not start is not stopped.
    if (ok_)
        sim().stop();
}

bool SimWorld::start(const std::string &scenario_text, const std::string &file_name)
{
    if (!sim().loaded)
        return false;
    // A second start replaces the running world. Should the new one fail, ok_ becomes false and
    // the destructor does not stop it again.
    if (ok_)
        sim().stop();
    path_ = dir_ / file_name;
    scratch::write_file(path_, scenario_text);
    ok_ = sim().start(path_.c_str()) == SIM_OK;
    return ok_;
}

std::string SimWorld::error() const
{
    // Without a complete load the error slot may be null, so the loader's message is given
    // instead.
    if (!sim().loaded)
        return sim_load_error();
    return sim().error();
}
