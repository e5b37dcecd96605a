// The entry points of the acquisition manager library: their C signatures, the table they are bound
// into and their names.
#pragma once

#include <cstdint>

#include "instrument/camera/pl_records.h"

// Every entry point has C linkage. Names and IDs of devices, cameras and modes belong to the
// library; names stay valid until the next call of the same kind. Parameters are 64-bit floats
// except the two texts and blocks that AcqDeviceSet also takes ("CFG FILE PATH", "GRAPHICS COMMAND").
extern "C" {
using zv_init_fn = int (*)(const char *ini_name);                 // non-zero: success
using zv_void_fn = void (*)(void);
using zv_int_fn = int (*)(void);                                  // counts, codes, results
using zv_name_fn = const char *(*)(void);                         // null: no more
using zv_id_fn = uint32_t (*)(const char *name);                  // 0: failure
using zv_select_fn = int (*)(uint32_t id);                        // non-zero: success
using zv_current_fn = uint32_t (*)(void);                         // 0: none
using zv_query_fn = int (*)(const char *name, double *value);     // non-zero: success
using zv_set_fn = int (*)(const char *name, void *value);         // non-zero: success
using zv_acquire_fn = int (*)(pl_acquire_req_t *request);         // non-zero: success
using zv_read_fn = int (*)(pl_read_req_t *request);               // non-zero: success
}

struct acq_api_t {
    zv_init_fn InitDeviceMgr;
    zv_void_fn FreeDeviceResources;
    zv_int_fn GetLastAcqError;
    zv_int_fn GetNumAcqDevices;
    zv_name_fn GetFirstAcqDeviceName;
    zv_name_fn GetNextAcqDeviceName;
    zv_id_fn GetAcqDeviceId;
    zv_select_fn SetCurrentAcqDevice;
    zv_query_fn AcqDeviceQuery;
    zv_set_fn AcqDeviceSet;
    zv_int_fn GetNumInputDevices;
    zv_name_fn GetFirstInputDeviceName;
    zv_name_fn GetNextInputDeviceName;
    zv_id_fn GetInputDeviceId;
    zv_select_fn SetCurrentInputDevice;
    zv_current_fn GetCurrentInputDevice;
    zv_query_fn AcqInputDeviceQuery;
    zv_query_fn AcqInputDeviceSet;
    zv_int_fn GetNumInputModes;
    zv_name_fn GetFirstInputModeName;
    zv_name_fn GetNextInputModeName;
    zv_id_fn GetInputModeId;
    zv_select_fn SetCurrentInputMode;
    zv_current_fn GetCurrentInputMode;
    zv_query_fn AcqInputModeQuery;
    zv_query_fn AcqInputModeSet;
    zv_int_fn OpenDevice;     // 0: success
    zv_int_fn CloseDevice;    // 0: success
    zv_acquire_fn AcquireStart;
    zv_int_fn AcquireStop;
    zv_read_fn ReadDevice;
};

constexpr int ACQ_API_ENTRIES = 31;
static_assert(sizeof(acq_api_t) == ACQ_API_ENTRIES * sizeof(void *));

// The entry-point names in the table's order.
extern const char *const acq_api_names[ACQ_API_ENTRIES];

// Looks every entry point up in the loaded library; returns null when all are found, else the name
// of the first one missing (the table is then cleared).
const char *acq_api_bind(void *lib, acq_api_t *api);
