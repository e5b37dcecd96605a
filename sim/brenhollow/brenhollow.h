// The motion wrapper library's C interface as its substitute libBrenhollow.so exports it: 57 entry
// points ending in _BHW. All but InitBrenhollow_BHW and CloseBrenhollow_BHW take the connection
// handle first; an axis is 0..5; positions (steps), rates and accelerations are doubles; flags are
// bytes; outputs are pointers; the result is the library's error number (0 done) unless said.
// Variants leave names out (compile definitions): BH_NO_CAN (the CAN pair), BH_NO_DMI_NAME
// (GetDmiPreset_BHW), BH_NO_ALIGN_VIEW, BH_NO_CONFIG_FILE, BH_ONLY_COMMANDED (of the position
// reads only GetCommandedPosition_BHW), BH_ACTUAL_COMMANDED (no GetPosition_BHW), BH_NO_STOP (the
// required Stop_BHW).
#pragma once

#include <cstdint>

#define BH_EXPORT extern "C" __attribute__((visibility("default")))

typedef int64_t BhwHandle;
// The CAN messages the library passes on, called on the library's own thread.
typedef void (*BhwPdoHandler)(uint32_t cob_id, uint32_t value, const uint8_t *data8);
typedef void (*BhwEmcyHandler)(uint32_t v1, uint32_t v2, uint32_t v3, uint8_t error_register, const uint8_t *data5,
                               uint8_t flag);

BH_EXPORT int32_t InitBrenhollow_BHW(void);
BH_EXPORT int32_t CloseBrenhollow_BHW(void);
// mac: the CAN bridge's six bytes (255 first: none); one: always 1.
BH_EXPORT int32_t OpenComm_BHW(const char *config_path, const uint8_t *mac, BhwHandle *handle, uint8_t flag,
                               uint32_t one);
