// The registry of in-process register devices, one per process, guarded for the threads that
// register devices while others use them.
#include "core/rtio_devices.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace {

struct RegisteredDevice {
    rtio_device_fn handler;
    void *context;
};

struct DeviceRegistry {
    std::mutex lock;
    std::map<int32_t, RegisteredDevice> devices;
};

DeviceRegistry &registry()
{
    static DeviceRegistry *r = new DeviceRegistry;   // never destroyed: devices may be used during exit
    return *r;
}

}  // namespace

void rtio_register_device(int32_t device_number, rtio_device_fn handler, void *context)
{
    DeviceRegistry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (handler == nullptr)
        r.devices.erase(device_number);
    else
        r.devices[device_number] = RegisteredDevice{handler, context};
}

void rtio_unregister_device(int32_t device_number)
{
    DeviceRegistry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.devices.erase(device_number);
}

int rtio_device_call(int32_t device_number, uint32_t control_code, rtioRequest *request)
{
    RegisteredDevice device{};
    {
        DeviceRegistry &r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.devices.find(device_number);
        if (it == r.devices.end())
            return ENODEV;
        device = it->second;
    }
    return device.handler(device.context, control_code, request);
}
