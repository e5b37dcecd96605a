// What the CAN and motion-wrapper position instruments need of the layers below them: the CAN SDO
// transfers and the interferometer node's operations (hw/can/), and the motion wrapper's
// interferometer entry points with the QSX controller's home-state refresh and error mapping
// (motion/qsx/).
#pragma once

#include <cstdint>

#include "hw/can/can_dmi.h"
#include "hw/can/can_sdo.h"

struct motionCtrlInfo;
struct sysInfo;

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
