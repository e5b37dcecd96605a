// The CAN gain control's thread and its start, stop and suspend, on the ND wheel of a simulated
// CAN instrument (the CAN bridge substitute, connected in process, clock sped up) with a test camera
// in place of the frame grabber: its frames are fixed levels, lost frames, a copy that hangs, or the
// world's light as the wheel lets it through.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/framebuf.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_hooks.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/can_agc.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "support/can_world.h"
#include "support/eventually.h"
#include "support/failing_alloc.h"
#include "support/real_span.h"
#include "support/stop_when.h"
#include "support/world_speed.h"

namespace {

// ---- the test camera ----

enum class Scene { Fixed, FirstThen, World, Lost, Hang };

struct Camera {
    std::atomic<Scene> scene{Scene::Fixed};
    std::atomic<int32_t> level{191};       // Fixed, and FirstThen after the first frame
    std::atomic<int32_t> first{191};       // FirstThen's first frame
    std::atomic<double> gain{2000.0};      // World: the brightest pixels at gain x the light
    std::atomic<int32_t> frames{0};
    std::atomic<int32_t> grabs{0};
    std::atomic<int32_t> lost_first{0};    // so many copies are lost before the scene's frames
    PlEvent *gate = nullptr;               // Hang: copies wait for it
    std::atomic<bool> hanging{false};      // a copy waits for the gate
};

Camera camera;

int32_t bright_value()
{
    const int32_t n = camera.frames++;
    switch (camera.scene.load()) {
    case Scene::FirstThen:
        return n == 0 ? camera.first.load() : camera.level.load();
    case Scene::World: {
        const double v = camera.gain.load() * sim().light_level();
        return v > 255 ? 255 : static_cast<int32_t>(v);
    }
    default:
        return camera.level;
    }
}

// 200 pixels at the scene's value over a background of 10.
int32_t fill(mt_frame_buf_t *fb)
{
    if (camera.scene == Scene::Lost)
        return ERR_LOST_FRAME;
    if (camera.lost_first > 0) {
        --camera.lost_first;
        return ERR_LOST_FRAME;
    }
    if (camera.scene == Scene::Hang) {
        camera.hanging = true;
        pl_event_wait(camera.gate, PL_WAIT_FOREVER);
    }
    const auto v = static_cast<uint8_t>(bright_value());
    for (int32_t r = 0; r < fb->window.height; ++r)
        for (int32_t c = 0; c < fb->window.width; ++c)
            fb->matrix[r * fb->stored.width + c] = r * fb->window.width + c < 200 ? v : 10;
    return NO_ERROR;
}

int32_t test_grab(sysInfo *, uint32_t, uint32_t)
{
    ++camera.grabs;
    return NO_ERROR;
}
int32_t test_copy_frame(sysInfo *, mt_frame_buf_t *fb, int32_t, uint32_t) { return fill(fb); }
int32_t test_copy_fb(sysInfo *, mt_frame_buf_t *fb) { return fill(fb); }

// ---- printing from two threads: one lock, as the console's print hook takes ----

std::mutex print_lock;
std::string printed;

int locked_print(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(print_lock);
    printed += line;
    return n;
}

std::string printed_text()
{
    std::lock_guard<std::mutex> hold(print_lock);
    return printed;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The world's speed. A stop gives the thread 5 s of library time to see its stop event and end: at
// this speed 2.5 s of real time, which a busy machine gives a thread. A regulation, and a stop meant
// to time out, run faster (WorldSpeed).
constexpr double kSpeed = 2.0;

class Agc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        can_gain_control_record(si);
        ASSERT_TRUE(can.set("CAN64", "move_ms", 100));
        camera.scene = Scene::Fixed;
        camera.level = 191;
        camera.frames = 0;
        camera.grabs = 0;
        camera.lost_first = 0;
        can_agc_running_hook = can_agc_thread_running;   // as the library's start-up fills it
        if (camera.gate == nullptr)
            camera.gate = pl_event_create(true, false);
        pl_event_reset(camera.gate);
        saved_frames = can_agc_frames;
        can_agc_frames = {test_grab, test_copy_frame, test_copy_fb};
        saved_print = u_print_hook;
        printed.clear();
        u_print_hook = locked_print;
        ASSERT_EQ(can_agc_init(), NO_ERROR);
    }
    void TearDown() override
    {
        pl_event_set(camera.gate);
        EXPECT_EQ(can_agc_stop(si), NO_ERROR);
        EXPECT_FALSE(can_agc_thread_running());
        can_agc_frames = saved_frames;
        u_print_hook = saved_print;
    }
    // Sets the wheel (the program's level, complemented on the bus) and waits until it stands.
    void set_wheel(uint16_t level)
    {
        ASSERT_EQ(can_write_ndw_llcLevel(si, level, 1), NO_ERROR);
        ASSERT_TRUE(eventually([&] { return (int(can.state("CAN64", "status")) & 2) == 0; }));
    }
    uint16_t wheel() const { return uint16_t(~uint16_t(can.state("CAN64", "level"))); }
    // Runs the thread until it has seen some more frames. The count is not reset: the scene of the
    // first frame is told by it, and a reset while the thread runs would show that frame again.
    void run_frames(int32_t count)
    {
        const int32_t from = camera.frames;
        ASSERT_TRUE(eventually([&] { return camera.frames >= from + count; }));
    }

