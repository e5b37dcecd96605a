// Events with manual and automatic reset, timed waits, the named-event registry and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"

TEST(Event, ManualResetStaysSetForEveryWaiter)
{
    PlEvent *ev = pl_event_create(true, false);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_TIMEOUT);
    pl_event_set(ev);
    EXPECT_EQ(pl_event_wait(ev, 0), PL_WAIT_SIGNALLED);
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
    EXPECT_EQ(pl_event_wait(nullptr, 0), PL_WAIT_FAILED);
}

TEST(Event, TimedWaitEndsAfterItsTimeout)
{
    PlEvent *ev = pl_event_create(true, false);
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
    EXPECT_EQ(pl_event_wait(ev, 10000), PL_WAIT_SIGNALLED);
    setter.join();
    pl_event_destroy(ev);
}

TEST(Event, AutoResetActsAsALockBetweenThreads)
{
    PlEvent *lock = pl_event_create(false, true);
    int counter = 0;   // guarded by the event
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                ASSERT_EQ(pl_event_wait(lock, PL_WAIT_FOREVER), PL_WAIT_SIGNALLED);
                ++counter;
                pl_event_set(lock);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, 4000);
    pl_event_destroy(lock);
}

TEST(Event, ScaledTimeShortensTimedWaits)
{
    PlEvent *ev = pl_event_create(true, false);
    pl_set_time_scale(1000.0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pl_event_wait(ev, 5000), PL_WAIT_TIMEOUT);
    auto real = std::chrono::steady_clock::now() - t0;
    pl_set_time_scale(1.0);
    EXPECT_LT(real, std::chrono::milliseconds(2000));
    pl_event_destroy(ev);
}

TEST(NamedEvent, OpenCreatesOnceThenFindsTheSameEvent)
{
    bool created = false;
    PlEvent *a = pl_event_open_named("TestNamedEventA", true, true, &created);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(created);
    PlEvent *again = pl_event_open_named("TestNamedEventA", false, false, &created);
    EXPECT_EQ(again, a);
    EXPECT_FALSE(created);
    EXPECT_TRUE(pl_event_is_set(again)) << "an existing event keeps its state";
    EXPECT_EQ(pl_event_find_named("TestNamedEventA"), a);
    EXPECT_EQ(pl_event_find_named("NoSuchEvent"), nullptr);
    EXPECT_EQ(pl_event_open_named(nullptr, true, true, &created), nullptr);
}

TEST(Thread, JoinableAndDetachedThreadsRun)
{
    std::atomic<int> ran{0};
    PlThread *t = pl_thread_start([](void *arg) { ++*static_cast<std::atomic<int> *>(arg); }, &ran);
    ASSERT_NE(t, nullptr);
    pl_thread_join(t);
    EXPECT_EQ(ran.load(), 1);
    static PlEvent *done = pl_event_create(true, false);   // the thread may still be leaving
    ASSERT_TRUE(pl_thread_start_detached([](void *arg) { pl_event_set(static_cast<PlEvent *>(arg)); }, done));
    EXPECT_EQ(pl_event_wait(done, 10000), PL_WAIT_SIGNALLED);
    EXPECT_EQ(pl_thread_start(nullptr, nullptr), nullptr);
}
