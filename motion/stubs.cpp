// Stand-ins for what the device poller asks of the motion layer, until the motion layer provides
// them: no record tells its kind, nothing is ever ready. Weak, so the real ones take their place.
#include "motion/poll_ready.h"

#include "core/err.h"
#include "core/hooks.h"

__attribute__((weak)) int32_t mc_poll_ctrl_kind(const void *, int32_t *kind)
{
    if (kind)
        *kind = 0;
    u_print_hook("mc_poll_ctrl_kind: %s\n", err_name(ERR_NOT_IMPLEMENTED));
    return ERR_NOT_IMPLEMENTED;
}

__attribute__((weak)) PlEvent *mc_poll_pmac_event(void *) { return nullptr; }

__attribute__((weak)) int32_t mc_poll_bhw_has_event(void *, int64_t) { return 0; }
