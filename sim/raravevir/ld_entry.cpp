// Entry points of the live-display substitute: the five settings calls (logged in the world's log
// of the device "raravevir" and open to its faults), and the display calls of the acquisition-
// manager substitute that render the live or last frame with its overlay to a PNG file.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/link/sl_world.h"
#include "sim/raravevir/ld_overlay.h"
#include "sim/raravevir/ld_png.h"

#define LD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int64_t FRAME_WRITE_MS = 250;   // at most four frame-driven rewrites per second

std::mutex lock;
ld_display_t display;
int64_t last_write_ms = -FRAME_WRITE_MS;
// Blocks drawn before the first frame gave the display its size.
std::vector<std::array<int32_t, 20>> pending;

// Logs a call in the world and gives the code the world's plan makes it return (0: none).
int ld_call(const char *call, const char *format, ...) __attribute__((format(printf, 2, 3)));
int ld_call(const char *call, const char *format, ...)
{
    const SlWorld *world = sl_world();
    if (world == nullptr)
        return 0;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    world->log_add("raravevir", text);
    int64_t value = 0;
    return world->fault_next("raravevir", call, -1, &value) == SIM_FAULT_CODE ? int(value) : 0;
}

// The picture: $WX_LIVE_PNG when set, else the file the world's scenario names, else
// tinkra_live.png in the temporary folder.
std::string png_path()
{
    if (const char *p = std::getenv("WX_LIVE_PNG"); p != nullptr && *p != '\0')
        return p;
    if (const SlWorld *world = sl_world()) {
        std::string named = world->live_png();
        if (!named.empty())
            return named;
    }
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tinkra_live.png";
}

std::string last_path;   // where the picture was written last
bool last_failed = false; // the last write there failed, and was said

// The acquisition manager's display thread may still hand a frame over while the program exits,
// after this library's statics are being destroyed: the first of them to go (the last declared)
// closes the display under the lock, and the entry points draw nothing from then on.
bool closed = false;
struct DisplayCloser {
    ~DisplayCloser()
    {
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
    }
} closer;

// Writes the picture; a picture that cannot be written is said once, until a write succeeds.
void write_picture()
{
    const std::string path = png_path();
    if (path != last_path)
        last_failed = false;
    last_path = path;
    int error = 0;
    const bool written = ld_write_png(path, ld_compose(display), display.width, display.height, &error);
    if (!written && !last_failed)
        std::fprintf(stderr, "Simulator: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    last_failed = !written;
    last_write_ms = pl_clock_ms();
}

}  // namespace

LD_EXPORT int SetLDNFringes(int n) { return ld_call("SetLDNFringes", "SetLDNFringes(%d)", n); }
LD_EXPORT int SetLDPhaseRes(int r) { return ld_call("SetLDPhaseRes", "SetLDPhaseRes(%d)", r); }
LD_EXPORT int SetLDVarnScale(double s) { return ld_call("SetLDVarnScale", "SetLDVarnScale(%g)", s); }
LD_EXPORT int SetLDMinArea(int a) { return ld_call("SetLDMinArea", "SetLDMinArea(%d)", a); }
LD_EXPORT int RunLDCommand(const char *c) { return ld_call("RunLDCommand", "RunLDCommand(%.400s)", c ? c : "(null)"); }

// A new frame: the picture is rewritten at most a few times per second of library time.
LD_EXPORT void ld_sim_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                            int32_t display_h)
{
    if (frame == nullptr || w <= 0 || h <= 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (closed)
        return;
    // Without the memory for the picture the display keeps the last one it wrote: the frame comes
    // from the acquisition manager's display thread, which has nobody to report to.
    try {
        bool first = display.width == 0;
        ld_set_frame(display, frame, w, h, bits, display_w, display_h);
        for (const auto &words : pending)
            ld_apply_block(display, words.data());
        pending.clear();
        // A picture named anew gets its first frame at once, whatever the rate limit.
        if (first || png_path() != last_path || pl_clock_ms() - last_write_ms >= FRAME_WRITE_MS)
            write_picture();
    } catch (const std::bad_alloc &) {
    }
}

// An overlay change: the picture is rewritten at once.
LD_EXPORT void ld_sim_graphics(const void *block)
{
    if (block == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (closed)
        return;
    // A block that cannot be kept, or a picture that cannot be written for want of memory, is lost
    // as a dropped overlay command: the call answers nothing.
    try {
        if (display.width == 0) {
            std::array<int32_t, 20> words;
            std::memcpy(words.data(), block, sizeof words);
            pending.push_back(words);
            return;
        }
        if (ld_apply_block(display, static_cast<const int32_t *>(block)))
            write_picture();
    } catch (const std::bad_alloc &) {
    }
}
