// The wave-monitor ramps: the sweep record of a ramp, the TFXSI systems' own table, the ramp list's
// wave-monitor header fields, the tuning limits and the check of a sweep against them, the range
// command, and waiting for and stopping a sweep.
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

// Prepares the ramp list of a wave-monitor system at power-on: the header fields of every entry; on
// TFXSI systems the list read from files is set aside (keptRampInfo) and the monitor's two-entry table
// becomes the list. "invalid system type" and ERR_UNKNOWN on other systems; ERR_NO_MEM.
int32_t wm_init_ramp_info(sysInfo *si);
// Every entry loaded in the slot of its index, its header's wmLoopStatus (0 on WsHvt, WsHvtCan and
// TRU_CAN, else 1) and wmExtTimed (1).
void wm_select_ramp_list(sysInfo *si);
// Makes the TFXSI table the ramp list (two entries whose headers carry the sweeps); ERR_NO_MEM.
int32_t wm_build_ramp_table(sysInfo *si);
// Entry index (0 or 1) of the TFXSI table as the monitor's flags choose it.
void wm_tfxsi_ramp_record(const sysInfo *si, int32_t index, wm_ramp_t *record);
// True when the record's ramp list is the TFXSI table.
bool wm_list_is_tfxsi_table(const sysInfo *si);
// Minimum rate, maximum rate, minimum range, maximum range.
void wm_get_ramp_limits(const sysInfo *si, double limits[4]);
// Polls the sweep status up to 20 x seconds times, 50 ms apart, until it is done; then stops a
// sweep still running and gives ERR_RAMP_WAIT_TIMEOUT.
int32_t wm_wait_ramp_done(sysInfo *si, int32_t seconds);
// Stops the acquisition; with a record, also the sweep (flushing input first when externally timed)
// and waits up to 90 s for it to end.
int32_t wm_reset_ramp(sysInfo *si, const wm_ramp_t *record);
