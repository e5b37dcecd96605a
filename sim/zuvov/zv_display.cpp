// The link from the acquisition-manager substitute to the live-display substitute, and the thread
// that shows the newest frame while live video runs.
#include "sim/zuvov/zv_display.h"

#include <vector>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "sim/zuvov/zv_state.h"

namespace {

using frame_fn = void (*)(const uint16_t *, int32_t, int32_t, int32_t, int32_t, int32_t);
using graphics_fn = void (*)(const void *);

void *module = nullptr;
frame_fn show_frame = nullptr;
graphics_fn show_graphics = nullptr;

constexpr int64_t LIVE_REFRESH_MS = 250;

// The newest output frame of the running acquisition (the state's lock held).
struct Shown {
    std::vector<uint16_t> frame;
    int32_t w = 0, h = 0, bits = 8, dw = 0, dh = 0;
};

Shown newest_frame(zv_state_t &s)
{
    Shown out;
    const zv_camera_t &c = s.camera;
    double fx, fy;
    zv_output_geometry(s, &fx, &fy, &out.w, &out.h);
    double interval = zv_frame_interval_ms(s);
    int64_t n = static_cast<int64_t>((pl_clock_ms() - s.start_ms) / interval);
    s.native.resize(static_cast<size_t>(c.width) * c.height);
    zv_render_frame(&c, n, s.native.data());
    out.frame.resize(static_cast<size_t>(out.w) * out.h);
    for (int32_t r = 0; r < out.h; ++r)
        for (int32_t col = 0; col < out.w; ++col)
            out.frame[static_cast<size_t>(r) * out.w + col] =
                s.native[static_cast<size_t>(r * fy) * c.width + static_cast<size_t>(col * fx)];
    out.bits = c.bits;
    out.dw = c.width;
    out.dh = c.height;
    return out;
}

void live_loop(void *arg)
{
    auto *s = static_cast<zv_state_t *>(arg);
    for (;;) {
        pl_event_wait(s->live_wake, LIVE_REFRESH_MS);
        Shown shown;
        {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->live_stop || s->kind != 2)
                return;
            shown = newest_frame(*s);
        }
        zv_display_frame(shown.frame.data(), shown.w, shown.h, shown.bits, shown.dw, shown.dh);
    }
}

}  // namespace

void zv_display_bind()
{
    if (module != nullptr)
        return;
    module = pl_dl_open("raravevir.dll");
    if (module == nullptr)
        return;
    show_frame = reinterpret_cast<frame_fn>(pl_dl_symbol(module, "ld_sim_frame"));
    show_graphics = reinterpret_cast<graphics_fn>(pl_dl_symbol(module, "ld_sim_graphics"));
}

void zv_display_unbind()
{
    show_frame = nullptr;
    show_graphics = nullptr;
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

void zv_display_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                      int32_t display_h)
{
    if (show_frame != nullptr)
        show_frame(frame, w, h, bits, display_w, display_h);
}

void zv_live_start(zv_state_t &s)
{
    if (s.live_thread != nullptr)
        return;
    if (s.live_wake == nullptr)
        s.live_wake = pl_event_create(true, false);
    pl_event_reset(s.live_wake);
    // The first frame is on the display before the start returns; the thread keeps it fresh.
    Shown first = newest_frame(s);
    zv_display_frame(first.frame.data(), first.w, first.h, first.bits, first.dw, first.dh);
    s.live_stop = false;
    s.live_thread = pl_thread_start(live_loop, &s);
}

void zv_live_stop(zv_state_t &s)
{
    PlThread *thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.live_stop = true;
        thread = s.live_thread;
        s.live_thread = nullptr;
        if (s.live_wake != nullptr)
            pl_event_set(s.live_wake);
    }
    if (thread != nullptr)
        pl_thread_join(thread);
}

void zv_live_release(zv_state_t &s)
{
    if (s.live_wake != nullptr) {
        pl_event_destroy(s.live_wake);
        s.live_wake = nullptr;
    }
}
