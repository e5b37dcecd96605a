// Steps of the instrument layer that open a line, read a file or start a thread, each run with one of
// its requests refused in turn (this program's allocation calls are the heap-capped console's,
// tests/e2e/fakes/heap_cap.cpp: TINKRA_HEAP_REFUSE_AT counts the test's thread's requests from the
// array that arms it to its release), until the step runs untouched: memory that ran out is named as
// memory (ERR_NO_MEM), never as the line's or the file's own failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/dirs.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/no_mem.h"
#include "core/serial_port.h"
#include "hw/can/can_hooks.h"
#include "hw/temp_sensor/temp_comm.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "support/can_world.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

namespace {

// What the steps said, kept without memory of the heap's (the print hook is called where memory is
// refused).
char g_said[8192];
size_t g_said_length = 0;

int keep_said(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(g_said + g_said_length, sizeof g_said - g_said_length, format, args);
    va_end(args);
    if (n > 0)
        g_said_length = std::min(sizeof g_said - 1, g_said_length + size_t(n));
    return n;
}

struct Said {
    Said() : saved(u_print_hook) { u_print_hook = keep_said; }
    ~Said() { u_print_hook = saved; }
    u_print_fn saved;
};

// One run of a step with its n-th request refused.
struct Refused {
    long n;
    bool met;         // the refusal came within the step
    int32_t status;   // what the step answered
    std::string said;
};

// Runs `step` with its n-th request refused, n = 0, 1, ... until it runs untouched (the last run),
// calling `after` outside the count after each run (to close what it opened).
template <typename Step, typename After>
std::vector<Refused> each_request_refused(Step step, After after)
{
    scratch::Dir dir;
    const std::string note = dir / "refused";
    std::vector<Refused> runs;
    for (long n = 0; n < 10000; ++n) {
        setenv("TINKRA_HEAP_REFUSE_AT", std::to_string(n).c_str(), 1);
        setenv("TINKRA_HEAP_REFUSAL_NOTE", note.c_str(), 1);
        unlink(note.c_str());
        g_said_length = 0;
        g_said[0] = '\0';
        void *arm = std::calloc(777 * 77, sizeof(double));   // starts the count (tests/e2e/fakes/heap_cap.cpp)
        const int32_t status = step();
        std::free(arm);   // ends it
        after();
        runs.push_back(Refused{n, access(note.c_str(), F_OK) == 0, status, g_said});
        if (!runs.back().met)
            break;
    }
    unsetenv("TINKRA_HEAP_REFUSE_AT");
    unsetenv("TINKRA_HEAP_REFUSAL_NOTE");
    return runs;
}

// Every run answered success or memory, at least one memory, and the untouched run success.
::testing::AssertionResult memory_named(const std::vector<Refused> &runs)
{
    if (runs.empty() || runs.back().met)
        return ::testing::AssertionFailure() << "the step never ran untouched";
    if (runs.back().status != NO_ERROR)
        return ::testing::AssertionFailure() << "untouched it answered " << err_name(runs.back().status);
    bool named = false;
    for (const Refused &r : runs) {
        if (r.status != NO_ERROR && r.status != ERR_NO_MEM)
            return ::testing::AssertionFailure() << "request " << r.n << " refused: " << err_name(r.status)
                                                 << " where memory ran out\n" << r.said;
        named = named || r.status == ERR_NO_MEM;
    }
    if (!named)
        return ::testing::AssertionFailure() << "no refusal made the step fail";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The wave monitor's serial line. Before a refusal there was ever said as "ERR_WM_COMM", this row
// would see it.
TEST(EachRequestRefused, TheWaveMonitorsLineNamesMemory)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    Said said;
    si_handle_t handle = SI_HANDLE_CLOSED;
    const auto runs = each_request_refused([&] { return wm_comm_open_fd(&handle, peer.device_path()); },
                                           [&] { wm_comm_close(&handle); });
    EXPECT_TRUE(memory_named(runs));
    EXPECT_EQ(handle, SI_HANDLE_CLOSED);
}

// The temperature controller's serial line (COM7, a pseudo-terminal), where a communication failure
// would be "ERR_TEMP_SENSOR_COMM".
TEST(EachRequestRefused, TheTemperatureSensorsLineNamesMemory)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    scratch::Env port("WX_PORT_COM7", peer.device_path());
    Said said;
    int64_t handle = SIO_CLOSED;
    const auto runs = each_request_refused([&] { return temp_comm_open(&handle, "COM7"); },
                                           [&] { temp_comm_close(&handle); });
    EXPECT_TRUE(memory_named(runs));
    EXPECT_EQ(handle, SIO_CLOSED);
}

