// What the device poller asks of a motion controller record: its kind and whether it has data ready.
#include "motion/poll_ready.h"

#include "core/dev_events.h"
#include "platform/event.h"
#include "platform/input_ready.h"

namespace {

int32_t accept_controller(void *info)
{
    int32_t kind = 0;
    if (mc_poll_ctrl_kind(info, &kind) != 0 || kind < 1 || kind > 3)
        return 1;
    return 0;
}

int controller_ready(int64_t handle, void *info)
{
    int32_t kind = 0;
    if (mc_poll_ctrl_kind(info, &kind) != 0)
        return 0;
    switch (kind) {
    case 1:   // the serial Tessil controller: input waiting on its line
        return pl_input_waiting(handle) ? 1 : 0;
    case 2: {  // PMAC: its interrupt event
        PlEvent *intr = mc_poll_pmac_event(info);
        if (intr && pl_event_wait(intr, 0) == PL_WAIT_SIGNALLED) {
            pl_event_reset(intr);
            return 1;
        }
        return 0;
    }
    case 3:   // the motion wrapper library
        return (mc_poll_bhw_has_event(info, handle) & 0xFF) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

}  // namespace

void mc_register_poller_probe()
{
    dev_register_probe(DEV_TYPE_MOTION, controller_ready, accept_controller);
}
