// Events with manual and automatic reset, timed waits, the named-event registry and threads.
#include <gtest/gtest.h>

#include <string>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"

// Exercises the event, named-event, timer and thread calls through their return values, using real
// threads where one side has to wake another. A typical test creates its own events, changes them
// by setting, resetting or arming, and reads the state back with a zero-timeout wait, which polls
// without blocking. Tests that signal from a std::thread join it before destroying the event, so
// the handle outlives its users. The time scale belongs to no single event, so tests that change
// it put it back to 1.0 for those that follow.
TEST(Event, ManualResetStaysSetForEveryWaiter)
{
    PlEvent *ev = pl_event_create(true, false);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_TIMEOUT);
    pl_event_set(ev);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_SIGNALLED);
    // Neither wait consumes a manual-reset signal. Had the poll above cleared it, this unlimited
    // wait would hang.
    EXPECT_EQ(pl_event_wait(ev, PL_WAIT_FOREVER), PL_WAIT_SIGNALLED);
    EXPECT_TRUE(pl_event_is_set(ev));
    pl_event_reset(ev);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_TIMEOUT);
    pl_event_destroy(ev);
}

TEST(Event, AutoResetIsTakenByOneWait)
{
    PlEvent *ev = pl_event_create(false, true);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_SIGNALLED);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_TIMEOUT);
    pl_event_set(ev);
    pl_event_set(ev);   // setting twice still wakes only one waiter
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_SIGNALLED);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_TIMEOUT);
    pl_event_destroy(ev);
    // A null handle gives a result distinct from a timeout, so callers can tell misuse from an
    // event that is merely clear.
    EXPECT_EQ(pl_event_wait(nullptr, 0), PL_WAIT_FAILED);
}

TEST(Event, TimedWaitEndsAfterItsTimeout)
{
    PlEvent *ev = pl_event_create(true, false);
    // Read before the wait begins, so the measured span covers all of it.
    int64_t t0 = pl_clock_ms();
    EXPECT_EQ(pl_event_wait(ev, 30), PL_WAIT_TIMEOUT);
    EXPECT_GE(pl_clock_ms() - t0, 30);
    pl_event_destroy(ev);
}

TEST(Event, AWaiterWakesWhenAnotherThreadSets)
{
    PlEvent *ev = pl_event_create(false, false);
    std::thread setter([ev] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pl_event_set(ev);
    });
    // The ten seconds are only a ceiling: the wait returns once the setter signals, after about 10
    // ms, and a lost wake-up fails the test rather than hanging it. If the set comes first, the
    // signal stays until this wait takes it.
    EXPECT_EQ(pl_event_wait(ev, 10000), PL_WAIT_SIGNALLED);
    setter.join();
    pl_event_destroy(ev);
}

TEST(Event, AutoResetActsAsALockBetweenThreads)
{
    // Created signalled, meaning unlocked. Created clear, all four threads would block in their
    // first wait.
    PlEvent *lock = pl_event_create(false, true);
    int counter = 0;   // guarded by the event
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                // Taking the signal clears the event, so one thread at a time reaches the plain,
                // non-atomic increment. The set below releases it for the next waiter.
                ASSERT_EQ(pl_event_wait(lock, PL_WAIT_FOREVER), PL_WAIT_SIGNALLED);
                ++counter;
                pl_event_set(lock);
            }
        });
    for (std::thread &t : threads)
        t.join();
    // 4 threads times 1000 rounds; overlapping increments could lose updates and leave a smaller
    // total.
    EXPECT_EQ(counter, 4000);
    pl_event_destroy(lock);
}

TEST(Event, ScaledTimeShortensTimedWaits)
{
    PlEvent *ev = pl_event_create(true, false);
    pl_set_time_scale(1000.0);
    // Real time is needed here, because pl_clock_ms follows the scaled library time and would not
    // show the shortening.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pl_event_wait(ev, 60000), PL_WAIT_TIMEOUT);
    auto real = std::chrono::steady_clock::now() - t0;
    pl_set_time_scale(1.0);
    // A minute of library time lasts 60 ms; only a wait that was not sped up takes half a minute.
    EXPECT_LT(real, std::chrono::seconds(30));
    pl_event_destroy(ev);
}