    CanWorld can{{{"CAN_DMD", 64}}, "", kSpeed};
    sysInfo *si = nullptr;
    can_agc_frames_t saved_frames{};
    u_print_fn saved_print = nullptr;
};

TEST_F(Agc, ApplicableOnlyToTheNdWheelSystems)
{
    EXPECT_TRUE(can_agc_applicable(si));
    for (int32_t type : {SYSTEM_ARDEN_PH, SYSTEM_RDX_CAN, SYSTEM_TFXSI_CAN, SYSTEM_WSHVT_CAN, SYSTEM_TRU_CAN}) {
        si->systemType = type;
        EXPECT_TRUE(can_agc_applicable(si)) << type;
    }
    si->systemType = SYSTEM_CRESTA_7000;
    EXPECT_FALSE(can_agc_applicable(si));
    EXPECT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    EXPECT_NE(printed_text().find(" can_agc_start: CAN AGC is not applicable\n"), std::string::npos) << printed_text();
    EXPECT_FALSE(can_agc_thread_running());
    si->systemType = SYSTEM_HVT_CAN;
    si->focusNdwEnable = 0;
    EXPECT_FALSE(can_agc_applicable(si));
    si->focusNdwEnable = 1;
    si->instrBdType = IB_HVT;
    EXPECT_FALSE(can_agc_applicable(si));
    EXPECT_FALSE(can_agc_applicable(nullptr));
    si->instrBdType = IB_CAN;
    EXPECT_EQ(can_agc_start(si, 0), ERR_INVALID_PARAM);
    // In align mode the gain control stays off.
    si->primaryactive = 0;
    EXPECT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    EXPECT_FALSE(can_agc_thread_running());
}

TEST_F(Agc, TheFirstStepOfTwoHundredAgainstTheTargetIsAbout210Levels)
{
    set_wheel(30000);
    camera.scene = Scene::FirstThen;
    camera.first = 200;
    camera.level = 191;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    EXPECT_TRUE(can_agc_thread_running());
    EXPECT_TRUE(can_agc_is_running());
    EXPECT_EQ(can_agc_get_mode(), uint32_t(LLC_AUTO));
    ASSERT_TRUE(eventually([&] { return wheel() != 30000; }));
    run_frames(5);   // the two skipped frames and then some at the target
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_EQ(wheel(), 30210);
    // The stop reads the wheel into the selected light.
    EXPECT_EQ(uint16_t(si->llc[0].curLightLevel), 30210);
    EXPECT_EQ(can_agc_get_mode(), 0u);
    EXPECT_EQ(can_agc_last_status(), NO_ERROR);
}

TEST_F(Agc, WithinAThirtySecondOfTheTargetTheWheelStays)
{
    set_wheel(30000);
    for (int32_t level : {183, 191, 199}) {
        camera.level = level;
        ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
        run_frames(4);
        EXPECT_EQ(can_agc_stop(si), NO_ERROR);
        EXPECT_EQ(wheel(), 30000) << level;
    }
    // Without live video one frame is grabbed, then copied.
    si->grabLive = 0;
    camera.level = 191;
    ASSERT_EQ(can_agc_start_thread(si), NO_ERROR);
    run_frames(3);
    EXPECT_EQ(can_agc_stop_thread(), NO_ERROR);
    EXPECT_GE(camera.grabs.load(), 3);
    EXPECT_EQ(wheel(), 30000);
}

