// The CAN gain control's thread: grabs a frame, finds where its brightest 100 pixels begin and
// steps the ND wheel towards the selected light's target, until it is told to stop or ten
// consecutive grabs, copies, wheel writes or light waits have failed. A step that runs out of memory
// fails as ERR_NO_MEM, named as every failure is, and the thread goes on.
#include <cstdlib>
#include <new>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/no_mem.h"
#include "core/util_time.h"
#include "core/window.h"
#include "hw/can/can_accessory.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/acquire/can_agc_calc.h"
#include "platform/event.h"

namespace {

constexpr char NAME[] = "can_agc_thread_func";
constexpr int32_t MAX_ERRORS = 10;
constexpr int64_t QUIET_MS = 100;
constexpr int32_t SKIP_AFTER_MOVE = 2;
constexpr int32_t MAX_BITS = 16;
constexpr uint8_t INVERTED = 1;

// The one-frame buffer of the full area, live or grab geometry. An under-sampling below 1 is
// refused as window and grab refuse it.
int32_t alloc_frame(const sysInfo *si, mt_frame_buf_t *fb, uint32_t *full_scale)
{
    const wn_point_t size = si->grabLive ? si->viewSize : si->grabSize;
    const int32_t under = si->grabLive ? si->viewUnder : si->grabUnder;
    const int mode = si->grabCameraSel < SI_CAMERA_MODES ? si->grabCameraSel : 0;
    const int32_t bytes = si->modeBytesPerPixel[mode];
    const int32_t bits = si->modeResolution[mode];
    if (under < 1 || bytes < 1 || bytes > 2 || bits > MAX_BITS || bits > 8 * bytes)
        return ERR_PARAM_OUT_OF_RANGE;
    Window w{0, 0, static_cast<int16_t>(size.x / under), static_cast<int16_t>(size.y / under)};
    if (int32_t status = mt_alloc_frame_buf(fb, &w, 1, bytes, bits))
        return status;
    *full_scale = mt_fb_full_scale(fb);
    return NO_ERROR;
}

// Waits the time or until the stop event is set, whichever comes first.
void pause(PlEvent *stop, int64_t ms)
{
    pl_event_wait(stop, ms);
}

int32_t grab_frame(sysInfo *si, mt_frame_buf_t *fb)
{
    if (si->grabLive) {
        int32_t status = u_status_or_no_mem([&] { return can_agc_frames.copy_fb(si, fb); });
        if (status != NO_ERROR)
            u_log_stamped("%s: Error copying frame: %s\n", NAME, err_name(status));
        return status;
    }
    int32_t status = u_status_or_no_mem([&] { return can_agc_frames.grab(si, 1, 1); });
    if (status != NO_ERROR) {
        u_log_stamped("%s: Error grabbing frame: %s\n", NAME, err_name(status));
        return status;
    }
    status = u_status_or_no_mem([&] { return can_agc_frames.copy_frame(si, fb, 0, 0); });
    if (status != NO_ERROR)
        u_log_stamped("%s: Error copying frame: %s\n", NAME, err_name(status));
    return status;
}

int32_t regulate(sysInfo *si, PlEvent *stop, mt_frame_buf_t *fb, uint32_t full_scale, uint32_t *hist)
{
    const double target = can_agc_target(ac_llc_selected(si)->llcTarget);
    uint16_t start = 0;
    if (int32_t status = u_status_or_no_mem([&] { return can_read_ndw_llcLevel(si, &start, INVERTED); })) {
        u_log_stamped("%s: Error reading ND wheel light level: %s\n", NAME, err_name(status));
        return status;
    }
    can_agc_ctl_t ctl;
    can_agc_ctl_start(&ctl, start);
    int32_t skip = 0, errors = 0, status = NO_ERROR;
    // A failure counts; the tenth in a row ends the thread with its status.
    auto failed = [&](int32_t code) {
        status = code;
        return ++errors >= MAX_ERRORS;
    };
    while (!pl_event_is_set(stop)) {
        int32_t grabbed = grab_frame(si, fb);
        if (grabbed != NO_ERROR) {
            if (grabbed == ERR_LOST_FRAME && skip == 0)
                skip = 1;
            if (failed(grabbed))
                return status;
            continue;
        }
        if (pl_event_is_set(stop))
            break;
        if (skip > 0) {
            --skip;
            if (si->grabLive && si->cameraRate > 0)
                pause(stop, static_cast<int64_t>(1000.0 / si->cameraRate));
            errors = 0;
            continue;
        }
        const uint32_t level = can_agc_frame_level(fb->matrix, fb->window.width, fb->window.height,
                                                   fb->stored.width, static_cast<int32_t>(fb->elem_size), full_scale,
                                                   hist);
        uint16_t next = 0;
        if (can_agc_step(&ctl, can_agc_error(level, full_scale, target), &next) == CAN_AGC_HOLD) {
            pause(stop, QUIET_MS);
            errors = 0;
            continue;
        }
        if (int32_t written = u_status_or_no_mem([&] { return can_write_ndw_llcLevel(si, next, INVERTED); })) {
            u_log_stamped("%s: Error setting NDW: %s\n", NAME, err_name(written));
            if (failed(written))
                return status;
            continue;
        }
        if (int32_t waited = u_status_or_no_mem([&] { return ac_llc_wait(si); })) {
            u_log_stamped("%s: Error waiting for LLC: %s\n", NAME, err_name(waited));
            if (failed(waited))
                return status;
            continue;
        }
        skip = SKIP_AFTER_MOVE;
        errors = 0;
        status = NO_ERROR;
    }
    return NO_ERROR;
}

int32_t run(sysInfo *si)
{
    PlEvent *stop = can_agc_stop_event();
    if (stop == nullptr) {
        u_log_stamped("%s: can_agc_stop_event = NULL\n", NAME);
        return ERR_INTERNAL_WX;
    }
    mt_frame_buf_t fb;
    mt_init_fb(&fb);
    uint32_t full_scale = 0;
    if (int32_t status = alloc_frame(si, &fb, &full_scale)) {
        u_log_stamped("%s: Error allocating frame buffer: %s\n", NAME, err_name(status));
        return status;
    }
    auto *hist = static_cast<uint32_t *>(u_calloc_hook(static_cast<size_t>(full_scale) + 1, sizeof(uint32_t)));
    if (hist == nullptr) {
        u_log_stamped("%s: Error allocating histogram: %s\n", NAME, err_name(ERR_NO_MEM));
        mt_free_frame_buf(&fb);
        return ERR_NO_MEM;
    }
    // What the regulation could not have memory for ends it with that status; its buffers are let go
    // all the same.
    int32_t status = u_status_or_no_mem([&] { return regulate(si, stop, &fb, full_scale, hist); });
    u_free_hook(hist);
    mt_free_frame_buf(&fb);
    return status;
}

}  // namespace

void can_agc_thread_func(void *arg)
{
    // The regulation runs beside whatever the user types: a Ctrl-C stops the user's command, and the
    // thread's waits and frame copies must not take it for theirs. Only its stop event ends it.
    u_abort_ignore_on_this_thread(true);
    // Whatever escapes the regulation becomes the thread's status, said as its other failures are:
    // the thread always ends by telling its end, so that a stop never waits for it in vain.
    int32_t status = NO_ERROR;
    bool escaped = true;
    try {
        status = run(static_cast<sysInfo *>(arg));
        escaped = false;
    } catch (const std::bad_alloc &) {
        status = ERR_NO_MEM;
    } catch (...) {
        status = ERR_INTERNAL_WX;
    }
    if (escaped) {
        try {
            u_log_stamped("%s: Error: %s\n", NAME, err_name(status));
        } catch (...) {
            // A print hook that itself fails: the status still tells.
        }
    }
    can_agc_thread_ended(status);
}
