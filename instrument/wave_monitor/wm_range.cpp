// The ramp range command "RR=", in a file of its own so that what sets a ramp gain links it alone.
#include <cstdio>

#include "core/err.h"

#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_ramps.h"

namespace {

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

int32_t wm_set_ramp_range(si_handle_t handle, int32_t range, int32_t buckets, int32_t *first, int32_t *second)
{
    char text[48];
    std::snprintf(text, sizeof text, "RR=%d,%d", range, buckets);
    uint8_t reply[8] = {};
    int32_t status = wm_comm_write_rd(handle, text, reply, sizeof reply, 8, 1, WM_RESP_READ_ACK, 0);
    if (status == NO_ERROR) {
        if (first != nullptr)
            *first = int32_t(le32(reply));
        if (second != nullptr)
            *second = int32_t(le32(reply + 4));
    }
    return status;
}
