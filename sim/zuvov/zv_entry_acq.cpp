// Entry points of the acquisition-manager substitute: opening the camera, starting and stopping
// acquisitions, and frame reads on the world's frame clock.
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "sim/link/sl_world.h"
#include "sim/zuvov/zv_clock.h"
#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_frames.h"
#include "sim/zuvov/zv_log.h"
#include "sim/zuvov/zv_state.h"

namespace {

constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();

int32_t word(const void *block, int offset)
{
    int32_t w;
    std::memcpy(&w, static_cast<const char *>(block) + offset, sizeof w);
    return w;
}

int64_t world_now()
{
    const SlWorld *world = sl_world();
    return world != nullptr ? world->world_us() : 0;
}

int64_t world_trigger()
{
    const SlWorld *world = sl_world();
    return world != nullptr ? world->trigger_us() : -1;
}

// Stops the running acquisition (the state locked); the display then shows a grab's last frame.
void stop_acquisition(zv_state_t &s)
{
    if (s.acq.kind == 1 && s.acq.shown >= 0)
        s.show_grab = true;
    s.acq.kind = 0;
}

// One frame read: which frame, from which acquisition, into what.
struct Read {
    int32_t kind, frame, timeout_ms, x, y, w, h, count;
    void *dest;
};

// Waits for the frame a read asks for and renders it, or gives the library's error code (the current
// frame of live video is the newest one not read yet): the frame must be complete before the
// time-out (counted from the later of the call and the frame's exposure start; 0 allows one frame
// period), frames past a grab never come. A frame that will come is rendered once the middle of its
// exposure has passed (the world's state of that moment) and handed over when it is complete, so the
// render takes none of the reader's time.
int read_frame(zv_state_t &s, const Read &r, const zv_fault_t &fault)
{
    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.open)
        return ZV_ERR_DEVICE_CLOSED;
    // Open, but nothing started (or stopped since): there is no frame to come.
    if (s.acq.kind == 0)
        return ZV_ERR_DEVICE_NOT_READY;
    if ((r.kind != 2 && r.kind != 3) || r.dest == nullptr || r.w < 0 || r.h < 0 || r.w > 65535 || r.h > 65535 ||
        (r.kind == 3 && (r.frame < 0 || s.acq.kind != 1)))
        return ZV_ERR_INVALID_PARAMETER;
    const uint64_t serial = s.acq.serial;
    const int64_t called = world_now();
    const int64_t allowed = r.timeout_ms > 0 ? int64_t(r.timeout_ms) * 1000 : int64_t(s.acq.period_us + 0.5);
    auto wait_until = [&](int64_t until, int64_t now) {
        guard.unlock();
        pl_sleep_us(until - now);
        guard.lock();
        return s.acq.serial == serial && s.acq.kind != 0 && s.open;   // not stopped while it waited
    };
    for (;;) {
        int64_t now = world_now();
        bool known = zv_clock_known(&s.acq, world_trigger());
        int64_t n = 0;
        if (r.kind == 3)
            n = r.frame;
        else if (known)
            n = std::max<int64_t>(zv_clock_newest(s.acq, now), 0);
        // Live video hands each frame over once: a reader faster than the camera waits for the next.
        if (r.kind == 2 && known && s.acq.kind == 2)
            n = std::max<int64_t>(n, s.acq.shown + 1);
        int64_t deadline = called + allowed;
        int64_t due = NEVER, middle = NEVER;
        if (known) {
            int64_t start = zv_clock_frame_start(s.acq, n);
            if (start > called)
                deadline = start + allowed;
            bool comes = !(s.acq.kind == 1 && n >= s.acq.count) && fault.kind != SIM_FAULT_DROP;
            if (comes) {
                due = zv_clock_frame_done(s.acq, n) + (fault.kind == SIM_FAULT_LATE ? fault.value * 1000 : 0);
                zv_frame_job_t job = zv_frame_job(s, start);
                middle = start + job.exposure_us / 2;
                if ((due <= deadline || due <= now) && now >= middle) {
                    // The frame will come in time: rendered now, handed over when complete.
                    s.acq.shown = n;
                    guard.unlock();
                    bool drawn = zv_frame_write(job, r.x, r.y, r.w, r.h, static_cast<uint8_t *>(r.dest));
                    guard.lock();
                    if (!drawn)
                        return ZV_ERR_DEVICE_INITIALIZE;   // the world has gone
                    now = world_now();
                    if (due > now && !wait_until(due, now))
                        return ZV_ERR_DEVICE_CLOSED;
                    return 0;
                }
            }
        }
        if (now >= deadline)
            return ZV_ERR_TIMED_OUT;
        // Sleep to the frame's middle or the deadline; while the trigger point is not known, a
        // little at a time.
        int64_t until = due <= deadline ? std::max(middle, now) : deadline;
        if (!known)
            until = std::min<int64_t>(until, now + int64_t(s.acq.period_us / 4) + 1);
        if (!wait_until(until, now))
            return ZV_ERR_DEVICE_CLOSED;
    }
}

}  // namespace

