// Sleep mode on a simulated HVT-CAN instrument, on a sped-up library clock: SDO transfers keep it
// awake, silence brings a sleep request after the sleep time and then one a second, and the thread's
// start and stop (quick pairs, a stop that times out) never leave a second thread or one unjoined.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_events.h"
#include "hw/can/can_sdo.h"
#include "hw/can/sleep_mode.h"
#include "platform/clock.h"
#include "support/can_world.h"
#include "support/real_span.h"
#include "support/world_speed.h"

namespace {

constexpr uint16_t kSleepSeconds = 2;
constexpr int64_t kSleepMs = kSleepSeconds * 1000;
// The world's speed. A stop gives the thread 5 s of library time to see its stop and end: at this
// speed 2.5 s of real time, which a busy machine gives a thread.
constexpr double kSpeed = 2.0;
// A wait of library time that only a hang exceeds: a minute of real time at the fixture's speed.
constexpr int64_t kHangMs = int64_t(60 * 1000 * kSpeed);

size_t sleep_requests()
{
    size_t n = 0;
    for (const can_pdo_event_t &e : can_decoded_events())
        n += e.code == uint32_t(CAN_EVENT_SLEEP);
    return n;
}

// Waits (library time) until at least n requests were posted; the library time when they were seen,
// or -1 when they did not come within the limit.
int64_t wait_for_requests(size_t n, int64_t limit_ms)
{
    const int64_t give_up = pl_clock_ms() + limit_ms;
    while (sleep_requests() < n) {
        if (pl_clock_ms() > give_up)
            return -1;
        pl_sleep_ms(10);
    }
    return pl_clock_ms();
}

struct SleepMode : ::testing::Test {
    CanWorld can{{{"CAN_WAND", 72}}, "", kSpeed};
    sysInfo *si = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        si->sleepTimeout = kSleepSeconds;
        can_queues_clear();
    }
    void TearDown() override
    {
        sleep_mode_stop();
        can_queues_clear();
    }
    int32_t transfer()
    {
        uint32_t product = 0;
        return can_read_productID(si, 72, &product);
    }
};

TEST_F(SleepMode, OnlyInstrumentsWithASleepModeAndATimeHaveIt)
{
    struct Case {
        int32_t board, system;
        uint16_t seconds;
        int32_t enabled;
    };
    const Case cases[] = {
        {IB_CAN, SYSTEM_HVT_CAN, 2, 1},      {IB_CAN, SYSTEM_ARDEN_PH, 14400, 1}, {IB_CAN, SYSTEM_TFXSI_CAN, 1, 1},
        {IB_CAN, SYSTEM_WSHVT_CAN, 60, 1},   {IB_CAN, SYSTEM_HVT_CAN, 0, 0},      {IB_CAN, SYSTEM_TRU_CAN, 2, 0},
        {IB_CAN, SYSTEM_RDX_CAN, 2, 0},      {IB_CAN, SYSTEM_CRESTA_7000, 2, 0},  {IB_HVT, SYSTEM_HVT_CAN, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "board " << c.board << ", system " << c.system << ", " << c.seconds << " s");
        si->instrBdType = c.board;
        si->systemType = c.system;
        si->sleepTimeout = c.seconds;
        EXPECT_EQ(sleep_mode_is_enabled(si), c.enabled);
        sleep_mode_start(si);
        EXPECT_EQ(sleep_mode_is_running(), c.enabled == 1) << "a thread only where enabled";
        EXPECT_EQ(sleep_mode_stop(), c.enabled == 1);
        EXPECT_FALSE(sleep_mode_is_running());
    }
    EXPECT_EQ(sleep_mode_is_enabled(nullptr), 0);
}

TEST_F(SleepMode, ATransferEverySecondKeepsItAwake)
{
    // The longest silence the thread can have seen: from before one restart of its timer to after
    // the next. A loaded machine may stretch it past the sleep time, and then a request is due.
    int64_t longest = 0;
    int64_t before = pl_clock_ms();
    sleep_mode_start(si);
    ASSERT_TRUE(sleep_mode_is_running());
    EXPECT_NE(can_sleep_reset_hook.load(), nullptr) << "transfers restart its timer";
    for (int i = 0; i < 3 * kSleepSeconds; ++i) {
        const int64_t starting = pl_clock_ms();
        ASSERT_EQ(transfer(), NO_ERROR);
        longest = std::max(longest, pl_clock_ms() - before);
        before = starting;
        pl_sleep_ms(kSleepMs / 2);
    }
    const size_t requests = sleep_requests();
    longest = std::max(longest, pl_clock_ms() - before);
    if (longest < kSleepMs) {
        EXPECT_EQ(requests, 0u) << "silent for " << longest << " ms at most";
    }
    EXPECT_TRUE(sleep_mode_stop());
    EXPECT_EQ(can_sleep_reset_hook.load(), nullptr);
}