TEST_F(Agc, TenLostFramesEndTheThreadAndItsModeReadsZero)
{
    camera.scene = Scene::Lost;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO_HI), NO_ERROR);
    ASSERT_TRUE(eventually([] { return can_agc_get_mode() == 0; }));
    ASSERT_TRUE(eventually([] { return can_agc_last_status() == ERR_LOST_FRAME; }));
    const std::string text = printed_text();
    EXPECT_EQ(count_of(text, " can_agc_thread_func: Error copying frame: ERR_LOST_FRAME\n"), 10u) << text;
    // The ended thread is still known until it is stopped (joined).
    EXPECT_TRUE(can_agc_thread_running());
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_FALSE(can_agc_thread_running());
}

TEST_F(Agc, ALostFrameBetweenGoodOnesIsSkippedAndNotCounted)
{
    set_wheel(30000);
    camera.lost_first = 9;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    run_frames(5);
    EXPECT_EQ(count_of(printed_text(), " can_agc_thread_func: Error copying frame: ERR_LOST_FRAME\n"), 9u);
    EXPECT_EQ(can_agc_get_mode(), uint32_t(LLC_AUTO));
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_EQ(can_agc_last_status(), NO_ERROR);
}

// A thread that ended in an error leaves its status for whoever asks, but a thread started after it
// is a new one: while it runs, its status reads 0.
TEST_F(Agc, ARestartedThreadReadsStatusZeroAfterOneThatEndedInAnError)
{
    camera.scene = Scene::Lost;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    ASSERT_TRUE(eventually([] { return can_agc_last_status() == ERR_LOST_FRAME; }));
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_EQ(can_agc_last_status(), ERR_LOST_FRAME);
    camera.scene = Scene::Fixed;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    EXPECT_EQ(can_agc_last_status(), NO_ERROR);
    run_frames(3);
    EXPECT_TRUE(can_agc_thread_running());
    EXPECT_EQ(can_agc_get_mode(), uint32_t(LLC_AUTO));
    EXPECT_EQ(can_agc_last_status(), NO_ERROR);
}

// The thread's deafness to the user's break is its own: while it regulates, a Ctrl-C still ends a
// wait of the user's thread at once, and the thread itself goes on copying frames.
TEST_F(Agc, WhileTheThreadRunsTheUsersBreakStillEndsTheirWait)
{
    set_wheel(30000);
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    run_frames(3);
    {
        StopWhen stop([] { return true; });
        EXPECT_EQ(u_wait_ms(3600 * 1000), ERR_WEXHAVEN_ABORTED);
        EXPECT_NE(u_abort_requested(), 0);
        run_frames(3);
    }
    EXPECT_TRUE(can_agc_thread_running());
    EXPECT_EQ(can_agc_get_mode(), uint32_t(LLC_AUTO));
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_EQ(can_agc_last_status(), NO_ERROR);
}

TEST_F(Agc, AnUnderSamplingOfZeroEndsTheThreadAtOnce)
{
    si->viewUnder = 0;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    ASSERT_TRUE(eventually([] { return can_agc_last_status() == ERR_PARAM_OUT_OF_RANGE; }));
    EXPECT_EQ(can_agc_get_mode(), 0u);
    EXPECT_EQ(camera.frames.load(), 0);
    EXPECT_NE(printed_text().find(" can_agc_thread_func: Error allocating frame buffer: ERR_PARAM_OUT_OF_RANGE\n"),
              std::string::npos)
        << printed_text();
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    // The grab geometry is checked the same way when live video is off.
    si->grabLive = 0;
    si->viewUnder = 1;
    si->grabUnder = 0;
    ASSERT_EQ(can_agc_start_thread(si), NO_ERROR);
    ASSERT_TRUE(eventually([] { return can_agc_last_status() == ERR_PARAM_OUT_OF_RANGE; }));
    EXPECT_EQ(can_agc_stop_thread(), NO_ERROR);
}

