// Binding the acquisition manager library's entry points by name.
#include "instrument/camera/acq_api.h"

#include <cstring>

#include "platform/dynlib.h"

// Resolves the acquisition library's entry points by name and fills the caller's function table.
// The names must keep the order of the members of acq_api_t, because the addresses are copied over
// as one block and a swapped pair would bind the wrong functions.
const char *const acq_api_names[ACQ_API_ENTRIES] = {
    "InitDeviceMgr",        "FreeDeviceResources",     "GetLastAcqError",
    "GetNumAcqDevices",     "GetFirstAcqDeviceName",   "GetNextAcqDeviceName",
    "GetAcqDeviceId",       "SetCurrentAcqDevice",     "AcqDeviceQuery",
    "AcqDeviceSet",         "GetNumInputDevices",      "GetFirstInputDeviceName",
    "GetNextInputDeviceName", "GetInputDeviceId",      "SetCurrentInputDevice",
    "GetCurrentInputDevice", "AcqInputDeviceQuery",    "AcqInputDeviceSet",
    "GetNumInputModes",     "GetFirstInputModeName",   "GetNextInputModeName",
    "GetInputModeId",       "SetCurrentInputMode",     "GetCurrentInputMode",
    "AcqInputModeQuery",    "AcqInputModeSet",         "OpenDevice",
    "CloseDevice",          "AcquireStart",            "AcquireStop",
    "ReadDevice",
};

const char *acq_api_bind(void *lib, acq_api_t *api)
{
    // Addresses are gathered here first, so the table is filled only after the last name is found.
    void *slots[ACQ_API_ENTRIES];
    for (int i = 0; i < ACQ_API_ENTRIES; ++i) {
        slots[i] = pl_dl_symbol(lib, acq_api_names[i]);
        if (slots[i] == nullptr) {
            // A cleared table keeps no pointers from an earlier binding.
            std::memset(api, 0, sizeof *api);
            return acq_api_names[i];
        }
    }
    // The table is 31 pointers in the names' order; function and object pointers share a size here.
    std::memcpy(api, slots, sizeof *api);
    return nullptr;
}
