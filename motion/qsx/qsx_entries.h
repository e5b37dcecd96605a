// The motion wrapper library as the QSX backend binds it: one reference per entry point (none
// until bound), the library's error numbers mapped to the library's codes, the binding itself, the
// position read that takes the commanded position where the library has one, and the failure line
// of every QSX operation. The position instruments read the DMI group through the same table.
#pragma once

#include <cstdint>

using qsx_handle_t = int64_t;
// The CAN messages the library passes on from its own threads.
using qsx_pdo_fn = void (*)(uint32_t cob_id, uint32_t value, const uint8_t *data8);
using qsx_emcy_fn = void (*)(uint32_t v1, uint32_t v2, uint32_t v3, uint8_t error_register, const uint8_t *data5,
                             uint8_t flag);

// Every entry point takes the connection first (but InitBrenhollow_BHW and CloseBrenhollow_BHW);
// an axis is 0..5, positions are steps, rates and accelerations doubles; the result is the
// library's number (0 done) unless said.
struct qsx_entries_t {
    int32_t (*InitBrenhollow_BHW)();
    int32_t (*CloseBrenhollow_BHW)();
    // config path, the CAN bridge's 6-byte MAC address, handle out, flag, always 1.
    int32_t (*OpenComm_BHW)(const char *config, const uint8_t *mac, qsx_handle_t *handle, uint8_t flag, uint32_t one);
    int32_t (*CloseComm_BHW)(qsx_handle_t h);
    const char *(*GetErrorString_BHW)(qsx_handle_t h);
    int32_t (*GetLabel_BHW)(qsx_handle_t h, uint16_t axis, char *label);
    int32_t (*GetNodeId_BHW)(qsx_handle_t h, uint16_t axis, uint16_t *node);
    int32_t (*GetPitch_BHW)(qsx_handle_t h, uint16_t axis, double *pitch);
    int32_t (*GetHomeType_BHW)(qsx_handle_t h, uint16_t axis, uint16_t *type);
    int32_t (*GetTravelZero_BHW)(qsx_handle_t h, uint16_t axis, double *value);
    int32_t (*GetTravelMin_BHW)(qsx_handle_t h, uint16_t axis, double *value);
    int32_t (*GetTravelMax_BHW)(qsx_handle_t h, uint16_t axis, double *value);
    int32_t (*GetAcceleration_BHW)(qsx_handle_t h, uint16_t axis, double *value);
    int32_t (*GetVelocity_BHW)(qsx_handle_t h, uint16_t axis, double *value);
    int32_t (*SetAcceleration_BHW)(qsx_handle_t h, uint16_t axis, double value);
    int32_t (*SetVelocity_BHW)(qsx_handle_t h, uint16_t axis, double value);
    int32_t (*SetMoveMode_BHW)(qsx_handle_t h, uint16_t axis, uint16_t mode);   // 1 absolute
    int32_t (*Move_BHW)(qsx_handle_t h, uint16_t axis, double steps);
    int32_t (*StopAxis_BHW)(qsx_handle_t h, uint16_t axis);
    int32_t (*Stop_BHW)(qsx_handle_t h);
    int32_t (*FindHome_BHW)(qsx_handle_t h, uint16_t axis);
    int32_t (*GetHomeState_BHW)(qsx_handle_t h, uint16_t axis, uint16_t *state);
    int32_t (*GetAxisStatus_BHW)(qsx_handle_t h, uint16_t axis, uint16_t *status);
    int32_t (*GetStatus_BHW)(qsx_handle_t h, uint16_t *status);
    int32_t (*GetAxisError_BHW)(qsx_handle_t h, uint16_t axis, uint16_t *error);
    int32_t (*GetError_BHW)(qsx_handle_t h, uint16_t *error);
    int32_t (*GetEvent_BHW)(qsx_handle_t h, uint32_t *state);
    uint8_t (*HasEvent_BHW)(qsx_handle_t h);   // non-zero: an event waits
    int32_t (*EnableJoystick_BHW)(qsx_handle_t h);
    int32_t (*DisableJoystick_BHW)(qsx_handle_t h);
    int32_t (*EnableAxisJoystick_BHW)(qsx_handle_t h, uint16_t axis);
    int32_t (*DisableAxisJoystick_BHW)(qsx_handle_t h, uint16_t axis);
    int32_t (*GetIsJoystickEnabled_BHW)(qsx_handle_t h, uint16_t axis, uint8_t *on);
    int32_t (*EnablePositionReports_BHW)(qsx_handle_t h);
    int32_t (*DisablePositionReports_BHW)(qsx_handle_t h);
    int32_t (*SetPositionReport_BHW)(qsx_handle_t h, uint16_t axis, uint8_t on);
    int32_t (*CheckForEStopEvent_BHW)(qsx_handle_t h, uint8_t *estop);   // looked up, never called
    // Positions: GetPosition_BHW, or GetActualPosition_BHW with GetCommandedPosition_BHW.
    int32_t (*GetPosition_BHW)(qsx_handle_t h, uint16_t axis, double *steps);
    int32_t (*GetActualPosition_BHW)(qsx_handle_t h, uint16_t axis, double *steps);
    int32_t (*GetCommandedPosition_BHW)(qsx_handle_t h, uint16_t axis, double *steps);
    // The CAN pass-through, bound when both are there.
    uint8_t (*RegisterCanEvents_BHW)(qsx_handle_t h, qsx_pdo_fn pdo, qsx_emcy_fn emcy);   // non-zero: done
    int32_t (*UnregisterCanEvents_BHW)(qsx_handle_t h);
    // The external closed loop and the DMI channels (1, 2), bound when all 13 are there.
    int32_t (*GetSupportsExternalClosedLoop_BHW)(qsx_handle_t h, uint16_t axis, uint8_t *out);
    int32_t (*GetExternalClosedLoopEnabled_BHW)(qsx_handle_t h, uint16_t axis, uint8_t *out);
    int32_t (*SetExternalClosedLoopEnabled_BHW)(qsx_handle_t h, uint16_t axis, uint8_t on);
    int32_t (*GetExternalClosedLoopAmplifierFault_BHW)(qsx_handle_t h, uint16_t axis, uint8_t *out);
    int32_t (*DmiReset_BHW)(qsx_handle_t h);
    int32_t (*SetDmiPreset_BHW)(qsx_handle_t h, uint16_t channel, double counts);
    int32_t (*GetDmiPreset_BHW)(qsx_handle_t h, uint16_t channel, double *counts);
    int32_t (*GetDmiStatus_BHW)(qsx_handle_t h, uint32_t *status);
    int32_t (*GetDmiPosition_BHW)(qsx_handle_t h, uint16_t channel, double *counts);
    int32_t (*GetDmiCaptureBufferSize_BHW)(qsx_handle_t h, uint32_t *size);
    int32_t (*GetDmiCaptureBuffer_BHW)(qsx_handle_t h, double *counts, uint32_t size, uint32_t *count);
    int32_t (*GetIsDmiBufferReady_BHW)(qsx_handle_t h, uint8_t *ready);
    int32_t (*SetDmiCaptureTrigger_BHW)(qsx_handle_t h, uint8_t on);
    // Alone.
    int32_t (*SetAlignViewIndicator_BHW)(qsx_handle_t h, uint8_t on);
    const char *(*GetConfigurationFile_BHW)(qsx_handle_t h);
};

// The process-wide table: every reference none until a bind.
extern qsx_entries_t mc_qsx;

// Binds "Brenhollow.dll" (libBrenhollow.so): ERR_QSX_NO_DLL, ERR_QSX_FUNCTION_MAP (every missing
// name printed; nothing left bound) or 0, with the optional groups bound when complete.
int32_t mc_qsx_load_dll();
// Sets every reference to none.
void mc_qsx_clear_entries();
// Whether the 13 closed-loop and DMI entry points are bound.
bool mc_qsx_dmi_bound();
// The library's number as a code.
int32_t mc_qsx_map_error(int32_t number);
// Reads an axis's step position: GetCommandedPosition_BHW when bound, else GetPosition_BHW; the
// output is preset to the largest double, which stays when the library has no value. The mapped
// result.
int32_t mc_qsx_read_position(qsx_handle_t h, uint16_t axis, double *steps);
// Prints "<name> failed: <error name>; <library text>" with the time and returns the code.
int32_t mc_qsx_failed(const char *name, int32_t code, qsx_handle_t h);
// The library's text of the last error ("" without a bound library).
const char *mc_qsx_error_text(qsx_handle_t h);
