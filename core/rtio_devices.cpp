// In-process register devices: a table of handlers by board number.
#include "core/rtio_devices.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace {

struct Device {
    rtio_device_fn handler;
    void *context;
};

// Devices are registered by the simulated world's start-up (or a test) and looked up by the
// main thread's register accesses; the lock keeps the table whole between the two.
std::mutex &table_lock()
{
    static std::mutex lock;
    return lock;
}

std::map<int32_t, Device> &table()
{
    static std::map<int32_t, Device> devices;
    return devices;
}

}  // namespace

void rtio_register_device(int32_t device_number, rtio_device_fn handler, void *context)
{
    std::lock_guard<std::mutex> hold(table_lock());
    if (handler == nullptr)
        table().erase(device_number);
    else
        table()[device_number] = Device{handler, context};
}

void rtio_unregister_device(int32_t device_number)
{
    rtio_register_device(device_number, nullptr, nullptr);
}

bool rtio_find_device(int32_t device_number, rtio_device_fn *handler, void **context)
{
    std::lock_guard<std::mutex> hold(table_lock());
    auto found = table().find(device_number);
    if (found == table().end())
        return false;
    *handler = found->second.handler;
    *context = found->second.context;
    return true;
}

int rtio_device_call(int32_t device_number, uint32_t control_code, rtioRequest *request)
{
    rtio_device_fn handler = nullptr;
    void *context = nullptr;
    if (!rtio_find_device(device_number, &handler, &context))
        return ENODEV;
    return handler(context, control_code, request);
}
