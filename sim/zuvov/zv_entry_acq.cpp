// Entry points of the acquisition-manager substitute: opening the camera, starting and stopping
// acquisitions, and frame reads on the frame clock.
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "sim/zuvov/zv_display.h"
#include "sim/zuvov/zv_log.h"
#include "sim/zuvov/zv_state.h"

namespace {

constexpr int ERR_DEVICE_CLOSED = 6;
constexpr int ERR_INVALID_PARAMETER = 12;
constexpr int ERR_TIMED_OUT = 16;
constexpr int ERR_UNSUPPORTED = 26;

int32_t word(const void *block, int offset)
{
    int32_t w;
    std::memcpy(&w, static_cast<const char *>(block) + offset, sizeof w);
    return w;
}

int refuse(zv_state_t &s, int code)
{
    s.last_error = code;
    return 0;
}

// Output frame number n: the native frame rendered and sampled down, the read window cut from it
// (0 past the frame's edge), written as 1 byte or 2 little-endian bytes per pixel.
void deliver(zv_state_t &s, int64_t n, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t *dest)
{
    const zv_camera_t &c = s.camera;
    s.native.resize(static_cast<size_t>(c.width) * c.height);
    zv_render_frame(&c, n, s.native.data());
    double fx, fy;
    int32_t ow, oh;
    zv_output_geometry(s, &fx, &fy, &ow, &oh);
    int bytes = c.bits > 8 ? 2 : 1;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t col = 0; col < w; ++col) {
            int32_t ox = x + col, oy = y + r;
            uint16_t v = 0;
            if (ox >= 0 && oy >= 0 && ox < ow && oy < oh)
                v = s.native[static_cast<size_t>(oy * fy) * c.width + static_cast<size_t>(ox * fx)];
            uint8_t *p = dest + (static_cast<size_t>(r) * w + col) * bytes;
            p[0] = static_cast<uint8_t>(v & 0xFF);
            if (bytes == 2)
                p[1] = static_cast<uint8_t>(v >> 8);
        }
    // The display shows the whole output frame.
    std::vector<uint16_t> shown(static_cast<size_t>(ow) * oh);
    for (int32_t r = 0; r < oh; ++r)
        for (int32_t col = 0; col < ow; ++col)
            shown[static_cast<size_t>(r) * ow + col] =
                s.native[static_cast<size_t>(r * fy) * c.width + static_cast<size_t>(col * fx)];
    zv_display_frame(shown.data(), ow, oh, c.bits, c.width, c.height);
}

}  // namespace

ZV_EXPORT int OpenDevice(void)
{
    zv_state_t &s = zv_state();
    std::lock_guard<std::mutex> guard(s.lock);
    zv_log("OpenDevice()");
    if (s.mode == 0) {
        s.last_error = ERR_DEVICE_CLOSED;
        return 1;
    }
    s.open = true;
    return 0;
}

ZV_EXPORT int CloseDevice(void)
{
    zv_state_t &s = zv_state();
    zv_log("CloseDevice()");
    zv_live_stop(s);
    std::lock_guard<std::mutex> guard(s.lock);
    s.open = false;
    s.kind = 0;
    return 0;
}

ZV_EXPORT int AcquireStart(void *request)
{
    zv_state_t &s = zv_state();
    if (request == nullptr)
        return refuse(s, ERR_INVALID_PARAMETER);
    int32_t kind = word(request, 0), count = word(request, 8), wait = word(request, 12);
    zv_log("AcquireStart(%d %d %d %d %d %d %d %d)", kind, word(request, 4), count, wait, word(request, 16),
           word(request, 20), word(request, 24), word(request, 28));
    zv_live_stop(s);
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.open)
        return refuse(s, ERR_DEVICE_CLOSED);
    if (kind != 1 && kind != 2)
        return refuse(s, ERR_UNSUPPORTED);
    if (kind == 1 && count < 1)
        return refuse(s, ERR_INVALID_PARAMETER);
    // JOIN POINT: with TRIGGER MODE 2.0 the world starts the frames at the played ramp's trigger point.
    s.kind = kind;
    s.count = count;
    s.start_ms = pl_clock_ms();
    if (kind == 2)
        zv_live_start(s);
    return 1;
}

ZV_EXPORT int AcquireStop(void)
{
    zv_state_t &s = zv_state();
    zv_log("AcquireStop()");
    zv_live_stop(s);
    std::lock_guard<std::mutex> guard(s.lock);
    s.kind = 0;
    return 1;
}

ZV_EXPORT int ReadDevice(void *request)
{
    zv_state_t &s = zv_state();
    if (request == nullptr)
        return refuse(s, ERR_INVALID_PARAMETER);
    int32_t kind = word(request, 0), frame = word(request, 8), timeout = word(request, 12);
    int32_t x = word(request, 16), y = word(request, 20), w = word(request, 24), h = word(request, 28);
    void *dest;
    std::memcpy(&dest, static_cast<char *>(request) + 64, sizeof dest);
    zv_log("ReadDevice(%d %d %d %d %d %d %d %d)", kind, frame, timeout, x, y, w, h, word(request, 56));

    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.open || s.kind == 0)
        return refuse(s, ERR_DEVICE_CLOSED);
    if ((kind != 2 && kind != 3) || dest == nullptr || w < 0 || h < 0 || (kind == 3 && (frame < 0 || s.kind != 1)))
        return refuse(s, ERR_INVALID_PARAMETER);
    double interval = zv_frame_interval_ms(s);
    int64_t now = pl_clock_ms();
    // A time-out of 0 allows one frame period.
    int64_t allowed = timeout > 0 ? timeout : static_cast<int64_t>(interval + 0.5);
    int64_t index;
    if (kind == 3) {
        index = frame;
    } else {
        index = static_cast<int64_t>((now - s.start_ms) / interval) - 1;   // the newest frame
        if (index < 0)
            index = 0;
    }
    int64_t due = s.start_ms + static_cast<int64_t>((index + 1) * interval + 0.5);
    if (kind == 3 && frame >= s.count)
        due = INT64_MAX;   // frames past the grab never come
    if (due > now + allowed) {
        guard.unlock();
        pl_sleep_ms(allowed);
        guard.lock();
        return refuse(s, ERR_TIMED_OUT);
    }
    if (due > now) {
        guard.unlock();
        pl_sleep_ms(due - now);
        guard.lock();
    }
    double skip = interval * s.camera.rate / 1000.0;
    deliver(s, static_cast<int64_t>(index * skip + 0.5), x, y, w, h, static_cast<uint8_t *>(dest));
    return 1;
}
