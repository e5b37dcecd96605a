// The controller behind the motion wrapper library as the world holds it: up to six axes read
// from the configuration file the library is opened with, each driving the world's stage axis of
// its letter (X x, Y y, Z z, R roll, P pitch, T rotation), with moves in steps, modes, homing
// against the stage's home switch on the world clock, joysticks, position reports, events, the
// external closed loop flags, two DMI channels on the stage's Z and the CAN messages a test asks
// the library to pass on. libBrenhollow.so (sim/brenhollow/) is its thin shell.
//
// Configuration file: '#' starts a comment, blank lines are skipped, every other line is
//   axis <index 0..5> <letter> <node id> <pitch> <home type> <zero> <min> <max> <acceleration> <velocity> [closed_loop]
// pitch in steps per inch (per 360 degrees on R, P and T), acceleration in steps/s^2, velocity in
// steps/s. No file: error 278; any other line, or a number that does not read: 279.
//
// Numbers it answers with: 12 axis busy (a move while it homes), 17 absolute move without home,
// 18 stopped at a limit switch, 21 kill switch, 22 move under joystick control, 256 not open, 267
// no such axis, 278, 279 as above. Axis status: 1 moving, 2 standing, 3 stopped after an error,
// 6 under joystick control, 7 kill switch; the controller's 2, or 7 with the kill switch. Events:
// 1 positions changed, 2 none, 3 reset, 5 emergency stop.
//
// Settings (sim_device_set "Brenhollow"): "home_never_ends" 0/1; "joystick_stuck" 0/1 (the
// joystick switches are accepted and change nothing); "kill_switch" 0/1; "event" n (the next event
// read); "extra_steps" n (added to every position answer); "no_value" 0/1 (position reads leave
// their output as it is); "amp_fault" axis (-1 none); "dmi_status" word; "dmi_capture" n (counts a
// trigger captures); "dmi_zero" and "dmi_noise" (mm: where the DMI channels' stage Z reads 0, the
// spread of their readings, as every position instrument reads the stage: sim/models/pos_source.h);
// "pdo" cob id and "emcy" code (a CAN message for the library to pass on).
// States: "open", "inits", "position<i>" (steps), "homed<i>", "mode<i>", "joystick<i>",
// "velocity<i>", "accel<i>", "moving<i>", "report<i>", "pos_reports", "closed_loop<i>",
// "align_view", "can_registered", "dmi_preset<c>", "dmi_trigger".
#pragma once

#include <cstdint>
#include <string>

#include "sim/fault_plan.h"
#include "sim/model_log.h"
#include "sim/sim_api.h"

struct World;
struct BhwModel;

constexpr const char *W_BRENHOLLOW = "Brenhollow";

BhwModel *bhw_create(World *world);
void bhw_destroy(BhwModel *model);
FaultPlan *bhw_faults(BhwModel *model);
ModelLog *bhw_log(BhwModel *model);
int32_t bhw_set(BhwModel *model, const std::string &setting, double value);
int32_t bhw_state(BhwModel *model, const std::string &name, double *value);
// Carries out one entry point of the library: its number (0 done), SIM_BAD_ARGUMENT for a name it
// does not know.
int32_t bhw_call(BhwModel *model, const char *entry, SimBhwCall *call);
// The oldest CAN message waiting to be passed on: 1 with it filled, 0 none.
int32_t bhw_take_can(BhwModel *model, SimBhwCan *message);
