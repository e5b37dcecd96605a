// The grab of a wavelength sweep: a ring of frames grabbed while the monitor sweeps on its own clock,
// the end of the sweep watched during the grab, four attempts, then the ring turned and cut.
#include "instrument/wave_monitor/wm_grab.h"

#include <algorithm>
#include <cmath>

#include "config/cb_bad_info.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/mat_convert.h"
#include "core/util_time.h"
#include "hw/can/can_cmds.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/camera/fg.h"
#include "instrument/wave_monitor/awm.h"
#include "instrument/wave_monitor/wm_cmds.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_ramps.h"
#include "instrument/wave_monitor/wm_status.h"

namespace {

constexpr const char *kMe = "ac_wm_grab_frames";
constexpr int32_t kAttempts = 4;
constexpr int32_t kRingExtra = 10;
constexpr int32_t kMinRequested = 360;
constexpr int32_t kWaitDoneS = 90;
constexpr uint32_t kFirstFrameS = 10;
constexpr int32_t TRIGGER_RAMP = 1;
constexpr int32_t TRIGGER_FREE = 2;
constexpr uint32_t kRangeGain = 1000;

bool retried_failure(int32_t status)
{
    return status == ERR_LOST_FRAME || status == ERR_ACQ_TIMEOUT || status == ERR_CAN_DD_NOT_AT_SPEED;
}

int64_t trunc_param(double v)
{
    return int64_t(std::trunc(v));
}

// What one grab keeps until its end.
struct WmGrab {
    ac_grab_ctx_t *ctx = nullptr;
    sysInfo *si = nullptr;
    wm_ramp_t rec{};
    bool ramp = false;
    bool ext = false;
    bool live = false;
    bool awm = false;
    bool started = false;
    int32_t nb = 0, ring = 0, requested = 0;
    wm_ext_check_t check{};
};

void clear_check(WmGrab *g)
{
    g->check = wm_ext_check_t{g->nb, 6, 2, 8, 0, 0, -1, -1, 0};
}

int32_t start_sweep(WmGrab *g)
{
    si_handle_t h = g->si->wmHandle;
    if (g->rec.type == 1)
        return wm_set_ramp_start(h, g->rec.loop_status);
    return wm_request_ramp(h, g->nb, int32_t(trunc_param(g->rec.p1)), int32_t(trunc_param(g->rec.p2)));
}

// The answer to a sweep-status query still owed, read (or given up at the read's time-out) before
// anything else is asked: the monitor answers one query at a time, and a later command would read
// it as its own. A flush of the line cannot stand in for it, since the answer may still be on its way.
int32_t collect_owed_answer(sysInfo *si, wm_ext_check_t *check, uint8_t *byte)
{
    if (!check->pending)
        return NO_ERROR;
    check->pending = 0;
    return wm_read_ramp_status(si->wmHandle, byte);
}

// One attempt. *retry tells that its failure (the status returned) may be tried again; *last is the
// last bucket grabbed.
int32_t attempt(WmGrab *g, int32_t n_try, bool *retry, int32_t *last)
{
    sysInfo *si = g->si;
    mt_frame_buf_t *fb = g->ctx->fb;
    *retry = false;
    if (g->ramp) {
        fg_set_trigger(si, TRIGGER_RAMP);
        if (int32_t status = wm_wait_ramp_done(si, kWaitDoneS))
            return status;
    } else if (!g->live) {
        fg_set_trigger(si, TRIGGER_FREE);
    }
    if (!g->live) {
        if (int32_t status = fg_grab_frames(si, uint32_t(g->requested), 0))
            return status;
        g->started = true;
    }
    uint32_t timeout = 0;
    if (g->ramp) {
        clear_check(g);
        if (g->awm) {
            if (int32_t status = awm_acquire(si))
                return status;
        }
        if (int32_t status = start_sweep(g))
            return status;
        if (si->instrBdType == IB_CAN) {
            if (int32_t status = can_write_fg_trigger(si, 1))
                return status;
        }
        timeout = kFirstFrameS;
    }
    bool early = false;
    // Frame i of the grab lands in ring slot i mod ring (the copy puts it there): asking for frame
    // i mod ring instead would read the ring's first pass again, long delivered, and lose the camera.
    for (int32_t i = 0; i < g->requested; ++i) {
        int32_t status = g->live ? fg_copy_fb(si, fb) : fg_copy_frame(si, fb, i, timeout);
        timeout = 0;
        if (status == NO_ERROR && u_abort_requested())
            status = ERR_WEXHAVEN_ABORTED;
        if (retried_failure(status)) {
            u_log_stamped("%s: %s, cur_bucket=%d, n_tries=%d", kMe, err_name(status), i, n_try);
            *retry = true;
            return status;
        }
        if (status != NO_ERROR)
            return status;
        *last = i;
        if (g->ext) {
            if (int32_t s = ac_wm_check_ext_ramp_end(si, &g->check, i))
                return s;
            if (g->check.done) {
                early = true;
                break;
            }
        }
    }
    if (g->ext && !early) {
        if (int32_t status = ac_wm_settle_ext_ramp_end(si, &g->check, g->requested))
            return status;
    }
    if (early) {
        wm_status_t st{};
        if (int32_t status = wm_get_status(si->wmHandle, &st))
            return status;
        if (int32_t status = wm_check_status(nullptr, 1, &st))
            return status;
        if (wm_ramp_check(nullptr, &st) != NO_ERROR) {
            u_log_stamped("%s: ramp error, cur_bucket=%d, n_tries=%d", kMe, *last, n_try);
            *retry = true;
            return ERR_HW_FAIL;
        }
        if (g->awm && (st.word[8] & WM_FLAG_MODE_HOP)) {
            // A mode hop spoils the meter's reading: the sweep is tried again, and after the last
            // attempt the grab fails as for an invalid sweep.
            u_log_stamped("%s: mode hop, cur_bucket=%d, n_tries=%d", kMe, *last, n_try);
            *retry = true;
            return ERR_HW_FAIL;
        }
    }
    return NO_ERROR;
}

int32_t finish(WmGrab *g, int32_t last, int32_t avg_count)
{
    sysInfo *si = g->si;
    ac_grab_ctx_t *ctx = g->ctx;
    mt_frame_buf_t *fb = ctx->fb;
    if (!g->live) {
        fg_stop_acquire(si);
        g->started = false;
    }
    if (g->ext) {
        int32_t b = 0;
        if (int32_t status = wm_get_fg_start_index(si->wmHandle, &b))
            return status;
        if (last + 1 - b < g->nb)
            u_log_stamped("%s: ramp done early: cur_bucket=%d, bucket0=%d, nb_requested=%d\n", kMe, last, b, g->nb);
        // b counts the grab's frames as the frame loop does: the sweep's first bucket is in slot b mod ring.
        if (int32_t status = ac_wm_reorder_frames(fb, b % g->ring))
            return status;
        if (g->ring > g->nb) {
            if (int32_t status = mt_resize_fb(fb, &fb->window, uint32_t(g->nb), 1))
                return status;
        }
        if (g->awm)
            awm_get_readings(ctx->awm_out);
    }
    if (si->cameraBpix) {
        if (int32_t status = cb_mgr_tag_frame8(si, fb, -1))
            return status;
    }
    if (avg_count == 1) {
        if (int32_t status = mt_frame_to_intens(fb, ctx->intens, 0))
            return status;
    }
    ctx->n_grabs += 1;
    return NO_ERROR;
}

int32_t grab(WmGrab *g, int32_t avg_count)
{
    ac_grab_ctx_t *ctx = g->ctx;
    sysInfo *si = g->si;
    mt_frame_buf_t *fb = ctx->fb;
    g->ramp = si->rampIndex >= 0;
    g->nb = fb->n_buckets;
    if (g->ramp) {
        if (wm_list_is_tfxsi_table(si))
            wm_tfxsi_ramp_record(si, si->rampIndex, &g->rec);
        else
            wm_fill_ramp_record(si, &g->rec, kRangeGain);
        if (g->rec.type == 0) {
            u_print_hook("%s: invalid ramp type\n", kMe);
            return ERR_INVALID_PARAM;
        }
        g->nb = g->rec.n_buckets;
        g->ext = g->rec.ext_timed != 0;
    }
    if (g->nb < 1)
        return ERR_INVALID_PARAM;
    g->awm = ctx->awm_enable == 1;
    g->ring = g->nb;
    g->requested = g->nb;
    if (g->ext) {
        g->ring = g->nb + kRingExtra;
        g->requested = std::max(5 * g->nb, kMinRequested);
        clear_check(g);
    }
    if (g->ring > INT16_MAX)
        return ERR_PARAM_OUT_OF_RANGE;
    if (int32_t status = mt_resize_fb(fb, &fb->window, uint32_t(g->ring), 1))
        return status;
    if (fb->elem_size < 1)
        return ERR_BAD_PARAM;
    if (avg_count > 1 || (avg_count == 1 && ctx->intens == nullptr))
        return ERR_INVALID_PARAM;
    g->live = si->grabLive != 0;
    if (g->live && g->ramp)
        return ERR_INVALID_PARAM;   // a sweep needs its own acquisition for the ring
    if (u_abort_requested())
        return ERR_WEXHAVEN_ABORTED;
    for (int32_t n_try = 1;; ++n_try) {
        bool retry = false;
        int32_t last = -1;
        int32_t status = attempt(g, n_try, &retry, &last);
        if (status == NO_ERROR)
            return finish(g, last, avg_count);
        if (!retry)
            return status;
        if (n_try >= kAttempts) {
            u_print_hook(", aborting\n");
            return status;
        }
        uint8_t byte = 0;
        collect_owed_answer(si, &g->check, &byte);
        wm_reset_ramp(si, g->ramp ? &g->rec : nullptr);
        g->started = false;
        u_print_hook(", retrying\n");
        if (u_abort_requested())
            return ERR_WEXHAVEN_ABORTED;
    }
}

}  // namespace