ZV_EXPORT int OpenDevice(void)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("OpenDevice");
    int result = 1;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (zv_refused(s, f)) {
        } else if (zv_mode_of(s, s.mode) == nullptr) {
            zv_refuse(s, ZV_ERR_DEVICE_CLOSED);
        } else {
            s.open = true;
            result = 0;
        }
    }
    zv_log("OpenDevice() -> %d", result);
    return result;
}

ZV_EXPORT int CloseDevice(void)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("CloseDevice");
    int result = 1;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!zv_refused(s, f)) {
            stop_acquisition(s);
            s.open = false;
            result = 0;
        }
    }
    zv_display_wake(s);
    zv_log("CloseDevice() -> %d", result);
    return result;
}

namespace {

int acquire_start(void *request)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("AcquireStart");
    if (request == nullptr) {
        zv_log("AcquireStart((null)) -> 0");
        return zv_refuse(s, f.kind == SIM_FAULT_CODE ? int(f.value) : ZV_ERR_INVALID_PARAMETER);
    }
    int32_t kind = word(request, 0), count = word(request, 8);
    int result = 0;
    bool live = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const zv_mode_t *m = zv_mode_of(s, s.mode);
        if (zv_refused(s, f)) {
        } else if (!s.open || m == nullptr) {
            zv_refuse(s, ZV_ERR_DEVICE_CLOSED);
        } else if (kind != 1 && kind != 2) {
            zv_refuse(s, ZV_ERR_UNSUPPORTED);
        } else if (kind == 1 && count < 1) {
            zv_refuse(s, ZV_ERR_INVALID_PARAMETER);
        } else {
            stop_acquisition(s);
            s.show_grab = false;
            s.acq.kind = kind;
            s.acq.count = count;
            s.acq.serial += 1;
            zv_clock_start(&s.acq, world_now(), m->rate, int32_t(zv_param(s, "DATA SKIP", 1.0)),
                           zv_param(s, "TRIGGER MODE", 1.0) == 2.0);
            live = kind == 2;
            result = 1;
        }
    }
    // Live video is on the display before the start returns.
    if (live)
        zv_display_show_now(s);
    zv_display_wake(s);
    zv_log("AcquireStart(%d %d %d %d %d %d %d %d) -> %d", kind, word(request, 4), count, word(request, 12),
           word(request, 16), word(request, 20), word(request, 24), word(request, 28), result);
    return result;
}

}  // namespace

ZV_EXPORT int AcquireStart(void *request)
{
    return zv_guard(0, [&] { return acquire_start(request); });
}

ZV_EXPORT int AcquireStop(void)
{
    zv_state_t &s = zv_state();
    zv_fault_t f = zv_fault("AcquireStop");
    int result = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!zv_refused(s, f)) {
            stop_acquisition(s);
            result = 1;
        }
    }
    zv_display_wake(s);
    zv_log("AcquireStop() -> %d", result);
    return result;
}

namespace {

int read_device(void *request)
{
    zv_state_t &s = zv_state();
    if (request == nullptr) {
        zv_fault("ReadDevice");
        zv_log("ReadDevice((null)) -> 0");
        return zv_refuse(s, ZV_ERR_INVALID_PARAMETER);
    }
    Read r;
    r.kind = word(request, 0);
    r.frame = word(request, 8);
    r.timeout_ms = word(request, 12);
    r.x = word(request, 16);
    r.y = word(request, 20);
    r.w = word(request, 24);
    r.h = word(request, 28);
    r.count = word(request, 56);
    std::memcpy(&r.dest, static_cast<char *>(request) + 64, sizeof r.dest);
    // A frame read counts against the plan's faults of its frame number.
    zv_fault_t f = zv_fault("ReadDevice", r.kind == 3 ? r.frame : -1);
    auto began = std::chrono::steady_clock::now();
    int code = f.kind == SIM_FAULT_CODE ? int(f.value) : read_frame(s, r, f);
    // The read's time (its wait and its render) is the world's, not the program's.
    if (const SlWorld *world = sl_world())
        world->add_frame_time(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                                     began).count());
    if (code != 0)
        zv_refuse(s, code);
    zv_log("ReadDevice(%d %d %d %d %d %d %d %d) -> %d", r.kind, r.frame, r.timeout_ms, r.x, r.y, r.w, r.h, r.count,
           code == 0 ? 1 : 0);
    return code == 0 ? 1 : 0;
}

}  // namespace

ZV_EXPORT int ReadDevice(void *request)
{
    return zv_guard(0, [&] { return read_device(request); });
}
