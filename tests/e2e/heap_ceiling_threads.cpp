// The heap's ceiling of the console whose memory runs out (fakes/heap_cap.cpp, linked into this program
// as into tinkra_heap_cap) holds the program's own allocations only: a thread started once the heap is
// full runs, the sanitizer's runtime setting it up outside the ceiling. Before, the runtime's own check
// of the new thread failed under the ceiling and ended the process, and a test of the console took
// that for a fault of the console's. A refusal leaves errno ENOMEM, as the C library's allocator does:
// before, a thread started by the session's thread whose thread-local room was refused ended the
// process on the C library's own assertion of it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

void *nothing(void *)
{
    return nullptr;
}

}  // namespace

TEST(HeapCeiling, AThreadStartedWithTheHeapFullRuns)
{
    // A thread that has ended leaves its stack and thread-local room to the next one, so the start
    // below asks the heap for nothing of the program's own.
    std::thread([] {}).join();
    setenv("TINKRA_HEAP_ROOM_KB", "0", 1);
    setenv("TINKRA_HEAP_ROOM_STAYS", "1", 1);
    // The array that sets the ceiling (`dim full(777, 77)`): no room at all after it.
    void *full = std::calloc(777 * 77, sizeof(double));
    ASSERT_NE(full, nullptr);
    errno = 0;
    void *more = std::malloc(64);
    // Refused as the C library refuses, with ENOMEM, which its own callers assert (a thread's start
    // whose thread-local room is refused).
    const int refusal = errno;
    pthread_t thread;
    const int started = pthread_create(&thread, nullptr, nothing, nullptr);
    const int joined = started == 0 ? pthread_join(thread, nullptr) : -1;
    std::free(full);   // lifts the ceiling
    EXPECT_EQ(more, nullptr) << "the heap was not full";
    EXPECT_EQ(refusal, ENOMEM);
    std::free(more);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(joined, 0);
}