TEST(NamedEvent, OpenCreatesOnceThenFindsTheSameEvent)
{
    // Named events last their process: a name of its own for each run of the test.
    static int run = 0;
    const std::string name = "TestNamedEventA" + std::to_string(++run);
    bool created = false;
    PlEvent *a = pl_event_open_named(name.c_str(), true, true, &created);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(created);
    // The flags differ from the first call on purpose: for an existing name they are ignored, so
    // the event stays set although false is passed as its initial state.
    PlEvent *again = pl_event_open_named(name.c_str(), false, false, &created);
    EXPECT_EQ(again, a);
    EXPECT_FALSE(created);
    EXPECT_TRUE(pl_event_is_set(again)) << "an existing event keeps its state";
    EXPECT_EQ(pl_event_find_named(name.c_str()), a);
    EXPECT_EQ(pl_event_find_named("NoSuchEvent"), nullptr);
    EXPECT_EQ(pl_event_open_named(nullptr, true, true, &created), nullptr);
}

TEST(Thread, JoinableAndDetachedThreadsRun)
{
    std::atomic<int> ran{0};
    PlThread *t = pl_thread_start([](void *arg) { ++*static_cast<std::atomic<int> *>(arg); }, &ran);
    ASSERT_NE(t, nullptr);
    // The join orders the thread's increment before the load below and keeps the local counter
    // alive while the thread uses it.
    pl_thread_join(t);
    EXPECT_EQ(ran.load(), 1);
    static PlEvent *done = pl_event_create(true, false);   // the thread may still be leaving
    ASSERT_TRUE(pl_thread_start_detached([](void *arg) { pl_event_set(static_cast<PlEvent *>(arg)); }, done));
    // A detached thread cannot be joined, so its signal is the proof that it ran.
    EXPECT_EQ(pl_event_wait(done, 10000), PL_WAIT_SIGNALLED);
    EXPECT_EQ(pl_thread_start(nullptr, nullptr), nullptr);
}

TEST(EventWaitAny, TheFirstSignalledInTheListWinsAndOnlyItIsTaken)
{
    PlEvent *first = pl_event_create(false, true);
    PlEvent *second = pl_event_create(false, true);
    PlEvent *both[] = {first, second};
    int which = -1;
    EXPECT_EQ(pl_event_wait_any(both, 2, 0, &which), PL_WAIT_SIGNALLED);
    EXPECT_EQ(which, 0);
    EXPECT_FALSE(pl_event_is_set(first)) << "the automatic event that won is taken";
    EXPECT_TRUE(pl_event_is_set(second)) << "the other one is left as it was";
    // The first event was cleared by the previous call, so the scan now reaches index 1. That
    // takes the second signal too, and the next call times out.
    EXPECT_EQ(pl_event_wait_any(both, 2, 0, &which), PL_WAIT_SIGNALLED);
    EXPECT_EQ(which, 1);
    EXPECT_EQ(pl_event_wait_any(both, 2, 20, &which), PL_WAIT_TIMEOUT);
    // One null entry fails the whole call, as do an empty list and a null list.
    PlEvent *with_null[] = {first, nullptr};
    EXPECT_EQ(pl_event_wait_any(with_null, 2, 0, &which), PL_WAIT_FAILED);
    EXPECT_EQ(pl_event_wait_any(both, 0, 0, &which), PL_WAIT_FAILED);
    EXPECT_EQ(pl_event_wait_any(nullptr, 1, 0, &which), PL_WAIT_FAILED);
    pl_event_destroy(first);
    pl_event_destroy(second);
}

