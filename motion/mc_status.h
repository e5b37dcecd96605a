// The small operations the motion layer leans on: the controller state check, the firmware
// features, the stage families by system serial number, the status texts and dumps, the user
// zeros, the homing operations, the travel and range predicates, the smart Z home, and the switch of the
// external Z closed loop that acquisition calls.
#pragma once

#include <cstdint>
#include <cstdio>

struct sysInfo;
struct motionCtrlInfo;

// ---- controller state and features ----

// ERR_MC_NOT_AVAIL without a record; 0 without feature 5; else by mcState: 0, ERR_MC_NEEDS_RESET,
// ERR_MC_KILL_SWITCH or ERR_MC_MISC.
int32_t mc_check_status(const motionCtrlInfo *mci);
// Whether the controller has a feature (0 position reports, 1 home states at set-up, 2 the stage
// homes its own Z, 3 per-axis reports, 4 none, 5 state tracking, 6 per-axis joystick); serial is
// used by feature 2 only.
bool mc_feature_supported(uint32_t feature, const motionCtrlInfo *mci, uint32_t serial);

// Stage families by system serial number.
bool mc_serial_series_50(uint32_t serial);
bool mc_serial_series_59(uint32_t serial);
bool mc_serial_series_73(uint32_t serial);
bool mc_serial_series_71(uint32_t serial);
bool mc_serial_series_65(uint32_t serial);
bool mc_serial_series_68(uint32_t serial);
// Any of series 50, 59, 73 and 71: the stages whose Z the controller homes its own way.
bool mc_serial_z_family(uint32_t serial);

// ---- texts and dumps ----

// The text of an axis status (and, for an invalid move, of its error).
const char *mc_axis_status_str(uint16_t status, uint32_t error);
// One line per existing axis: "Axis <letter>  <status> <word>" and the error when there is one.
int32_t mc_show_status(motionCtrlInfo *mci, FILE *stream);
// Every axis's configuration and state through the print hook.
void mc_print_axis_config(const motionCtrlInfo *mci);

// ---- user zeros ----

int32_t mc_set_user_zero(motionCtrlInfo *mci, uint16_t axis, float value);
int32_t mc_clear_user_zero(motionCtrlInfo *mci, uint16_t axis);
uint8_t mc_user_zero_is_set(const motionCtrlInfo *mci, uint16_t axis);
int32_t mc_set_z_user_zero(motionCtrlInfo *mci, float value);
int32_t mc_clear_z_user_zero(motionCtrlInfo *mci);
uint8_t mc_z_user_zero_is_set(const motionCtrlInfo *mci);
uint8_t mc_pitch_user_zero_is_set(const motionCtrlInfo *mci);
uint8_t mc_roll_user_zero_is_set(const motionCtrlInfo *mci);
// Makes the present Z read 0.
int32_t mc_set_focus_zero(motionCtrlInfo *mci);
// Makes the present roll and pitch read 0.
int32_t mc_set_tilt_zero(motionCtrlInfo *mci);
// Sets the pitch and roll user zeros to the values.
int32_t mc_set_tilt_zero_to(motionCtrlInfo *mci, float pitch, float roll);
int32_t mc_unset_tilt_zero(motionCtrlInfo *mci);

// ---- homing ----

// Every homing leaves the step caches of the axes it was given empty, whatever its result: the
// next read asks the controller where they stand.
// X, Y, T, B and A.
int32_t mc_home_stage(motionCtrlInfo *mci);
// R and P.
int32_t mc_home_tilt_axes(motionCtrlInfo *mci);
// Z, X, Y, T, B, A, P and R; option goes to the backend (the Tessil controller takes the system
// serial number).
int32_t mc_home_all_axes(motionCtrlInfo *mci, uint32_t option);
// One axis, and Z the way the stage family homes it (serial: the system serial number), through
// the backend.
int32_t mc_find_home(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_z_home(motionCtrlInfo *mci, uint32_t serial);
// 1 when every existing axis reports its home found, else 0 (also with no axis at all).
uint32_t mc_all_axes_homed(motionCtrlInfo *mci);
// The Z axis's home type, 1 in place of 5 for a stage that homes its own Z.
uint16_t mc_get_z_home_type(const motionCtrlInfo *mci, uint32_t serial);
// 1 when the position (a target as a move is given it: inches or degrees, before the zeros) lies
// within the axis's travel as a move checks it, 1e-6 either side (or the axis has no travel), else 0.
uint32_t mc_pos_within_travel(const motionCtrlInfo *mci, uint16_t axis, float position);
// The same, and 1 for no position and for an axis homed by a position instrument (which a move
// never checks).
uint32_t mc_pos_within_limits(const motionCtrlInfo *mci, uint16_t axis, float position);
// Homes Z the way the system type needs, then takes the focus zero from a position instrument
// where one is configured for it.
int32_t mc_smart_z_home(sysInfo *si, motionCtrlInfo *mci);

// ---- the external Z closed loop ----

// With a record: the backend's switch of the Z axis. Without: the Z amplifier of the current
// system directly.
int32_t mc_set_z_external_closed_loop_enabled(motionCtrlInfo *mci, uint8_t on);
// The same for the acquisition's hook (its motion record as it holds it).
int32_t mc_z_loop_switch(void *motion, uint8_t on);
