// The wave-monitor systems and their grab: the predicates from the record, and the frames of one
// wavelength sweep grabbed into a ring and turned so that the sweep's first bucket comes first.
#pragma once

#include <cstdint>

struct sysInfo;
struct ac_grab_ctx_t;
struct mt_frame_buf_t;

// The end detection of one ring grab: at most one sweep-status query outstanding.
struct wm_ext_check_t {
    int32_t nb;              // buckets of the sweep
    int32_t interval_before; // check every this many buckets before bucket nb (6)
    int32_t interval_after;  // and from it on (2)
    int32_t latency_limit;   // buckets an answer may take (8)
    uint8_t done;            // the sweep has ended
    uint8_t pending;         // a query waits for its answer
    int32_t send_bucket;     // bucket of the last query
    int32_t answer_bucket;   // bucket its answer came at
    int32_t max_latency;
};

// An instrument board is configured and the system tunes its laser (TFXSI, TFXSI_CAN, TRU_CAN,
// WsHvt, WsHvtCan).
bool wm_system_has_wave_monitor(const sysInfo *si);
// The same board condition and a TFXSI system (TFXSI, TFXSI_CAN): the monitor's own ramp table.
bool wm_is_tfxsi_system(const sysInfo *si);
// The frames of one wavelength sweep into the context's frame buffer: grabbed into a ring while the
// monitor sweeps, then turned so that the sweep's first bucket is frame 0 and cut to the sweep.
int32_t ac_wm_grab_frames(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat);
// After frame i of an externally timed sweep: answers a pending sweep-status query or sends one at
// the check interval; sets done once the sweep has ended. ERR_HW_FAIL when an answer is late.
int32_t ac_wm_check_ext_ramp_end(sysInfo *si, wm_ext_check_t *check, int32_t bucket);
// After the last of `frames` frames, when the watch has not seen the sweep end: the answer to the
// query still owed (or, with none owed, to one new query; never a new query while one is owed) tells
// whether the sweep has ended: done set, else ERR_WM_TIMEOUT after "ac_wm_grab_frames: sweep still
// running after %d frames".
int32_t ac_wm_settle_ext_ramp_end(sysInfo *si, wm_ext_check_t *check, int32_t frames);
// Turns the frames in place so that frame k becomes frame 0.
int32_t ac_wm_reorder_frames(mt_frame_buf_t *fb, int32_t k);
