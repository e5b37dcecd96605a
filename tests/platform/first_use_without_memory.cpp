// The objects the platform keeps for the whole process, first used where memory has run out (this
// program's operator new refuses the test's thread its next request, tests/support/fakes/refused_memory.cpp):
// they are made in place, so a first use takes no memory and throws nothing. Before, the first set of
// any event, the first named event and the first look at the serial lines made them on the heap, and
// the refused memory was thrown out of the call (out of a wait's wake, or a CAN event's handler).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/event.h"
#include "platform/serial_line.h"
#include "support/fakes/refused_memory.h"

namespace {

// Calls `use` with the thread's next request refused: whether it threw, and how many requests it made.
template <typename Use>
bool threw_refused(Use &&use, long *requests)
{
    bool threw = false;
    refused_memory::refuse_on_this_thread_once(0);
    try {
        use();
    } catch (...) {
        threw = true;
    }
    *requests = refused_memory::requests_on_this_thread();
    refused_memory::stop_on_this_thread();
    return threw;
}

}  // namespace

TEST(FirstUseWithoutMemory, TheProcesssEventsAndLinesTakeNoMemoryAtTheirFirstUse)
{
    PlEvent *ev = pl_event_create(true, false);   // made while memory is there
    ASSERT_NE(ev, nullptr);
    long requests = -1;
    // Every set wakes the waits for the first of several, which live for the process.
    EXPECT_FALSE(threw_refused([&] { pl_event_set(ev); }, &requests));
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(pl_event_is_set(ev));
    // A named event whose own record is refused: none, and nothing thrown.
    PlEvent *named = ev;
    EXPECT_FALSE(threw_refused([&] { named = pl_event_open_named("first use without memory", true, false, nullptr); },
                               &requests));
    EXPECT_EQ(named, nullptr);
    EXPECT_EQ(requests, 1);
    PlSerialSettings settings{};
    bool found = true;
    EXPECT_FALSE(threw_refused([&] { found = pl_serial_settings_of_device(0, &settings); }, &requests));
    EXPECT_FALSE(found);
    EXPECT_EQ(requests, 0);
    pl_event_destroy(ev);
}

// A serial line whose entry in the lines' table cannot be had is closed again and refused with
// ENOMEM: before, the refusal was thrown out of the opening with the line left open and held
// exclusively, so that no later opening could have it.
TEST(FirstUseWithoutMemory, ALineWhoseEntryCannotBeHadIsClosedAgain)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string line = ptsname(master);
    const int descriptors = refused_memory::open_descriptors();
    int64_t fd = 0;
    int refused = 0;
    long requests = -1;
    EXPECT_FALSE(threw_refused([&] { refused = pl_serial_open(line.c_str(), &fd); }, &requests));
    EXPECT_EQ(refused, ENOMEM);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(refused_memory::open_descriptors(), descriptors) << "the line was left open";
    ASSERT_EQ(pl_serial_open(line.c_str(), &fd), 0) << "the line is still held";
    EXPECT_EQ(pl_serial_close(fd), 0);
    close(master);
}
