// The simulated world: one instrument built from a scenario, with its clock, its device models
// and their faults and logs. One world per process at most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/scenario.h"

// One device model of the world as the entry points see it: its name ("COM3", "RTIO0"), its fault
// plan and log, and its settings and state by name.
struct WorldDevice {
    std::string name;
    FaultPlan *faults = nullptr;
    ModelLog *log = nullptr;
    void *model = nullptr;
    // 0, or SIM_BAD_ARGUMENT for a name or value the model does not take.
    int32_t (*set)(void *model, const std::string &setting, double value) = nullptr;
    int32_t (*state)(void *model, const std::string &name, double *value) = nullptr;
    // Stops the model's own thread before the logs are written, so that they hold what reached it
    // (null: nothing to stop first).
    void (*halt)(void *model) = nullptr;
    // Stops and frees the model (and whatever carries it).
    void (*stop)(void *model) = nullptr;
    std::string port;                  // serial models: the device path of their line
    int32_t com = 0;
};

struct World {
    Scenario sc;
    int64_t start_us = 0;              // world time 0 on the program's clock
    double saved_scale = 1.0;          // the time scale before the world started
    std::vector<std::pair<std::string, std::string>> saved_env;   // name, old value ("\x01": unset)
    // The world's own folder "<temporary folder>/tinkra_sim_<process id>_XXXXXX": its serial
    // models' line names and its frame grabber's lock (WX_LOCK_DIR), removed when it stops.
    std::string folder;
    std::vector<WorldDevice> devices;
    void *dunlin = nullptr;            // the Dunlin register model, when the board is a Dunlin
    void *can = nullptr;               // the CAN bus (sim/models/can_bus.h), when the board is "CAN"
    // Every listed device's model, in the scenario's order: its kind and its state (what the kind's
    // light, PZT and trigger answers take).
    std::vector<std::pair<const struct ModelKind *, void *>> models;
    void *field = nullptr;             // the camera field of the last frame grid rendered (FrameField)
    struct Stage *stage = nullptr;
    void *bhw = nullptr;               // the motion wrapper library's controller (sim/models/bhw_model.h)     // the stage's axes, moving on the world clock (sim/stage.h)
};

// The substitutes of the frame-grabber libraries as devices of every world: their fault plans and
// the logs of their calls.
constexpr const char *W_ZUVOV = "ZuVov";
constexpr const char *W_RARAVEVIR = "raravevir";
constexpr const char *W_AWM = "AWM";   // the wavelength meter's interface library

// Builds and starts the world of a scenario; false with *error set (nothing left running). First
// the folders that worlds of processes no longer running left behind are removed.
bool w_start(const Scenario &sc, World **world, std::string *error);
// Stops every model, writes each device's log into the scenario's log folder (as <name>.log) and
// frees the world.
void w_stop(World *world);
// Removes the world's own folder (its copy of the configuration folder, its line names, its lock),
// leaving the rest running: for a process that ends before the world can be stopped.
void w_remove_folder(World *world);
// Stops the models' own threads (the serial hosts), their lines and state kept, so that a log
// written next holds every command that reached them: for a process that ends before the world can
// be stopped.
void w_halt_devices(World *world);
// Every device's log file written out to the disk as far as it goes. Takes no memory.
void w_flush_logs(World *world);
// Ends each device's log file in the scenario's log folder (as <name>.log), every entry so far in it,
// leaving the models running (what they log after it stays in memory only). Takes no memory.
void w_write_logs(World *world);
// The device of that name, or null.
WorldDevice *w_device(World *world, const char *name);
// Microseconds of world time.
int64_t w_now_us(const World *world);
// The light factor (0..1) now. The light comes from the device the instrument drives: of the
// devices that can set the light (the board's light register, each listed model with a light
// answer), the one the instrument set last gives it. A device nobody has set takes no part,
// whatever its kind or its place in the device list; while none has been set, the light is the
// scenario's level.
double w_light_factor(World *world);
// The light reaching the camera: the light factor plus the scenario's stray light.
double w_camera_light(World *world);
double w_pzt_nm(World *world);
// The PZT displacement (nm) at a world time, and the world time of the running ramp's trigger
// point (-1: none).
double w_pzt_nm_at(World *world, int64_t world_us);
int64_t w_trigger_us(World *world);
// Renders the window (x, y, w, h) of a frame of a grid_w x grid_h grid over the camera field
// (see ff_render) for an exposure of exposure_us from world time start_us: the PZT displacement
// of its middle, the light now times light_scale. 0, or -1 for what the render does not take.
int w_render_window(World *world, void *out, int32_t grid_w, int32_t grid_h, int32_t x, int32_t y, int32_t w,
                    int32_t h, int32_t bits, int64_t start_us, int64_t exposure_us, double light_scale,
                    uint64_t frame_number);
// The position of the focus (z) axis now (the scenario's best focus when the stage has none).
double w_focus(const World *world);
// The focus position, and the roll and pitch (degrees; 0 without the axis), at a world time a little
// in the past (what the stage keeps of its runs).
double w_focus_at(const World *world, int64_t world_us);
void w_tilt_at(const World *world, int64_t world_us, double *roll, double *pitch);
