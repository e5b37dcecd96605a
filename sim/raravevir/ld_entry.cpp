// Entry points of the live-display substitute: the five settings calls (logged), and the display
// calls of the acquisition-manager substitute that render the live or last frame with its overlay
// to a PNG file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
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

void ld_log(const char *format, ...)
{
    const char *path = std::getenv("WX_SIM_LD_LOG");
    if (path == nullptr || *path == '\0')
        return;
    FILE *f = std::fopen(path, "a");
    if (f == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

// JOIN POINT: the scenario names the picture; until then $WX_LIVE_PNG, else tinkra_live.png in the
// temporary folder.
std::string png_path()
{
    if (const char *p = std::getenv("WX_LIVE_PNG"); p != nullptr && *p != '\0')
        return p;
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tinkra_live.png";
}

void write_picture()
{
    ld_write_png(png_path(), ld_compose(display), display.width, display.height);
    last_write_ms = pl_clock_ms();
}

}  // namespace

LD_EXPORT int SetLDNFringes(int n) { ld_log("SetLDNFringes(%d)", n); return 0; }
LD_EXPORT int SetLDPhaseRes(int r) { ld_log("SetLDPhaseRes(%d)", r); return 0; }
LD_EXPORT int SetLDVarnScale(double s) { ld_log("SetLDVarnScale(%g)", s); return 0; }
LD_EXPORT int SetLDMinArea(int a) { ld_log("SetLDMinArea(%d)", a); return 0; }
LD_EXPORT int RunLDCommand(const char *c) { ld_log("RunLDCommand(%s)", c ? c : "(null)"); return 0; }

// A new frame: the picture is rewritten at most a few times per second of library time.
LD_EXPORT void ld_sim_frame(const uint16_t *frame, int32_t w, int32_t h, int32_t bits, int32_t display_w,
                            int32_t display_h)
{
    if (frame == nullptr || w <= 0 || h <= 0)
        return;
    std::lock_guard<std::mutex> guard(lock);
    bool first = display.width == 0;
    ld_set_frame(display, frame, w, h, bits, display_w, display_h);
    for (const auto &words : pending)
        ld_apply_block(display, words.data());
    pending.clear();
    if (first || pl_clock_ms() - last_write_ms >= FRAME_WRITE_MS)
        write_picture();
}

// An overlay change: the picture is rewritten at once.
LD_EXPORT void ld_sim_graphics(const void *block)
{
    if (block == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (display.width == 0) {
        std::array<int32_t, 20> words;
        std::memcpy(words.data(), block, sizeof words);
        pending.push_back(words);
        return;
    }
    if (ld_apply_block(display, static_cast<const int32_t *>(block)))
        write_picture();
}
