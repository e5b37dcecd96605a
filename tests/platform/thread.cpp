// Threads of the library: whatever escapes a thread's body ends that thread only, said on standard
// error in words that need no memory, and the process goes on (std::thread alone ends the process).
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/event.h"
#include "platform/thread.h"

namespace {

std::atomic<int> g_after{0};   // bodies that reached their end, for the rows that return
PlEvent *g_done = nullptr;     // set as a detached body's frame is left

void throws_bad_alloc(void *) { throw std::bad_alloc(); }
void throws_runtime_error(void *) { throw std::runtime_error("a failure"); }
void throws_int(void *) { throw 42; }
void returns(void *) { ++g_after; }

struct Row {
    const char *name;
    pl_thread_fn body;
    const char *said;   // "" : nothing
};

const Row kRows[] = {
    {"out of memory", throws_bad_alloc, "A thread of the program ran out of memory and ended\n"},
    {"another exception", throws_runtime_error, "A thread of the program ended on a failure it did not handle\n"},
    {"anything thrown", throws_int, "A thread of the program ended on a failure it did not handle\n"},
    {"a body that returns", returns, ""},
};

}  // namespace

TEST(Threads, WhatEscapesABodyEndsThatThreadOnlyAndIsSaid)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        g_after = 0;
        testing::internal::CaptureStderr();
        PlThread *thread = pl_thread_start(row.body, nullptr);
        ASSERT_NE(thread, nullptr);
        pl_thread_join(thread);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.said);
        EXPECT_EQ(g_after.load(), row.body == returns ? 1 : 0);
    }
}

namespace {

// Sets g_done as the body's frame is left: by the unwinding, once something above caught what it threw.
struct SetsDoneWhenLeft {
    ~SetsDoneWhenLeft() { pl_event_set(g_done); }
};

void detached_throws(void *)
{
    SetsDoneWhenLeft left;
    throw std::bad_alloc();
}

}  // namespace

// A thread that runs on its own ends the same way (what it threw is caught: its frame is left by the
// unwinding), round after round; the process is still there to start the next one.
TEST(Threads, ADetachedThreadsEscapeEndsItAlone)
{
    g_done = pl_event_create(true, false);
    ASSERT_NE(g_done, nullptr);
    for (int round = 0; round < 3; ++round) {
        pl_event_reset(g_done);
        ASSERT_TRUE(pl_thread_start_detached(detached_throws, nullptr));
        // A ceiling against hanging only: an escape that ended the process would have ended this test.
        ASSERT_EQ(pl_event_wait(g_done, 120000), PL_WAIT_SIGNALLED);
    }
    // A joinable thread after them still starts and ends.
    g_after = 0;
    PlThread *thread = pl_thread_start(returns, nullptr);
    ASSERT_NE(thread, nullptr);
    pl_thread_join(thread);
    EXPECT_EQ(g_after.load(), 1);
    pl_event_destroy(g_done);
}