// The thread's two buffers, each refused in turn: the thread ends at once with ERR_NO_MEM, its line
// names the buffer and the lack of memory, its mode reads 0, and nothing it took stays taken.
TEST_F(Agc, AThreadWithoutMemoryForItsBuffersEndsNamingMemory)
{
    // The requests of the frame buffer the thread takes first (of the live view's one frame).
    long frame_requests = 0;
    {
        testalloc::FailingAlloc counting;
        mt_frame_buf_t fb;
        mt_init_fb(&fb);
        Window w{0, 0, int16_t(si->viewSize.x), int16_t(si->viewSize.y)};
        ASSERT_EQ(mt_alloc_frame_buf(&fb, &w, 1, si->modeBytesPerPixel[0], si->modeResolution[0]), NO_ERROR);
        mt_free_frame_buf(&fb);
        frame_requests = counting.requests();
    }
    ASSERT_GT(frame_requests, 0);
    const struct {
        const char *buffer;
        long refused;   // the request refused
    } rows[] = {
        {"frame buffer", 0},
        {"histogram", frame_requests},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.buffer);
        ASSERT_EQ(can_agc_init(), NO_ERROR);
        {
            std::lock_guard<std::mutex> hold(print_lock);
            printed.clear();
        }
        testalloc::FailingAlloc refusing(row.refused);
        ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
        ASSERT_TRUE(eventually([] { return can_agc_last_status() != NO_ERROR; }));
        EXPECT_EQ(can_agc_last_status(), ERR_NO_MEM);
        EXPECT_EQ(can_agc_get_mode(), 0u);
        EXPECT_NE(printed_text().find(std::string(" can_agc_thread_func: Error allocating ") + row.buffer +
                                      ": ERR_NO_MEM\n"),
                  std::string::npos)
            << printed_text();
        EXPECT_EQ(camera.frames.load(), 0);
        EXPECT_EQ(can_agc_stop(si), NO_ERROR);
        EXPECT_EQ(refusing.live(), 0) << "blocks the thread left taken";
    }
}

TEST_F(Agc, SuspendAndResume)
{
    // Each row: an operation, then whether a thread runs and the mode it reports.
    enum Op { Start, StartAuto2, Suspend, Resume, Stop, LiveOff, LiveOn };
    struct Row {
        Op op;
        bool running;
        uint32_t mode;
    };
    const std::vector<std::vector<Row>> tables = {
        // Nested suspends: only the last resume restarts it, in the mode it had.
        {{StartAuto2, true, 2}, {Suspend, false, 0}, {Suspend, false, 0}, {Resume, false, 0}, {Resume, true, 2}},
        // A resume with nothing suspended and nothing requested starts nothing.
        {{Resume, false, 0}, {Resume, false, 0}},
        // A stop during a suspend forgets the mode: the resume starts nothing.
        {{Start, true, 1}, {Suspend, false, 0}, {Stop, false, 0}, {Resume, false, 0}},
        // A stop inside a suspend keeps the count: a start before the resume still waits for it.
        {{Suspend, false, 0}, {Stop, false, 0}, {Start, false, 0}, {Resume, true, 1}},
        // A start while suspended waits for the resume.
        {{Suspend, false, 0}, {Start, false, 0}, {Resume, true, 1}},
        // Without live video nothing starts; the resume after live video comes back does.
        {{LiveOff, false, 0}, {Start, false, 0}, {Suspend, false, 0}, {LiveOn, false, 0}, {Resume, true, 1}},
        // A resume with live video off does not start it.
        {{Start, true, 1}, {Suspend, false, 0}, {LiveOff, false, 0}, {Resume, false, 0}, {LiveOn, false, 0}},
    };
    for (size_t t = 0; t < tables.size(); ++t) {
        ASSERT_EQ(can_agc_init(), NO_ERROR);
        si->grabLive = 1;
        for (size_t r = 0; r < tables[t].size(); ++r) {
            const Row &row = tables[t][r];
            switch (row.op) {
            case Start: ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR); break;
            case StartAuto2: ASSERT_EQ(can_agc_start(si, LLC_AUTO_HI), NO_ERROR); break;
            case Suspend: ASSERT_EQ(can_agc_suspend(si, 1), NO_ERROR); break;
            case Resume: ASSERT_EQ(can_agc_suspend(si, 0), NO_ERROR); break;
            case Stop: ASSERT_EQ(can_agc_stop(si), NO_ERROR); break;
            case LiveOff: si->grabLive = 0; break;
            case LiveOn: si->grabLive = 1; break;
            }
            EXPECT_EQ(can_agc_thread_running(), row.running) << "table " << t << " row " << r;
            EXPECT_EQ(can_agc_get_mode(), row.mode) << "table " << t << " row " << r;
        }
        ASSERT_EQ(can_agc_stop(si), NO_ERROR);
    }
}