BH_EXPORT int32_t CloseComm_BHW(BhwHandle h);
// The text of the last call's error ("" after a call that succeeded).
BH_EXPORT const char *GetErrorString_BHW(BhwHandle h);
BH_EXPORT int32_t GetLabel_BHW(BhwHandle h, uint16_t axis, char *label);
BH_EXPORT int32_t GetNodeId_BHW(BhwHandle h, uint16_t axis, uint16_t *node);
BH_EXPORT int32_t GetPitch_BHW(BhwHandle h, uint16_t axis, double *pitch);
BH_EXPORT int32_t GetHomeType_BHW(BhwHandle h, uint16_t axis, uint16_t *type);
BH_EXPORT int32_t GetTravelZero_BHW(BhwHandle h, uint16_t axis, double *value);
BH_EXPORT int32_t GetTravelMin_BHW(BhwHandle h, uint16_t axis, double *value);
BH_EXPORT int32_t GetTravelMax_BHW(BhwHandle h, uint16_t axis, double *value);
BH_EXPORT int32_t GetAcceleration_BHW(BhwHandle h, uint16_t axis, double *value);
BH_EXPORT int32_t GetVelocity_BHW(BhwHandle h, uint16_t axis, double *value);
BH_EXPORT int32_t SetAcceleration_BHW(BhwHandle h, uint16_t axis, double value);
BH_EXPORT int32_t SetVelocity_BHW(BhwHandle h, uint16_t axis, double value);
// mode 1 absolute, 0 relative.
BH_EXPORT int32_t SetMoveMode_BHW(BhwHandle h, uint16_t axis, uint16_t mode);
BH_EXPORT int32_t Move_BHW(BhwHandle h, uint16_t axis, double steps);
BH_EXPORT int32_t StopAxis_BHW(BhwHandle h, uint16_t axis);
BH_EXPORT int32_t Stop_BHW(BhwHandle h);
BH_EXPORT int32_t FindHome_BHW(BhwHandle h, uint16_t axis);
BH_EXPORT int32_t GetHomeState_BHW(BhwHandle h, uint16_t axis, uint16_t *state);
BH_EXPORT int32_t GetAxisStatus_BHW(BhwHandle h, uint16_t axis, uint16_t *status);
BH_EXPORT int32_t GetStatus_BHW(BhwHandle h, uint16_t *status);
BH_EXPORT int32_t GetAxisError_BHW(BhwHandle h, uint16_t axis, uint16_t *error);
BH_EXPORT int32_t GetError_BHW(BhwHandle h, uint16_t *error);
BH_EXPORT int32_t GetEvent_BHW(BhwHandle h, uint32_t *state);
// Non-zero when an event waits.
BH_EXPORT uint8_t HasEvent_BHW(BhwHandle h);
BH_EXPORT int32_t EnableJoystick_BHW(BhwHandle h);
BH_EXPORT int32_t DisableJoystick_BHW(BhwHandle h);
BH_EXPORT int32_t EnableAxisJoystick_BHW(BhwHandle h, uint16_t axis);
BH_EXPORT int32_t DisableAxisJoystick_BHW(BhwHandle h, uint16_t axis);
BH_EXPORT int32_t GetIsJoystickEnabled_BHW(BhwHandle h, uint16_t axis, uint8_t *on);
BH_EXPORT int32_t EnablePositionReports_BHW(BhwHandle h);
BH_EXPORT int32_t DisablePositionReports_BHW(BhwHandle h);
BH_EXPORT int32_t SetPositionReport_BHW(BhwHandle h, uint16_t axis, uint8_t on);
BH_EXPORT int32_t CheckForEStopEvent_BHW(BhwHandle h, uint8_t *estop);
// Step positions; an output is left as it is when the controller has no value.
BH_EXPORT int32_t GetPosition_BHW(BhwHandle h, uint16_t axis, double *steps);
BH_EXPORT int32_t GetActualPosition_BHW(BhwHandle h, uint16_t axis, double *steps);
BH_EXPORT int32_t GetCommandedPosition_BHW(BhwHandle h, uint16_t axis, double *steps);
// Non-zero when the handlers are registered.
BH_EXPORT uint8_t RegisterCanEvents_BHW(BhwHandle h, BhwPdoHandler pdo, BhwEmcyHandler emcy);
BH_EXPORT int32_t UnregisterCanEvents_BHW(BhwHandle h);
BH_EXPORT int32_t GetSupportsExternalClosedLoop_BHW(BhwHandle h, uint16_t axis, uint8_t *out);
BH_EXPORT int32_t GetExternalClosedLoopEnabled_BHW(BhwHandle h, uint16_t axis, uint8_t *out);
BH_EXPORT int32_t SetExternalClosedLoopEnabled_BHW(BhwHandle h, uint16_t axis, uint8_t on);
BH_EXPORT int32_t GetExternalClosedLoopAmplifierFault_BHW(BhwHandle h, uint16_t axis, uint8_t *out);
// DMI channels 1 and 2; counts as doubles.
BH_EXPORT int32_t DmiReset_BHW(BhwHandle h);
BH_EXPORT int32_t SetDmiPreset_BHW(BhwHandle h, uint16_t channel, double counts);
BH_EXPORT int32_t GetDmiPreset_BHW(BhwHandle h, uint16_t channel, double *counts);
BH_EXPORT int32_t GetDmiStatus_BHW(BhwHandle h, uint32_t *status);
BH_EXPORT int32_t GetDmiPosition_BHW(BhwHandle h, uint16_t channel, double *counts);
BH_EXPORT int32_t GetDmiCaptureBufferSize_BHW(BhwHandle h, uint32_t *size);
BH_EXPORT int32_t GetDmiCaptureBuffer_BHW(BhwHandle h, double *counts, uint32_t size, uint32_t *count);
BH_EXPORT int32_t GetIsDmiBufferReady_BHW(BhwHandle h, uint8_t *ready);
BH_EXPORT int32_t SetDmiCaptureTrigger_BHW(BhwHandle h, uint8_t on);
BH_EXPORT int32_t SetAlignViewIndicator_BHW(BhwHandle h, uint8_t on);
// The configuration file the connection was opened with.
BH_EXPORT const char *GetConfigurationFile_BHW(BhwHandle h);