TEST(EventWaitAny, AWaiterWakesWhenAnotherThreadSetsAnyOfItsEvents)
{
    // Two manual events and one automatic, so waking is checked for both kinds.
    PlEvent *events[] = {pl_event_create(true, false), pl_event_create(true, false), pl_event_create(false, false)};
    for (int target = 0; target < 3; ++target) {
        std::thread setter([&events, target] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            pl_event_set(events[target]);
        });
        int which = -1;
        EXPECT_EQ(pl_event_wait_any(events, 3, PL_WAIT_FOREVER, &which), PL_WAIT_SIGNALLED);
        EXPECT_EQ(which, target);
        setter.join();
        // Manual events stay set after the wait. Without this reset, the pass for target 1 would
        // find event 0 still signalled and report 0.
        pl_event_reset(events[target]);
    }
    for (PlEvent *ev : events)
        pl_event_destroy(ev);
}

TEST(Timer, BecomesSignalledOnceItsDelayOfLibraryTimeHasPassed)
{
    // At this scale the 2000 ms delay below takes about 20 ms of real time.
    pl_set_time_scale(100.0);
    PlEvent *timer = pl_timer_create();
    PlEvent *other = pl_event_create(true, false);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(pl_event_is_set(timer)) << "made clear and not armed";
    EXPECT_EQ(pl_event_wait(timer, 50), PL_WAIT_TIMEOUT);
    const int64_t t0 = pl_clock_ms();
    ASSERT_TRUE(pl_timer_arm(timer, 2000));
    // A timer shares a wait list with ordinary events; the other event is never set, so index 1
    // can only come from the timer firing.
    PlEvent *list[] = {other, timer};
    int which = -1;
    EXPECT_EQ(pl_event_wait_any(list, 2, PL_WAIT_FOREVER, &which), PL_WAIT_SIGNALLED);
    EXPECT_EQ(which, 1);
    EXPECT_GE(pl_clock_ms() - t0, 2000);
    EXPECT_TRUE(pl_event_is_set(timer)) << "manual: it stays signalled until armed again";
    // The start is read before arming: a thread descheduled between the two would otherwise see
    // the timer fire "early".
    const int64_t t1 = pl_clock_ms();
    ASSERT_TRUE(pl_timer_arm(timer, 1000));
    EXPECT_FALSE(pl_event_is_set(timer)) << "arming clears it";
    EXPECT_EQ(pl_event_wait(timer, PL_WAIT_FOREVER), PL_WAIT_SIGNALLED);
    EXPECT_GE(pl_clock_ms() - t1, 1000);
    ASSERT_TRUE(pl_timer_arm(timer, 0));
    EXPECT_EQ(pl_event_wait(timer, 0), PL_WAIT_SIGNALLED) << "no delay: at once";
    EXPECT_FALSE(pl_timer_arm(nullptr, 10));
    pl_set_time_scale(1.0);
    pl_event_destroy(timer);
    pl_event_destroy(other);
}

TEST(Timer, ArmingWakesAWaitAlreadyUnderWay)
{
    pl_set_time_scale(100.0);
    PlEvent *timer = pl_timer_create();
    PlEvent *never = pl_event_create(true, false);
    std::atomic<int> which{-1};
    std::thread waiter([&] {
        PlEvent *list[] = {never, timer};
        int w = -1;
        if (pl_event_wait_any(list, 2, PL_WAIT_FOREVER, &w) == PL_WAIT_SIGNALLED)
            which = w;
    });
    // Gives the waiter time to block before the timer is armed. The result is the same if it
    // starts late.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The waiter began with no deadline to sleep towards, so arming must make it take up the new
    // one, about 5 ms of real time away. Otherwise the join below would never return.
    ASSERT_TRUE(pl_timer_arm(timer, 500));
    waiter.join();
    EXPECT_EQ(which.load(), 1);
    pl_set_time_scale(1.0);
    pl_event_destroy(timer);
    pl_event_destroy(never);
}
