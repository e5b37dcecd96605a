// The simulated world in a test program: its C entry points, reached through the platform loader
// from libTinkraSim.so (or linked into the ThreadSanitizer builds), and a world started from a
// scenario text for the length of a test.
//
//   SimWorld world("time_scale = 100\n[instrument]\nboard = \"Dunlin\"\n");
//   ASSERT_TRUE(world.ok()) << world.error();
//   double busy; sim().state("RTIO0", "ramp_busy", &busy);
#pragma once

#include <string>
#include <vector>

#include "sim/sim_api.h"
#include "support/scratch.h"

struct SimApi {
    decltype(&sim_start) start = nullptr;
    decltype(&sim_stop) stop = nullptr;
    decltype(&sim_remove_folder) remove_folder = nullptr;
    decltype(&sim_error) error = nullptr;
    decltype(&sim_config_dir) config_dir = nullptr;
    decltype(&sim_port) port = nullptr;
    decltype(&sim_time_scale) time_scale = nullptr;
    decltype(&sim_world_us) world_us = nullptr;
    decltype(&sim_frame_number) frame_number = nullptr;
    decltype(&sim_fault) fault = nullptr;
    decltype(&sim_fault_clear) fault_clear = nullptr;
    decltype(&sim_log) log = nullptr;
    decltype(&sim_log_clear) log_clear = nullptr;
    decltype(&sim_device_set) device_set = nullptr;
    decltype(&sim_state) state = nullptr;
    decltype(&sim_pzt_nm) pzt_nm = nullptr;
    decltype(&sim_light_level) light_level = nullptr;
    decltype(&sim_surface_heights) surface_heights = nullptr;
    decltype(&sim_render_frame) render_frame = nullptr;
    decltype(&sim_camera) camera = nullptr;
    decltype(&sim_camera_mode) camera_mode = nullptr;
    decltype(&sim_live_png) live_png = nullptr;
    decltype(&sim_fault_call) fault_call = nullptr;
    decltype(&sim_fault_next) fault_next = nullptr;
    decltype(&sim_log_add) log_add = nullptr;
    decltype(&sim_pzt_nm_at) pzt_nm_at = nullptr;
    decltype(&sim_trigger_us) trigger_us = nullptr;
    decltype(&sim_render_window) render_window = nullptr;
    void *library = nullptr;   // the loaded library (null when linked in)
    bool loaded = false;
};

// The entry points; a test that finds loaded false fails with sim_load_error().
const SimApi &sim();
std::string sim_load_error();

// The log of a device as one text ("" when there is none).
std::string sim_log_text(const char *device);
// The same, one entry a line.
std::vector<std::string> sim_log_lines(const char *device);
// A state value of a device (NaN when it cannot be read).
double sim_state_value(const char *device, const char *name);

// A world started from a scenario text written to a scratch folder (extra files can be put
// beside it first through dir()), stopped at the end of the scope.
class SimWorld {
public:
    explicit SimWorld(const std::string &scenario_text, const std::string &file_name = "scenario.toml");
    SimWorld();   // no world yet: write files into dir(), then start()
    ~SimWorld();
    SimWorld(const SimWorld &) = delete;
    SimWorld &operator=(const SimWorld &) = delete;

    // Writes the scenario and starts the world; true when it started.
    bool start(const std::string &scenario_text, const std::string &file_name = "scenario.toml");
    bool ok() const { return ok_; }
    std::string error() const;
    const scratch::Dir &dir() const { return dir_; }
    std::string scenario_path() const { return path_; }

private:
    scratch::Dir dir_;
    std::string path_;
    bool ok_ = false;
};
