// The wave-monitor ramp operations that setting a ramp gain uses on wave-monitor systems: the sweep
// record of the selected ramp, its check against the tuning limits and the range command.
#pragma once

#include <cstdint>

#include "config/sysinfo.h"

// One wave-monitor sweep.
struct wm_ramp_t {
    int32_t type;          // 1 sweep started with "RS=", 2 built-in sweep, 0 invalid
    uint32_t loop_status;
    uint32_t ext_timed;
    int32_t n_buckets;
    double range;          // requested tuning range
    double p1;
    double p2;
};

// The sweep record of the selected ramp for a gain; 0.
int32_t wm_fill_ramp_record(sysInfo *si, wm_ramp_t *record, uint32_t gain);
// Checks the sweep against the tuning limits.
int32_t wm_verify_ramp_in_limits(sysInfo *si, const wm_ramp_t *record);
// Sends "RR=" with the range (units of 10^6) and the bucket count; the two words of the reply.
int32_t wm_set_ramp_range(si_handle_t handle, int32_t range, int32_t buckets, int32_t *first, int32_t *second);
