// Release of the bad-pixel records of a system record.
#include "config/cb_bad_info.h"

#include "core/hooks.h"

void cb_free_bad_info(sysInfo *si)
{
    if (si->badInfo) {
        for (int32_t i = 0; i < si->nBadInfo; ++i)
            mt_free_pixels(&si->badInfo[i].pixels);
        u_free_hook(si->badInfo);
        si->badInfo = nullptr;
    }
    // The count goes with the records, so no later lookup walks a freed array.
    si->nBadInfo = 0;
}
