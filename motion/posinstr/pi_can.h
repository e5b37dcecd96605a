// What the CAN and motion-wrapper position instruments need of the layers below them: the CAN SDO
// transfers and the interferometer node's operations (the CAN bridge's; stand-ins in hw/stubs.cpp
// until it lands), and the motion wrapper's interferometer entry points with the QSX controller's
// home-state refresh and error mapping (the QSX backend's; stand-ins in motion/stubs.cpp).
#pragma once

#include <cstdint>

struct motionCtrlInfo;
struct sysInfo;

// ---- CAN transfers (restart: 1 restarts the sleep-mode timer; refusal: the code of a refused
// transfer; caller: the name the transfer's own failure lines give) ----
int32_t can_sdo_read2(uint8_t node, uint16_t index, uint8_t sub, void *data, uint32_t size, uint8_t restart,
                      uint32_t refusal, const char *caller);
int32_t can_sdo_write2(uint8_t node, uint16_t index, uint8_t sub, const void *data, uint32_t size, uint8_t restart,
                       uint32_t refusal, const char *caller);

// ---- the interferometer node (48) ----
int32_t can_dmi_read_pos(uint8_t axis, int32_t *count);
int32_t can_dmi_preset_pos(uint8_t axis, int32_t count);
int32_t can_dmi_read_all_status(uint32_t *status);
int32_t can_dmi_reset();
int32_t can_dmi_read_capture_buffer_count(uint32_t *count);
int32_t can_dmi_read_capture_buffer_array(int32_t *counts, uint32_t n);

// ---- the motion wrapper's interferometer group: present only when the wrapper has every entry ----
struct mc_qsx_dmi_t {
    int32_t (*DmiReset)(int64_t handle);
    int32_t (*SetDmiPreset)(int64_t handle, uint16_t channel, int32_t count);
    int32_t (*GetDmiStatus)(int64_t handle, uint32_t *status);
    int32_t (*GetDmiPosition)(int64_t handle, uint16_t channel, int32_t *count);
    int32_t (*GetDmiCaptureBufferSize)(int64_t handle, int32_t *size);
    int32_t (*GetDmiCaptureBuffer)(int64_t handle, int32_t *counts, int32_t size, int32_t *count);
};
// The bound group, or null when the wrapper lacks it (or is not bound).
const mc_qsx_dmi_t *mc_qsx_dmi_group();
// Refreshes the home states of the QSX controller's axes (after the interferometer's reset).
int32_t mc_update_home_states_qsx(motionCtrlInfo *mci);
// The library's error number as a status code.
int32_t mc_qsx_map_error(int32_t number);
