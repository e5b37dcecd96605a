// Time texts, the stopwatch and performance counter, sleeping, and time-stamped lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

#include "core/err.h"
#include "core/hooks.h"
#include "core/util_time.h"
#include "platform/clock.h"
#include "support/scratch.h"

TEST(FormatHms, HoursMinutesSeconds)
{
    struct Case { double seconds; const char *text; };
    const Case cases[] = {
        {3725.0, "01:02:05"},
        {0.0, "00:00:00"},
        {59.6, "00:00:60"},   // the seconds are printed rounded
        {360000.0, "100:00:00"},
        {HUGE_VAL, "        "},
        {-HUGE_VAL, "        "},
        {NAN, "        "},
        {1e300, "        "},   // far too many hours for any buffer: not known
    };
    for (const Case &c : cases) {
        char buf[16];
        u_format_hms(buf, c.seconds);
        EXPECT_STREQ(buf, c.text) << c.seconds;
    }
}

TEST(Timestamp, LocalTimeInTheLibrarysFormat)
{
    scratch::Env tz("TZ", "UTC");
    tzset();
    char buf[40];
    u_format_timestamp(time_t(1310116306), buf);   // 2011-07-08 09:11:46 UTC
    EXPECT_STREQ(buf, "2011-07-08 09:11:46");
    u_timestamp(buf);
    EXPECT_TRUE(std::regex_match(buf, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << buf;
}

TEST(LogStamped, TimeTextABlankThenTheMessage)
{
    scratch::CapturePrint print;
    u_log_stamped("value %d\n", 42);
    std::string text = print.text();
    ASSERT_EQ(text.size(), 19u + 1 + 9);
    EXPECT_TRUE(std::regex_match(text.substr(0, 19), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(text.substr(19), " value 42\n");
}

TEST(LogStamped, ALongMessageIsCutNotOverrun)
{
    scratch::CapturePrint print;
    std::string big(2000, 'x');
    u_log_stamped("%s", big.c_str());
    EXPECT_EQ(print.text().size(), 20u + 511u);
}

TEST(Time, WallClockAndStopwatchAgree)
{
    int64_t s = 0, us = 0;
    u_get_time(&s, &us);
    EXPECT_NEAR(double(s), double(std::time(nullptr)), 2.0);
    EXPECT_EQ(us % 1000, 0);
    EXPECT_LT(us, 1000000);
    u_timer_start();
    u_sleep_ms(20);
    double elapsed = u_timer_elapsed();
    EXPECT_GE(elapsed, 0.019);
    EXPECT_EQ(u_get_ticks(), 0);
}

TEST(Time, ScaledTimeRunsFasterForSleepsAndClocks)
{
    pl_set_time_scale(100.0);
    double t0 = u_time_sec();
    int64_t c0 = pl_clock_ms();
    u_sleep_ms(2000);   // 20 ms of real time
    double waited = u_time_sec() - t0;
    int64_t clock_waited = pl_clock_ms() - c0;
    int64_t us0 = pl_clock_us();
    pl_sleep_us(1500);   // 15 us of real time
    int64_t us_waited = pl_clock_us() - us0;
    pl_set_time_scale(1.0);
    EXPECT_GE(waited, 1.99);
    EXPECT_GE(clock_waited, 1990);
    EXPECT_GE(us_waited, 1500);
    EXPECT_NEAR(double(std::time(nullptr)), u_time_sec(), 2.0) << "back to real time afterwards";
}

namespace {

// An abort hook that reports a stop from its stop_at-th question on (0: never), counting questions.
int g_asked = 0;
int g_stop_at = 0;
int counting_abort(void *)
{
    ++g_asked;
    return g_stop_at > 0 && g_asked >= g_stop_at ? 1 : 0;
}

// Runs u_wait_ms with the counting hook at a time scale of 100 and gives its result and the
// library time it took.
struct Waited {
    int32_t status;
    int64_t ms;
};
Waited wait_with_hook(int64_t ms, int stop_at)
{
    u_abort_fn saved = u_abort_hook;
    u_abort_hook = counting_abort;
    g_asked = 0;
    g_stop_at = stop_at;
    pl_set_time_scale(100.0);
    int64_t t0 = pl_clock_ms();
    int32_t status = u_wait_ms(ms);
    int64_t took = pl_clock_ms() - t0;
    pl_set_time_scale(1.0);
    u_abort_hook = saved;
    return {status, took};
}

}  // namespace

TEST(Wait, AStopAskedBeforeOrDuringTheWaitEndsIt)
{
    // Asked before the wait: it ends at once, having asked once.
    Waited before = wait_with_hook(3600000, 1);
    EXPECT_EQ(before.status, ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(g_asked, 1);
    EXPECT_LT(before.ms, 3600000);

    // Asked during an hour's wait: the hook is asked again within every 100 ms, so the third
    // question comes after at most 200 ms of the hour.
    Waited during = wait_with_hook(3600000, 3);
    EXPECT_EQ(during.status, ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(g_asked, 3);
    EXPECT_LT(during.ms, 3600000);
}

TEST(Wait, WithoutAStopTheWholeTimePasses)
{
    Waited w = wait_with_hook(1000, 0);
    EXPECT_EQ(w.status, 0);
    EXPECT_GE(w.ms, 1000);
    EXPECT_GE(g_asked, 2) << "before and after sleeping";

    Waited none = wait_with_hook(0, 0);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(g_asked, 1) << "a wait of nothing still asks";
}

TEST(PerfCounter, LapsAndDifferences)
{
    u_perf_calibrate();
    u_sleep_ms(5);
    int32_t lap = u_perf_lap_us();
    EXPECT_GE(lap, 4000);
    EXPECT_GE(u_perf_lap_us(), 0);
    EXPECT_EQ(u_perf_diff_us(1000, 2500), 1500);
    EXPECT_EQ(u_perf_diff_us(2500, 1000), -1500);
    int64_t a = u_perf_count();
    int64_t b = u_perf_count();
    EXPECT_GE(b, a);
    EXPECT_GE(u_perf_since_us(), 0);
}

// A thread marked as running on its own never takes the user's stop for its own: its waits run out,
// while the same stop ends a wait on any other thread.
TEST(Wait, AThreadThatIgnoresTheUsersStopWaitsItsTime)
{
    Waited unmarked{};
    Waited marked{};
    std::thread([&] { unmarked = wait_with_hook(200, 1); }).join();
    std::thread([&] {
        u_abort_ignore_on_this_thread(true);
        marked = wait_with_hook(200, 1);
    }).join();
    EXPECT_EQ(unmarked.status, ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(marked.status, NO_ERROR);
    EXPECT_GE(marked.ms, 200);
    EXPECT_EQ(u_abort_requested(), 0);   // this thread: the hook put back answers no stop
}
