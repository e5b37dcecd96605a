// The displacement-measuring interferometer on the CAN bus (node 48): positions, presets, status,
// the capture buffer and the reset.
#pragma once

#include <cstdint>

constexpr uint8_t CAN_NODE_DMI = 48;
constexpr int32_t CAN_DMI_CAPTURE_MAX = 16384;   // entries one capture read takes

// Axis 1 reads the first axis, any other the second.
int32_t can_dmi_read_pos(int32_t axis, int32_t *position);
int32_t can_dmi_preset_pos(int32_t axis, int32_t value);
int32_t can_dmi_read_all_status(uint32_t *status);
int32_t can_dmi_read_home_required(uint8_t *required);
int32_t can_dmi_reset_home_required();
int32_t can_dmi_read_capture_buffer_count(uint32_t *count);
// count entries (at most CAN_DMI_CAPTURE_MAX, else ERR_PARAM_OUT_OF_RANGE and nothing read), each
// sent most significant byte first.
int32_t can_dmi_read_capture_buffer_array(uint32_t *entries, int32_t count);
int32_t can_dmi_reset();
