// The grab of an acquisition: passes of the bucket frames started with the ramp, a pass repeated once
// after a lost frame or a time-out, bad pixels tagged and the passes averaged.
#include <cstdint>

#include "config/cb_bad_info.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "instrument/acquire/ac_acquire.h"
#include "instrument/camera/fg.h"
#include "instrument/ramps/rr_slots.h"
#include "instrument/wave_monitor/wm_grab.h"

namespace {

constexpr uint32_t SUM_SATURATED = 0xFFFFFFFFu;
constexpr uint16_t INTENS_SATURATED = 65535;
constexpr int32_t RAMP_WAIT_SECONDS = 4;
constexpr int32_t FIRST_FRAME_MARGIN_MS = 1500;
constexpr int32_t TRIGGER_RAMP = 1;
constexpr int32_t TRIGGER_FREE = 2;

bool retried_failure(int32_t status)
{
    return status == ERR_LOST_FRAME || status == ERR_ACQ_TIMEOUT || status == ERR_CAN_DD_NOT_AT_SPEED;
}

// What one grab keeps until its end.
struct Grab {
    ac_grab_ctx_t *ctx = nullptr;
    sysInfo *si = nullptr;
    bool live = false;
    bool started = false;      // an acquisition was started and its pass not completed
    bool loop_off = false;     // the external Z closed loop was switched off
};

// One pass: start the acquisition (and the ramp), copy every frame. A lost frame or a time-out on
// the first attempt stops the acquisition and tries the pass once more.
int32_t grab_pass(Grab *g)
{
    sysInfo *si = g->si;
    mt_frame_buf_t *fb = g->ctx->fb;
    rampInfo *ramp = g->ctx->ramp;
    int32_t frames = fb->n_buckets;
    for (int attempt = 0;; ++attempt) {
        if (u_abort_hook(nullptr))
            return ERR_WEXHAVEN_ABORTED;
        if (ramp != nullptr)
            fg_set_trigger(si, TRIGGER_RAMP);
        else if (!g->live)
            fg_set_trigger(si, TRIGGER_FREE);
        if (!g->live) {
            if (int32_t status = fg_grab_frames(si, static_cast<uint32_t>(frames), 0))
                return status;
            g->started = true;
        }
        uint32_t timeout = 0;
        if (ramp != nullptr) {
            if (int32_t status = rr_wait_ramp_done(si, RAMP_WAIT_SECONDS))
                return status;
            if (int32_t status = rr_ramp_start_slot(si, ramp->slot))
                return status;
            int64_t ms = static_cast<int64_t>(ramp->rampDuration) + FIRST_FRAME_MARGIN_MS;
            timeout = ms > 0 ? static_cast<uint32_t>(ms / 1000) : 0;
        }
        int32_t status = NO_ERROR;
        for (int32_t i = 0; i < frames && status == NO_ERROR; ++i) {
            status = g->live ? fg_copy_fb(si, fb) : fg_copy_frame(si, fb, i, timeout);
            timeout = 0;
        }
        if (status == NO_ERROR) {
            g->started = false;
            return NO_ERROR;
        }
        if (!retried_failure(status) || attempt > 0)
            return status;
        fg_stop_acquire(si);
        g->started = false;
        if (ramp != nullptr) {
            if (int32_t wait = rr_wait_ramp_done(si, RAMP_WAIT_SECONDS))
                return wait;
        }
    }
}

// Adds one pass of frames to the 32-bit sums: a pixel at full scale marks its sum saturated unless
// saturated values are kept.
template <typename T>
void accumulate(const mt_frame_buf_t *fb, uint32_t full, bool first, bool keep_sat, uint32_t *sum)
{
    const int64_t plane = static_cast<int64_t>(fb->stored.width) * fb->stored.height;
    for (int32_t f = 0; f < fb->n_buckets; ++f) {
        const T *v = reinterpret_cast<const T *>(mt_fb_frame(fb, f));
        uint32_t *s = sum + f * plane;
        for (int64_t i = 0; i < plane; ++i) {
            bool good = v[i] < full || keep_sat;
            if (first)
                s[i] = good ? v[i] : SUM_SATURATED;
            else
                s[i] = good && s[i] != SUM_SATURATED ? s[i] + v[i] : SUM_SATURATED;
        }
    }
}

// The averages of the sums into the intensity frames.
void average_into(const uint32_t *sums, int64_t count, int32_t passes, mt_matrix_t *intens)
{
    auto *out = static_cast<uint16_t *>(intens->matrix);
    for (int64_t i = 0; i < count; ++i) {
        uint32_t mean = sums[i] == SUM_SATURATED ? INTENS_SATURATED : sums[i] / static_cast<uint32_t>(passes);
        out[i] = static_cast<uint16_t>(mean > INTENS_SATURATED ? INTENS_SATURATED : mean);
    }
}

int32_t grab(Grab *g, int32_t avg_count, uint8_t keep_sat, uint32_t **sums)
{
    ac_grab_ctx_t *ctx = g->ctx;
    sysInfo *si = g->si;
    const mt_frame_buf_t *fb = ctx->fb;
    if (fb == nullptr || fb->elem_size < 1)
        return ERR_BAD_PARAM;
    if (si == nullptr)
        return ERR_SYS_INFO_NOT_AVAIL;
    if (avg_count < 0 || (avg_count > 0 && ctx->intens == nullptr))
        return ERR_INVALID_PARAM;
    g->live = si->grabLive != 0;
    if (g->live && (avg_count >= 2 || ctx->ramp != nullptr))
        return ERR_INVALID_PARAM;
    const uint32_t full = mt_fb_full_scale(fb);
    const int64_t values = static_cast<int64_t>(fb->n_buckets) * fb->stored.width * fb->stored.height;
    if (avg_count >= 1) {
        // Every pixel size sums in 32 bits, so that no count of passes can wrap a sum.
        *sums = static_cast<uint32_t *>(u_calloc_hook(static_cast<size_t>(values), sizeof(uint32_t)));
        if (*sums == nullptr)
            return ERR_NO_MEM;
    }
    if (si->zExternalClosedLoop == 1) {
        if (int32_t status = ac_z_loop_hook(si->motionCtrlInfo, 0))
            return status;
        g->loop_off = true;
    }
    for (int32_t pass = 0;;) {
        if (int32_t status = grab_pass(g))
            return status;
        if (avg_count >= 1) {
            if (fb->elem_size == 1)
                accumulate<uint8_t>(fb, full, pass == 0, keep_sat != 0, *sums);
            else
                accumulate<uint16_t>(fb, full, pass == 0, keep_sat != 0, *sums);
        }
        ++pass;
        if (avg_count >= 2 && pass < avg_count)
            continue;
        if (avg_count == 0) {
            if (si->cameraBpix) {
                if (int32_t status = cb_mgr_tag_frame8(si, ctx->fb, -1))
                    return status;
            }
        } else {
            average_into(*sums, values, avg_count, ctx->intens);
            if (si->cameraBpix) {
                if (int32_t status = cb_mgr_tag_frame16(si, ctx->intens, INTENS_SATURATED))
                    return status;
            }
        }
        ctx->n_grabs += 1;
        return NO_ERROR;
    }
}

}  // namespace

int32_t ac_grab_average(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat)
{
    Grab g;
    g.ctx = ctx;
    g.si = ctx->sip;
    uint32_t *sums = nullptr;
    int32_t status = grab(&g, avg_count, keep_sat, &sums);
    if (sums != nullptr)
        u_free_hook(sums);
    if (g.started && !g.live)
        fg_stop_acquire(g.si);
    if (g.loop_off) {
        rr_wait_ramp_done(g.si, RAMP_WAIT_SECONDS);
        ac_z_loop_hook(g.si->motionCtrlInfo, 1);
    }
    return status;
}

int32_t ac_grab_frames(ac_grab_ctx_t *ctx, int32_t avg_count, uint8_t keep_sat)
{
    if (wm_system_has_wave_monitor(ctx->sip) && avg_count < 2)
        return ac_wm_grab_frames(ctx, avg_count, keep_sat);
    return ac_grab_average(ctx, avg_count, keep_sat);
}
