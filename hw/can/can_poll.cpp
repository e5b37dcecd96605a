// CAN event queues as the device poller sees them: the CAN bridge's readiness probe.
#include "core/dev_events.h"
#include "hw/can/can_events.h"

namespace {

int can_ready(int64_t, void *info)
{
    return can_process_events(static_cast<sysInfo *>(info)) ? 1 : 0;
}

}  // namespace

void can_register_poller_probe()
{
    dev_register_probe(DEV_TYPE_CAN, can_ready, nullptr);
}