int32_t ac_wm_check_ext_ramp_end(sysInfo *si, wm_ext_check_t *c, int32_t i)
{
    if (si == nullptr || c == nullptr)
        return ERR_INVALID_PARAM;
    int32_t interval = i < c->nb ? c->interval_before : c->interval_after;
    if (interval <= 0 || i % interval != 0)
        return NO_ERROR;
    if (c->pending) {
        int32_t latency = i - c->send_bucket;
        c->max_latency = std::max(c->max_latency, latency);
        if (latency > c->latency_limit) {
            u_print_hook("%s: latency exceeded limit: cur_bucket=%d, send_bucket=%d, latency=%d, latency_limit=%d\n",
                         "ac_wm_check_ext_ramp_end", i, c->send_bucket, latency, c->latency_limit);
            uint8_t byte = 0;
            collect_owed_answer(si, c, &byte);
            return ERR_HW_FAIL;
        }
        if (!wm_input_waiting(si->wmHandle))
            return NO_ERROR;
        uint8_t byte = 0;
        if (int32_t status = wm_read_ramp_status(si->wmHandle, &byte))
            return status;
        c->pending = 0;
        c->answer_bucket = i;
        if (!(byte & WM_RAMP_RUNNING)) {
            c->done = 1;
            return NO_ERROR;
        }
    }
    if (int32_t status = wm_send_ramp_status(si->wmHandle))
        return status;
    c->send_bucket = i;
    c->pending = 1;
    return NO_ERROR;
}

