// The QSX backend's operations as the motion function table holds them: the connection opened on
// a worker through the motion wrapper library, its events, and the axis operations. Axis
// arguments are 0..5, or 6 (8 taken as 6) for all; status and error queries also take 0..7 alone
// and 9 for the controller.
#pragma once

#include <atomic>
#include <cstdint>

struct sysInfo;
struct motionCtrlInfo;

constexpr uint16_t MC_QSX_AXES = 6;
constexpr uint16_t MC_QSX_ALL = 6;

// The open request: on the caller's stack while the worker opens; done is set last.
struct mc_qsx_open_request {
    sysInfo *si = nullptr;
    const char *path = nullptr;
    int32_t result = 0;
    std::atomic<uint8_t> done{0};
    uint8_t flag = 0;      // 1 when the caller passed 1
    uint32_t one = 1;
};

// ---- connection and events ----
int32_t mc_open_comm_thread_qsx(sysInfo *si, const char *config_path, uint8_t flag, uint8_t ignored);
int32_t mc_open_comm_qsx(mc_qsx_open_request *request);
int32_t mc_close_comm_qsx(sysInfo *si, motionCtrlInfo *mci);
int32_t mc_get_state_qsx(motionCtrlInfo *mci, uint32_t *state);
int32_t mc_poll_state_qsx(motionCtrlInfo *mci);
int32_t mc_get_event_qsx(motionCtrlInfo *mci, uint32_t *state, uint32_t *value);
uint32_t mc_get_type_qsx();
int32_t mc_qsx_stub();   // get_num_axes: 6

// ---- axis operations ----
int32_t mc_get_axis_config_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_set_accel_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_velocity_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_mode_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t mode);
int32_t mc_enable_joystick_qsx(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_disable_joystick_qsx(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_enable_pos_report_qsx(motionCtrlInfo *mci);
int32_t mc_disable_pos_report_qsx(motionCtrlInfo *mci);
int32_t mc_move_qsx(motionCtrlInfo *mci, uint16_t axis, float value);
int32_t mc_stop_qsx(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_get_status_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_get_error_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_get_ipos_qsx(motionCtrlInfo *mci, uint16_t axis, int32_t *out);
int32_t mc_get_revision_qsx(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor);
int32_t mc_get_config_qsx(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor);
int32_t mc_home_state_qsx(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_update_home_states_qsx(motionCtrlInfo *mci);
int32_t mc_axis_pos_report_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
int32_t mc_queue_joystick_qsx(motionCtrlInfo *mci, uint16_t axis, int32_t operation);
int32_t mc_z_home_qsx(motionCtrlInfo *mci, uint32_t serial);
int32_t mc_find_home_qsx(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_home_multiple_axes_qsx(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t option);
int32_t mc_get_supports_external_closed_loop_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_get_external_closed_loop_enabled_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_set_external_closed_loop_enabled_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
int32_t mc_get_external_closed_loop_amp_fault_qsx(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_set_align_view_indicator_qsx(motionCtrlInfo *mci, uint8_t on);

// ---- shared by the backend's files ----
// The axes an argument names: one (0..5) or all (6 or 8); false for any other.
bool mc_qsx_axes(uint16_t axis, uint16_t *first, uint16_t *last, bool *all);
// The wrapper's rate registers from its acceleration (steps/s^2) and velocity (steps/s) for a
// rate divisor, clamped in floating point to 1..32767 and 1..16383.
uint16_t mc_qsx_accel_register(double accel, uint16_t mult);
uint16_t mc_qsx_velocity_register(double velocity, uint16_t mult);
// A step position as a 32-bit count: false when it is not finite or beyond 32 bits.
bool mc_qsx_steps(double position, int32_t *count);
