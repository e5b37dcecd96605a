// The simulated world as a substitute reaches it: libTinkraSim.so found among the libraries the
// process has already loaded (a substitute never loads it), and the world's entry points.
#pragma once

#include "sim/sim_api.h"

struct SlWorld {
    decltype(&sim_camera) camera;
    decltype(&sim_camera_mode) camera_mode;
    decltype(&sim_live_png) live_png;
    decltype(&sim_world_us) world_us;
    decltype(&sim_trigger_us) trigger_us;
    decltype(&sim_render_window) render_window;
    decltype(&sim_log_add) log_add;
    decltype(&sim_fault_next) fault_next;
    decltype(&sim_add_frame_time) add_frame_time;
    decltype(&sim_bhw_call) bhw_call;
    decltype(&sim_bhw_take_can) bhw_take_can;
    decltype(&sim_pmac_open) pmac_open;
    decltype(&sim_pmac_close) pmac_close;
    decltype(&sim_pmac_get) pmac_get;
    decltype(&sim_pmac_set) pmac_set;
    decltype(&sim_pmac_command) pmac_command;
    decltype(&sim_pmac_ready) pmac_ready;
    decltype(&sim_pmac_next_char) pmac_next_char;
    decltype(&sim_pmac_push_char) pmac_push_char;
    decltype(&sim_pmac_arm) pmac_arm;
    decltype(&sim_state) state;
    // The CAN bus, for the CAN bridge substitute.
    decltype(&sim_can_enumerate) can_enumerate;
    decltype(&sim_can_connect) can_connect;
    decltype(&sim_can_disconnect) can_disconnect;
    decltype(&sim_can_firmware) can_firmware;
    decltype(&sim_can_get_config) can_get_config;
    decltype(&sim_can_set_config) can_set_config;
    decltype(&sim_can_last_error) can_last_error;
    decltype(&sim_can_reset) can_reset;
    decltype(&sim_can_nodes) can_nodes;
    decltype(&sim_can_sdo) can_sdo;
    decltype(&sim_can_take_pdos) can_take_pdos;
    decltype(&sim_can_take_emcy) can_take_emcy;
    decltype(&sim_can_log) can_log;
};

// The world's entry points, or null while no world library is loaded (with the world linked into
// the program, TINKRA_SIM_LINKED, they are its own functions). Once found they stay bound
// (the handle keeps the library loaded); whether a world runs is each entry point's answer.
const SlWorld *sl_world();