int32_t ac_wm_settle_ext_ramp_end(sysInfo *si, wm_ext_check_t *c, int32_t frames)
{
    if (si == nullptr || c == nullptr)
        return ERR_INVALID_PARAM;
    if (!c->pending) {
        if (int32_t status = wm_send_ramp_status(si->wmHandle))
            return status;
        c->pending = 1;
    }
    uint8_t byte = 0;
    if (int32_t status = collect_owed_answer(si, c, &byte))
        return status;
    if (byte & WM_RAMP_RUNNING) {
        u_print_hook("%s: sweep still running after %d frames\n", kMe, frames);
        return ERR_WM_TIMEOUT;
    }
    c->done = 1;
    return NO_ERROR;
}

int32_t ac_wm_grab_frames(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t)
{
    if (ctx == nullptr || ctx->fb == nullptr)
        return ERR_INVALID_PARAM;
    if (ctx->sip == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    WmGrab g;
    g.ctx = ctx;
    g.si = ctx->sip;
    int32_t status = grab(&g, avg_count);
    if (status != NO_ERROR && g.ramp) {
        // The sweep is left stopped: the reply of an outstanding query is collected and whatever
        // else came is dropped, and one query tells whether the sweep still runs.
        uint8_t byte = 0;
        collect_owed_answer(g.si, &g.check, &byte);
        wm_flush_inp(g.si->wmHandle);
        if (wm_send_ramp_status(g.si->wmHandle) == NO_ERROR && wm_read_ramp_status(g.si->wmHandle, &byte) == NO_ERROR &&
            (byte & WM_RAMP_RUNNING))
            wm_ramp_abort(g.si->wmHandle);
        if (g.si->instrBdType == IB_CAN)
            can_write_fg_trigger(g.si, 1);
    }
    if (g.started && !g.live)
        fg_stop_acquire(g.si);
    return status;
}
