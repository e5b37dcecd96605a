// The link from the acquisition-manager substitute to the live-display substitute, and the thread
// that shows the newest frame while live video runs and the last frame of a grab after it.
#include "sim/zuvov/zv_display.h"

#include <string>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "sim/link/sl_world.h"
#include "sim/zuvov/zv_clock.h"
#include "sim/zuvov/zv_frames.h"
#include "sim/zuvov/zv_state.h"

namespace {

using frame_fn = void (*)(const uint16_t *, int32_t, int32_t, int32_t, int32_t, int32_t);
using graphics_fn = void (*)(const void *);
using flush_fn = void (*)();

void *module = nullptr;
frame_fn show_frame = nullptr;
graphics_fn show_graphics = nullptr;
flush_fn flush_picture = nullptr;

// A few pictures per second of library time, and at most ten per real second however fast the
// clock runs.
int64_t refresh_ms()
{
    int64_t fast = int64_t(100.0 * pl_time_scale());
    return fast > 250 ? fast : 250;
}

// What to show now (the state locked): the newest live frame, or a stopped grab's last frame.
bool pick(zv_state_t &s, zv_frame_job_t *job, int32_t *display_w, int32_t *display_h)
{
    if (zv_mode_of(s, s.mode) == nullptr)
        return false;
    int64_t frame;
    if (s.acq.kind == 2 && zv_clock_known(&s.acq, -1)) {
        const SlWorld *world = sl_world();
        frame = zv_clock_newest(s.acq, world != nullptr ? world->world_us() : 0);
        frame = frame < 0 ? 0 : frame;
    } else if (s.show_grab) {
        frame = s.acq.shown;
    } else {
        return false;
    }
    *job = zv_frame_job(s, zv_clock_frame_start(s.acq, frame));
    s.show_grab = false;   // once: taken only when the job could be made
    *display_w = s.camera.width;
    *display_h = s.camera.height;
    return true;
}

void show(const zv_frame_job_t &job, int32_t display_w, int32_t display_h)
{
    // Without the memory for a frame the display keeps its last picture and tries again at the
    // next refresh: the display's own thread has nobody to report to.
    try {
        std::vector<uint16_t> frame;
        if (show_frame != nullptr && zv_frame_whole(job, &frame))
            show_frame(frame.data(), job.grid_w, job.grid_h, job.bits, display_w, display_h);
    } catch (const std::bad_alloc &) {
    }
}

void display_loop(void *arg)
{
    auto *s = static_cast<zv_state_t *>(arg);
    for (;;) {
        pl_event_wait(s->display_wake, refresh_ms());
        zv_frame_job_t job;
        int32_t dw = 0, dh = 0;
        bool any;
        {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->display_stop)
                return;
            // Without the memory to look at the state (the camera's settings are named by text)
            // the display keeps its picture until the next refresh.
            try {
                any = pick(*s, &job, &dw, &dh);
            } catch (const std::bad_alloc &) {
                any = false;
            }
        }
        if (any)
            show(job, dw, dh);
    }
}

}  // namespace

void zv_display_bind()
{
    if (module != nullptr)
        return;
    // The live-display substitute beside this one, else wherever the loader finds it.
    std::string folder = pl_dl_folder_of(reinterpret_cast<const void *>(&zv_display_bind));
    if (!folder.empty())
        module = pl_dl_open((folder + "/" + pl_dl_file_name("raravevir.dll")).c_str());
    if (module == nullptr)
        module = pl_dl_open("raravevir.dll");
    if (module == nullptr)
        return;
    show_frame = reinterpret_cast<frame_fn>(pl_dl_symbol(module, "ld_sim_frame"));
    show_graphics = reinterpret_cast<graphics_fn>(pl_dl_symbol(module, "ld_sim_graphics"));
    flush_picture = reinterpret_cast<flush_fn>(pl_dl_symbol(module, "ld_sim_flush"));
}

void zv_display_unbind()
{
    show_frame = nullptr;
    show_graphics = nullptr;
    flush_picture = nullptr;
    if (module != nullptr) {
        pl_dl_close(module);
        module = nullptr;
    }
}

void zv_display_graphics(const void *block)
{
    if (show_graphics != nullptr)
        show_graphics(block);
}

void zv_display_flush()
{
    if (flush_picture != nullptr)
        flush_picture();
}

void zv_display_start(zv_state_t &s)
{
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.display_thread != nullptr)
        return;
    if (s.display_wake == nullptr)
        s.display_wake = pl_event_create(false, false);
    s.display_stop = false;
    s.display_thread = pl_thread_start(display_loop, &s);
}

void zv_display_stop(zv_state_t &s)
{
    PlThread *thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.display_stop = true;
        thread = s.display_thread;
        s.display_thread = nullptr;
        if (s.display_wake != nullptr)
            pl_event_set(s.display_wake);
    }
    if (thread != nullptr)
        pl_thread_join(thread);
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.display_wake != nullptr && s.display_thread == nullptr) {
        pl_event_destroy(s.display_wake);
        s.display_wake = nullptr;
    }
}

void zv_display_wake(zv_state_t &s)
{
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.display_wake != nullptr)
        pl_event_set(s.display_wake);
}

void zv_display_show_now(zv_state_t &s)
{
    zv_frame_job_t job;
    int32_t dw = 0, dh = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.acq.kind != 2 || !pick(s, &job, &dw, &dh))
            return;
    }
    show(job, dw, dh);
}
