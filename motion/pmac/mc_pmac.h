// The PMAC backend's operations as the motion function table holds them. The host drives the
// board's motion program through its variables and three kinds of command; actions (homing, stop,
// joystick and clamp changes) go through the request/acknowledge protocol of mc_pmac_run_action.
#pragma once

#include <cstdint>

struct sysInfo;
struct motionCtrlInfo;

// ---- lifecycle ----
int32_t mc_open_comm_pmac(sysInfo *si, const char *name, uint8_t initialise, uint8_t option);
int32_t mc_close_comm_pmac(sysInfo *si, motionCtrlInfo *mci);
int32_t mc_flush_pmac(motionCtrlInfo *mci);

// ---- action protocol ----
int32_t mc_pmac_get_device(const motionCtrlInfo *mci, uint32_t *device);
int32_t mc_pmac_run_action(motionCtrlInfo *mci, uint32_t action, uint8_t parameter, uint8_t wait, uint32_t timeout_ms);
int32_t mc_pmac_wait_for_action(motionCtrlInfo *mci, int32_t timeout_ms);

// ---- axes, moves, status ----
int32_t mc_get_axis_config_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_set_accel_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_velocity_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_ss_vel_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_mode_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t mode);
int32_t mc_move_pmac(motionCtrlInfo *mci, uint16_t axis, float value);
int32_t mc_stop_pmac(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_get_status_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_get_error_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_get_ipos_pmac(motionCtrlInfo *mci, uint16_t axis, int32_t *out);
int32_t mc_get_revision_pmac(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor);
int32_t mc_get_config_pmac(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor);
int32_t mc_home_state_pmac(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
uint32_t mc_get_type_pmac();
int32_t mc_get_num_axes_pmac();

// ---- homing ----
int32_t mc_z_home_pmac(motionCtrlInfo *mci, uint32_t parameter);
int32_t mc_find_home_pmac(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_home_multiple_axes_pmac(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t parameter);

// ---- joysticks, keys, display ----
int32_t mc_enable_fkey_pmac(motionCtrlInfo *mci);
int32_t mc_disable_fkey_pmac(motionCtrlInfo *mci);
int32_t mc_fkey_label_pmac(motionCtrlInfo *mci, const char *label);
// 80 characters (two lines of 40) laid out from the text; heap, freed with free(); null: no memory.
char *mc_pmac_format_label(const char *text);
int32_t mc_enable_joy_pmac(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_disable_joy_pmac(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_queue_joystick_pmac(motionCtrlInfo *mci, uint16_t axis, int32_t operation);

// ---- reports and events ----
int32_t mc_enable_pos_report_pmac(motionCtrlInfo *mci);
int32_t mc_disable_pos_report_pmac(motionCtrlInfo *mci);
int32_t mc_axis_pos_report_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
int32_t mc_get_event_pmac(motionCtrlInfo *mci, uint32_t *event, uint32_t *value);
int32_t mc_drain_events_pmac(motionCtrlInfo *mci);
int32_t mc_pmac_poll_event(motionCtrlInfo *mci, uint32_t *event);
// Forgets the joystick queue, the report time and the repeat filter (tests).
void mc_pmac_reset_process_state();

// ---- vector and delayed motion, clamping, focus, closed loop ----
int32_t mc_vect_motion_pmac(motionCtrlInfo *mci, uint8_t on);
int32_t mc_get_vect_motion_pmac(motionCtrlInfo *mci, uint8_t *out);
int32_t mc_delay_motion_pmac(motionCtrlInfo *mci, uint8_t on);
int32_t mc_get_delay_motion_pmac(motionCtrlInfo *mci, uint8_t *out);
int32_t mc_cancel_delayed_motion_pmac(motionCtrlInfo *mci);
int32_t mc_clamp_stage_pmac(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_unclamp_stage_pmac(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_enable_auto_clamp_pmac(motionCtrlInfo *mci);
int32_t mc_disable_auto_clamp_pmac(motionCtrlInfo *mci);
int32_t mc_is_stage_clamped_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_enable_auto_focus_pmac(motionCtrlInfo *mci);
int32_t mc_disable_auto_focus_pmac(motionCtrlInfo *mci);
int32_t mc_auto_focus_zero_set_pmac(motionCtrlInfo *mci);
int32_t mc_auto_focus_zero_clear_pmac(motionCtrlInfo *mci);
int32_t mc_is_auto_focus_enabled_pmac(motionCtrlInfo *mci, uint8_t *out);
int32_t mc_is_auto_focus_zero_set_pmac(motionCtrlInfo *mci, uint8_t *out);
int32_t mc_get_supports_external_closed_loop_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_get_external_closed_loop_enabled_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_set_external_closed_loop_enabled_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
int32_t mc_get_external_closed_loop_amp_fault_pmac(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_set_align_view_indicator_pmac(motionCtrlInfo *mci, uint8_t on);

// ---- shared by the backend's files ----

// Action codes of the board program, and the current action of a homing run.
enum : uint32_t {
    PMAC_ACT_VECTOR = 4, PMAC_ACT_END_HOMING = 5, PMAC_ACT_STOP = 6, PMAC_ACT_JOYSTICK = 9, PMAC_ACT_HOME = 14,
    PMAC_ACT_CLAMP = 24, PMAC_HOMING_RUN = 11,
};
constexpr uint32_t PMAC_ACTION_TIMEOUT_MS = 5000;
constexpr int32_t PMAC_KILL_SWITCH = 21;

// Prints the line (one %s: the error's name) for a failure and returns it.
int32_t mc_pmac_failed(const char *line, int32_t st);
// The motor bit of an axis (0 without a motor).
uint32_t mc_pmac_motor_bit(const motionCtrlInfo *mci, uint16_t axis);
// The axis that drives the motor, or MC_AXIS_NOT_FOUND.
uint16_t mc_pmac_axis_of_motor(const motionCtrlInfo *mci, uint16_t motor);
// Empties the joystick queue.
void mc_pmac_reset_joystick_queue();
