// Entry points of the live-display substitute: the five settings calls (logged in the world's log
// of the device "raravevir" and open to its faults), and the display calls of the acquisition-
// manager substitute that show the live or last frame with its overlay in a PNG file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sim/link/sl_world.h"
#include "sim/raravevir/ld_picture.h"

#define LD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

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
// tinkra_live.png in the working folder (a fixed name in the temporary folder would be one file for
// every user of the machine).
std::string png_path()
{
    if (const char *p = std::getenv("WX_LIVE_PNG"); p != nullptr && *p != '\0')
        return p;
    if (const SlWorld *world = sl_world()) {
        std::string named = world->live_png();
        if (!named.empty())
            return named;
    }
    return "tinkra_live.png";
}

}  // namespace

LD_EXPORT int SetLDNFringes(int n) { return ld_call("SetLDNFringes", "SetLDNFringes(%d)", n); }
LD_EXPORT int SetLDPhaseRes(int r) { return ld_call("SetLDPhaseRes", "SetLDPhaseRes(%d)", r); }
LD_EXPORT int SetLDVarnScale(double s) { return ld_call("SetLDVarnScale", "SetLDVarnScale(%g)", s); }
LD_EXPORT int SetLDMinArea(int a) { return ld_call("SetLDMinArea", "SetLDMinArea(%d)", a); }
LD_EXPORT int RunLDCommand(const char *c) { return ld_call("RunLDCommand", "RunLDCommand(%.400s)", c ? c : "(null)"); }

// A new frame: the picture is rewritten a few times per second at most.
LD_EXPORT void ld_sim_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                            int32_t display_h)
{
    if (frame == nullptr || w <= 0 || h <= 0)
        return;
    // Without the memory for the picture the display keeps the last one it wrote: the frame comes
    // from the acquisition manager's display thread, which has nobody to report to.
    try {
        ld_picture_frame(frame, w, h, bits, display_w, display_h, png_path);
    } catch (const std::bad_alloc &) {
    }
}

// An overlay change: the picture is rewritten with the next frame's, or at once when none was
// written for a while.
LD_EXPORT void ld_sim_graphics(const void *block)
{
    if (block == nullptr)
        return;
    // A block that cannot be kept is lost as a dropped overlay command: the call answers nothing.
    try {
        int32_t words[20];
        std::memcpy(words, block, sizeof words);
        ld_picture_graphics(words, png_path);
    } catch (const std::bad_alloc &) {
    }
}

// Waits until the picture file shows every frame and overlay command handed over before.
LD_EXPORT void ld_sim_flush() { ld_picture_flush(); }

// The process is ending past its bound: no picture is begun any more, and none is left half-written.
LD_EXPORT void ld_sim_end() { ld_picture_end(); }