TEST_F(SleepMode, SilenceBringsARequestAfterTheSleepTimeThenOneASecond)
{
    const RealSpan real;
    const int64_t t0 = pl_clock_ms();
    sleep_mode_start(si);
    const int64_t first = wait_for_requests(1, kHangMs);
    ASSERT_GE(first, 0) << "no sleep request";
    EXPECT_GE(first - t0, kSleepMs);
    EXPECT_LE(first - t0, real.library_ms_bound());
    EXPECT_TRUE(can_process_events(si)) << "events pending from then on";
    // Transfers while it posts do not stop it.
    ASSERT_EQ(transfer(), NO_ERROR);
    EXPECT_GE(wait_for_requests(3, kHangMs), 0);
    pl_sleep_ms(1500);
    const size_t n = sleep_requests();
    // The first came no sooner than the sleep time after the start; the rest one a second after it.
    const int64_t counted = pl_clock_ms();
    EXPECT_LE(n, size_t(1 + (counted - t0 - kSleepMs) / 1000)) << "never faster than one a second";
    for (const can_pdo_event_t &e : can_decoded_events()) {
        EXPECT_EQ(e.pdo.cobId, 0u);
        EXPECT_EQ(e.pdo.data[0], 0u);
    }
    const RealSpan stopping;
    const int64_t t1 = pl_clock_ms();
    EXPECT_TRUE(sleep_mode_stop());
    EXPECT_LE(pl_clock_ms() - t1, stopping.library_ms_bound());
    EXPECT_FALSE(sleep_mode_is_running()) << "a posting thread ends at once: the stop did not time out";
    EXPECT_FALSE(sleep_mode_stop()) << "nothing left to stop";
    EXPECT_FALSE(sleep_mode_is_running());
}

TEST_F(SleepMode, FiftyQuickStartsAndStopsLeaveNoThread)
{
    for (int i = 0; i < 50; ++i) {
        sleep_mode_start(si);
        sleep_mode_start(si);   // a start while one runs starts nothing
        ASSERT_TRUE(sleep_mode_stop()) << "pair " << i;
    }
    EXPECT_FALSE(sleep_mode_is_running());
    EXPECT_FALSE(sleep_mode_stop());
    EXPECT_EQ(can_sleep_reset_hook.load(), nullptr);
    pl_sleep_ms(kSleepMs + 1000);
    EXPECT_EQ(sleep_requests(), 0u) << "no thread left watching";
}

TEST_F(SleepMode, AfterAStopThatTimedOutAStartWaitsForTheOldThread)
{
    // The thread is held on the event lock while it posts; a stop cannot end it within its 5 s.
    bool timed_out = false;
    for (int attempt = 0; attempt < 5 && !timed_out; ++attempt) {
        can_queues_clear();
        sleep_mode_start(si);
        ASSERT_GE(wait_for_requests(1, kHangMs), 0);
        std::unique_lock<std::mutex> hold(can_event_mutex);
        // Its next request is due within a second: from then on it waits for the lock.
        pl_sleep_ms(2500);
        const WorldSpeed wait_out(20.0);   // the stop's 5 s run out in a quarter of a second
        const int64_t t = pl_clock_ms();
        EXPECT_TRUE(sleep_mode_stop());
        timed_out = pl_clock_ms() - t >= 5000;
        if (!timed_out)
            continue;   // it was still between two requests and saw Exit: try again
        EXPECT_TRUE(sleep_mode_is_running()) << "a thread that did not stop stays known";
        sleep_mode_start(si);   // starts nothing beside it
        hold.unlock();
    }
    ASSERT_TRUE(timed_out);
    const int64_t give_up = pl_clock_ms() + 10000;
    while (sleep_mode_is_running() && pl_clock_ms() < give_up)
        pl_sleep_ms(10);
    EXPECT_FALSE(sleep_mode_is_running()) << "the old thread ended and no other was started";
    const size_t n = sleep_requests();
    pl_sleep_ms(kSleepMs + 1500);
    EXPECT_EQ(sleep_requests(), n) << "nobody posts";
    sleep_mode_start(si);
    EXPECT_TRUE(sleep_mode_is_running()) << "now a start starts one";
    EXPECT_GE(wait_for_requests(n + 1, kHangMs), 0);
    EXPECT_TRUE(sleep_mode_stop());
}

}  // namespace