// The PIFOC's information file, read at the power-on, where a file that cannot be opened would be
// "ERR_CANT_OPEN_FILE".
TEST(EachRequestRefused, ThePifocsInformationFileNamesMemory)
{
    scratch::Dir dir;
    std::filesystem::create_directories(dir / "ramps");
    scratch::write_file(dir / "ramps/pifoc.17", "500 1000\n");
    scratch::Env config("WX_CONFIG_DIR", dir.path());
    u_dirs_forget();
    sysInfo si{};
    pifocInfo pi{};
    si.instrBdType = IB_VOVE;
    si.pifocInfo = &pi;
    pi.id = 17;
    pi.alpha = 1.0;
    pi.beta = 0.02;
    Said said;
    // A request that throws is the library's entry point's memory, as the power-on's statement takes it.
    const auto runs = each_request_refused([&] { return u_status_or_no_mem([&] { return xr_load_pifoc_info(&si); }); },
                                           [] {});
    EXPECT_TRUE(memory_named(runs));
    EXPECT_EQ(pi.te, 500);
    u_dirs_forget();
}

namespace {

// The gain control's camera: every frame the same, its brightest pixels at the target.
int32_t steady_frame(mt_frame_buf_t *fb)
{
    for (int32_t r = 0; r < fb->window.height; ++r)
        for (int32_t c = 0; c < fb->window.width; ++c)
            fb->matrix[r * fb->stored.width + c] = r * fb->window.width + c < 200 ? 191 : 10;
    return NO_ERROR;
}
int32_t no_grab(sysInfo *, uint32_t, uint32_t) { return NO_ERROR; }
int32_t steady_copy_frame(sysInfo *, mt_frame_buf_t *fb, int32_t, uint32_t) { return steady_frame(fb); }
int32_t steady_copy_fb(sysInfo *, mt_frame_buf_t *fb) { return steady_frame(fb); }

}  // namespace

// The CAN gain control's start in automatic mode: where its thread could not start for want of memory,
// the start fails naming memory, and so does every acquisition after it while the light goes
// unregulated (can_agc_unregulated, which the acquisition says). Before, a thread that could not
// start left the acquisitions silent about it.
TEST(EachRequestRefused, AGainControlThreadThatCannotStartLeavesTheLightSaidUnregulated)
{
    CanWorld can{{{"CAN_DMD", 64}}, "", 2.0};
    ASSERT_TRUE(can.ok()) << can.error();
    sysInfo *si = can.record();
    si->systemType = SYSTEM_HVT_CAN;
    si->focusNdwEnable = 1;
    si->primaryactive = 1;   // view, not align
    si->llcSel = 0;
    si->llc[0].llcTarget = 191;
    si->llc[0].llcMin = 0;
    si->llc[0].llcMax = 65535;
    si->grabLive = 1;
    si->viewSize = {64, 48};
    si->viewUnder = 1;
    si->grabSize = {64, 48};
    si->grabUnder = 1;
    si->modeBytesPerPixel[0] = 1;
    si->modeResolution[0] = 8;
    si->cameraRate = 30.0;
    can_agc_running_hook = can_agc_thread_running;
    const can_agc_frames_t saved = can_agc_frames;
    can_agc_frames = {no_grab, steady_copy_frame, steady_copy_fb};
    Said said;
    ASSERT_EQ(can_agc_init(), NO_ERROR);
    bool start_refused = false;
    const auto runs = each_request_refused(
        [&] { return can_agc_start(si, LLC_AUTO); },
        [&] {
            const bool failed = std::string(g_said).find("Failed to create AGC thread") != std::string::npos;
            if (failed) {
                start_refused = true;
                EXPECT_EQ(can_agc_get_mode(), 0u);
                EXPECT_EQ(can_agc_unregulated(), ERR_NO_MEM) << "the light goes unregulated unsaid";
            }
            EXPECT_EQ(can_agc_stop(si), NO_ERROR);
        });
    EXPECT_TRUE(memory_named(runs));
    EXPECT_TRUE(start_refused) << "no refusal met the thread's start";
    can_agc_frames = saved;
}
