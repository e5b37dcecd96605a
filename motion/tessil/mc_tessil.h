// The Tessil controller's operations as the motion function table holds them: each builds its
// command, sends it, reads its reply and keeps the controller record in step. Axis arguments are 0
// to 5, or 6 (8 taken as 6) for all; the error and status queries take 7 (9 taken as 7) for the
// controller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct motionCtrlInfo;

int32_t mc_get_axis_config_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_set_accel_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_velocity_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_ss_vel_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t value);
int32_t mc_set_mode_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t mode);
int32_t mc_enable_fkey_tessil(motionCtrlInfo *mci);
int32_t mc_disable_fkey_tessil(motionCtrlInfo *mci);
int32_t mc_enable_joystick_tessil(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_disable_joystick_tessil(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_enable_pos_report_tessil(motionCtrlInfo *mci);
int32_t mc_disable_pos_report_tessil(motionCtrlInfo *mci);
int32_t mc_move_tessil(motionCtrlInfo *mci, uint16_t axis, float value);
int32_t mc_stop_tessil(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_get_status_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_get_error_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_get_ipos_tessil(motionCtrlInfo *mci, uint16_t axis, int32_t *out);
int32_t mc_get_revision_tessil(motionCtrlInfo *mci, uint16_t *major, uint16_t *minor);
int32_t mc_fkey_label_tessil(motionCtrlInfo *mci, const char *label);
int32_t mc_z_home_tessil(motionCtrlInfo *mci, uint32_t serial);
int32_t mc_find_home_tessil(motionCtrlInfo *mci, uint16_t axis);
int32_t mc_get_event_tessil(motionCtrlInfo *mci, uint32_t *event, uint32_t *value);
int32_t mc_drain_events_tessil(motionCtrlInfo *mci);
int32_t mc_get_config_tessil(motionCtrlInfo *mci, char *name, uint16_t *major, uint16_t *minor);
int32_t mc_home_state_tessil(motionCtrlInfo *mci, uint16_t axis, uint16_t *out);
int32_t mc_axis_pos_report_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
uint32_t mc_get_type_tessil();
int32_t mc_queue_joystick_tessil(motionCtrlInfo *mci, uint16_t axis, int32_t operation);
int32_t mc_home_multiple_axes_tessil(motionCtrlInfo *mci, const uint16_t *axes, uint16_t count, uint32_t serial);
int32_t mc_get_num_axes_tessil();
int32_t mc_get_supports_external_closed_loop_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_get_external_closed_loop_enabled_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);
int32_t mc_set_external_closed_loop_enabled_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t on);
int32_t mc_get_external_closed_loop_amp_fault_tessil(motionCtrlInfo *mci, uint16_t axis, uint8_t *out);

// ---- shared by the backend's files ----

constexpr uint16_t MC_TESSIL_AXES = 6;
constexpr uint16_t MC_TESSIL_ALL = 6;
constexpr uint16_t MC_TESSIL_CONTROLLER = 7;

// The axis number sent for an axis argument: 0..5 as it is, 6 or 8 as 6 (*all set); false for any
// other.
bool mc_tessil_axis(uint16_t axis, uint16_t *sent, bool *all);
// Sends a command and, with a reply code, reads its reply (checksum character included) into
// *reply.
int32_t mc_tessil_exchange(motionCtrlInfo *mci, const std::string &command, const char *reply_code,
                           std::string *reply);
// The blank-separated fields after the code of a reply line, its checksum character left out.
std::vector<std::string> mc_tessil_fields(const std::string &reply);
// A decimal number within lo..hi.
bool mc_tessil_number(const std::string &word, int64_t lo, int64_t hi, int64_t *out);
// The first count fields as numbers within lo..hi: false when fewer come or one is no such number.
bool mc_tessil_numbers(const std::string &reply, int32_t count, int64_t lo, int64_t hi, int64_t *out);
// Whether the controller is talked to: ERR_MC_COMM once a drain has given up on its line, whose bytes
// never stop coming: every command would wait out its answer time and a drain in vain, so nothing
// more is sent until the next set-up opens the line anew. ERR_WEXHAVEN_ABORTED while the user's stop
// that ended a drain of bytes still coming is pending: the clean-up of the stopped operation would
// meet the same bytes at every command. Else 0.
int32_t mc_tessil_line_usable(motionCtrlInfo *mci);
// The status of an exchange, returned as it is; the line's state (MC_LINE_*) follows what its drain
// found: ERR_MC_COMM (never quiet) gives the line up, saying so once, ERR_WEXHAVEN_ABORTED (the
// user's stop while bytes kept coming) holds it while that stop is pending.
int32_t mc_tessil_keep(motionCtrlInfo *mci, int32_t st);
// Prints "<name>() failed - <code>" for a failure and returns it.
int32_t mc_tessil_failed(const char *name, int32_t st);