TEST_F(Agc, AStopThatTimesOutKeepsTheThreadKnownThenOneThatSucceeds)
{
    camera.scene = Scene::Hang;
    camera.hanging = false;
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    ASSERT_TRUE(eventually([] { return camera.hanging.load(); }));
    {
        const WorldSpeed wait_out(50.0);   // the stop's 5 s run out in 100 ms
        const int64_t before = pl_clock_us();
        EXPECT_EQ(can_agc_stop(si), ERR_INTERNAL_WX);
        EXPECT_GE(pl_clock_us() - before, 5000 * 1000);
    }
    EXPECT_NE(printed_text().find(" can_agc_stop_thread: failed to stop thread within 5 sec\n"), std::string::npos)
        << printed_text();
    EXPECT_TRUE(can_agc_thread_running());
    EXPECT_EQ(can_agc_get_mode(), uint32_t(LLC_AUTO));
    // No second thread while the first one is still there.
    EXPECT_EQ(can_agc_start_thread(si), ERR_INTERNAL_WX);
    EXPECT_NE(printed_text().find(" can_agc_start_thread: Failed to create AGC thread\n"), std::string::npos);
    pl_event_set(camera.gate);
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_FALSE(can_agc_thread_running());
    EXPECT_EQ(can_agc_get_mode(), 0u);
}

TEST_F(Agc, DoneClosesTheStopEventAndAThreadWithoutItEndsAtOnce)
{
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR);
    EXPECT_EQ(can_agc_done(), NO_ERROR);
    EXPECT_FALSE(can_agc_thread_running());
    ASSERT_EQ(can_agc_start_thread(si), NO_ERROR);
    ASSERT_TRUE(eventually([] { return can_agc_last_status() == ERR_INTERNAL_WX; }));
    EXPECT_NE(printed_text().find(" can_agc_thread_func: can_agc_stop_event = NULL\n"), std::string::npos);
    EXPECT_EQ(can_agc_stop_thread(), NO_ERROR);
    // Power-on makes it again.
    ASSERT_EQ(can_agc_init(), NO_ERROR);
}

TEST_F(Agc, AutomaticModeBringsTheBrightestPixelsToTheTarget)
{
    // The light control's automatic mode on the HVT CAN system, the camera seeing the world's light
    // through the wheel: from too bright, and from too dark.
    for (uint16_t start : {uint16_t(57000), uint16_t(62000)}) {
        ASSERT_EQ(ac_llc_mode(si, LLC_MANUAL), NO_ERROR);
        set_wheel(start);
        camera.scene = Scene::World;
        double seconds = 0;
        {
            const WorldSpeed regulation(50.0);   // some 8 s of library time
            const RealSpan real;
            const double t0 = sim().world_us();
            ASSERT_EQ(ac_llc_mode(si, LLC_AUTO), NO_ERROR);
            uint16_t level = 0;
            uint32_t mode = 0;
            ASSERT_EQ(ac_llc_read_mode(si, &level, &mode), NO_ERROR);
            EXPECT_EQ(mode, uint32_t(LLC_AUTO));
            auto settled = [&] {
                const double v = std::floor(camera.gain * sim().light_level());
                return std::fabs((std::min(v, 255.0) + 1) / 256.0 - 0.75) <= 1.0 / 32.0 &&
                       (int(can.state("CAN64", "status")) & 2) == 0;
            };
            ASSERT_TRUE(eventually(settled)) << start;
            seconds = (sim().world_us() - t0) / 1e6;
            EXPECT_LE(seconds * 1000, double(real.library_ms_bound())) << start;
        }
        ASSERT_EQ(ac_llc_mode(si, LLC_MANUAL), NO_ERROR);
        EXPECT_FALSE(can_agc_thread_running());
        EXPECT_EQ(uint16_t(si->llc[0].curLightLevel), wheel());
        std::printf("from %u: settled in %.1f s of library time\n", unsigned(start), seconds);
    }
}

}  // namespace
