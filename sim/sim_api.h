// The C entry points of the simulated world (libTinkraSim.so): starting and stopping it, faults,
// the models' logs and the world's state, for the console, the substitutes and the tests.
#pragma once

#include <cstdint>

// The entry points are the only names the library shows; the rest of it stays inside.
#define SIM_EXPORT __attribute__((visibility("default")))

extern "C" {

// Results of the entry points that return a status.
enum : int32_t {
    SIM_OK = 0,
    SIM_NO_WORLD = -1,        // no world is running
    SIM_NO_DEVICE = -2,       // no device of that name in the world
    SIM_BAD_ARGUMENT = -3,    // a setting, state name, fault word or value the device does not take
};

// Builds the world of the scenario file: checks the whole file, sets the program's time scale,
// gives each serial model a pseudo-terminal and sets WX_PORT_COMn to it, registers the register
// devices (the Dunlin board as device 0). 0, or -1 with nothing started and the reason in
// sim_error(); a world that is running is stopped first.
SIM_EXPORT int32_t sim_start(const char *scenario_path);
// Stops every model, unregisters the devices, restores the environment and the time scale.
SIM_EXPORT void sim_stop(void);
// "Simulator: <file>:<line>: <cause>" of the last failed start (empty when none).
SIM_EXPORT const char *sim_error(void);
// The configuration folder the scenario names (absolute), or "" (also without a world).
SIM_EXPORT const char *sim_config_dir(void);
// The device path of the serial model on COMn, or null.
SIM_EXPORT const char *sim_port(int32_t com);

// ---- time ----
// The time scale of the program's clock as the world sees it.
SIM_EXPORT double sim_time_scale(void);
// World time in microseconds since the world started (the program's scaled clock).
SIM_EXPORT int64_t sim_world_us(void);
// The number of the camera frame the frame clock is in (0 at the start), -1 without a world.
SIM_EXPORT int64_t sim_frame_number(void);

// ---- faults and logs ----
// Arms a fault on a device ("COM3", "RTIO0"): kind "drop", "late", "garble", "echo", "nak",
// "hangup", "noeol", "register" or "code"; it hits the from-th matching call (from 1) and the
// times - 1 after it (times 0: every call from then on). value: delay in ms for "late", the
// error code for "code" and "register" (0: EIO); address: the register of a register fault (-1
// any register).
SIM_EXPORT int32_t sim_fault(const char *device, const char *kind, int64_t from, int64_t times, int64_t value, int64_t address);
SIM_EXPORT int32_t sim_fault_clear(const char *device);
// What the device received, one entry per line (bytes other than printable ones as \r, \n, \xNN).
// Copies at most size - 1 bytes and a terminating zero; returns the whole length, or a negative
// status.
SIM_EXPORT int32_t sim_log(const char *device, char *text, int32_t size);
SIM_EXPORT int32_t sim_log_clear(const char *device);

// ---- state ----
// Sets a setting of a device model (see each model's list); SIM_BAD_ARGUMENT for an unknown one.
SIM_EXPORT int32_t sim_device_set(const char *device, const char *setting, double value);
// Reads a state value of a device model.
SIM_EXPORT int32_t sim_state(const char *device, const char *name, double *value);
// The PZT displacement in nm now (0 without a PZT model), and the light factor 0..1 now.
SIM_EXPORT double sim_pzt_nm(void);
SIM_EXPORT double sim_light_level(void);
// Heights in waves of a window of camera pixels, row by row; NaN where masked. SIM_BAD_ARGUMENT
// when the window does not lie inside the camera frame.
SIM_EXPORT int32_t sim_surface_heights(int32_t x, int32_t y, int32_t width, int32_t height, double *heights);
// Renders a frame of the whole camera field at the world's present light and focus for the PZT
// displacement z_nm: width x height pixels, `bits` 8 to 16 (one byte per pixel for 8, else one
// 16-bit word), noise chosen by seed. SIM_BAD_ARGUMENT for a size or depth it does not take.
SIM_EXPORT int32_t sim_render_frame(void *frame, int32_t width, int32_t height, int32_t bits, double z_nm, uint64_t seed);

}  // extern "C"
