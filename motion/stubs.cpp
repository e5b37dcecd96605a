// Stand-ins for the motion layer that has not landed yet. Each is weak, so the real one replaces it
// at link time; delete one when it lands.
#include "core/not_implemented.h"
#include "motion/poll_ready.h"

// What the device poller asks of a motion record: no record tells its kind, nothing is ready.
__attribute__((weak)) int32_t mc_poll_ctrl_kind(const void *, int32_t *kind)
{
    if (kind)
        *kind = 0;
    return u_not_implemented("mc_poll_ctrl_kind");
}

__attribute__((weak)) PlEvent *mc_poll_pmac_event(void *) { return nullptr; }

__attribute__((weak)) int32_t mc_poll_bhw_has_event(void *, int64_t) { return 0; }
