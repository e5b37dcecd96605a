// Steps of the instrument layer that open a line, read a file or start a thread, each run with one of
// its requests refused in turn (this program's allocation calls are the heap-capped console's,
// support/refused_in_turn.h) until the step runs untouched: memory that ran out is named as memory
// (ERR_NO_MEM), never as the line's or the file's own failure.
#include <gtest/gtest.h>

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
#include "hw/can/can_events.h"
#include "hw/can/can_hooks.h"
#include "hw/temp_sensor/temp_comm.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/pifoc/xr_pifoc.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "support/can_world.h"
#include "support/pty_peer.h"
#include "support/refused_in_turn.h"
#include "support/said_kept.h"
#include "support/scratch.h"

namespace {

struct Said {
    Said() : saved(u_print_hook) { u_print_hook = said_kept::keep; }
    ~Said() { u_print_hook = saved; }
    u_print_fn saved;
};

// The runs of a step with its requests refused in turn, and what the step said in each.
struct Runs {
    std::vector<refused_in_turn::Run> runs;
    std::vector<std::string> said;
};

template <typename Step, typename After>
Runs each_request_refused(Step step, After after)
{
    Runs r;
    r.runs = refused_in_turn::each(
        [&] {
            said_kept::forget();
            return step();
        },
        [&](const refused_in_turn::Run &) {
            r.said.emplace_back(said_kept::text());
            after();
        });
    return r;
}

// Every run answered success or memory, at least one memory, and the untouched run success.
::testing::AssertionResult memory_named(const Runs &r)
{
    const auto &runs = r.runs;
    if (runs.empty() || runs.back().met)
        return ::testing::AssertionFailure() << "the step never ran untouched";
    if (runs.back().status != NO_ERROR)
        return ::testing::AssertionFailure() << "untouched it answered " << err_name(runs.back().status);
    bool named = false;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].status != NO_ERROR && runs[i].status != ERR_NO_MEM)
            return ::testing::AssertionFailure() << "request " << runs[i].n << " refused: " << err_name(runs[i].status)
                                                 << " where memory ran out\n" << r.said[i];
        named = named || runs[i].status == ERR_NO_MEM;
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
    can_gain_control_record(si);
    can_agc_running_hook = can_agc_thread_running;
    const can_agc_frames_t saved = can_agc_frames;
    can_agc_frames = {no_grab, steady_copy_frame, steady_copy_fb};
    Said said;
    ASSERT_EQ(can_agc_init(), NO_ERROR);
    bool start_refused = false;
    const auto runs = each_request_refused(
        [&] { return can_agc_start(si, LLC_AUTO); },
        [&] {
            const bool failed = std::string(said_kept::text()).find("Failed to create AGC thread") != std::string::npos;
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

// The CAN bridge library's event callbacks registered at the power-on: a registration the library
// could not make for want of memory (its thread, its records) is said as memory, where the library's
// own code is only its general error.
TEST(EachRequestRefused, TheCanEventsRegistrationNamesMemory)
{
    CanWorld can{{{"CAN_DMD", 64}}, "", 2.0};
    ASSERT_TRUE(can.ok()) << can.error();
    sysInfo *si = can.record();
    si->systemType = SYSTEM_HVT_CAN;
    Said said;
    const auto runs = each_request_refused([&] { return can_register_events(si, 1); },
                                           [&] { EXPECT_EQ(can_register_events(si, 0), NO_ERROR); });
    EXPECT_TRUE(memory_named(runs));
}
