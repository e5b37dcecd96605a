// What the device poller asks of a motion record, answered from the record: its controller kind
// and the PMAC board's interrupt event.
#include "core/err.h"
#include "motion/mc_record.h"
#include "motion/poll_ready.h"

int32_t mc_poll_ctrl_kind(const void *motion_record, int32_t *kind)
{
    if (kind)
        *kind = 0;
    if (motion_record == nullptr || kind == nullptr)
        return ERR_MC_NOT_AVAIL;
    *kind = int32_t(static_cast<const motionCtrlInfo *>(motion_record)->kind);
    return 0;
}

PlEvent *mc_poll_pmac_event(void *motion_record)
{
    return motion_record ? static_cast<motionCtrlInfo *>(motion_record)->interrupt_event : nullptr;
}
