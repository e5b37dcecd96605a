// The objects the platform keeps for the whole process, first used where memory has run out (this
// program's operator new refuses the test's thread its next request, tests/support/fakes/refused_memory.cpp):
// they are made in place, so a first use takes no memory and throws nothing. Before, the first set of
// any event, the first named event and the first look at the serial lines made them on the heap, and
// the refused memory was thrown out of the call (out of a wait's wake, or a CAN event's handler).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "platform/event.h"
#include "platform/pager.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "support/fakes/refused_memory.h"
#include "support/scratch.h"

namespace {

// Calls `use` with the thread's next request refused: whether it threw, and how many requests it made.
template <typename Use>
bool threw_refused(Use &&use, long *requests)
{
    bool threw = false;
    *requests = refused_memory::requests_with_the_first_refused(use, &threw);
    return threw;
}

// The processes whose parent this one is, from /proc: running or ended and not yet waited for.
int own_children()
{
    int n = 0;
    DIR *d = opendir("/proc");
    if (d == nullptr)
        return -1;
    const std::string self = std::to_string(getpid());
    while (const dirent *e = readdir(d)) {
        const std::string stat = scratch::read_file(std::string("/proc/") + e->d_name + "/stat");
        const size_t end = stat.rfind(')');   // past the command's name, which may hold anything
        if (end == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 && std::to_string(parent) == self)
            ++n;
    }
    closedir(d);
    return n;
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

// A child fed through a pipe, or the pager, whose entry among the kept ones cannot be had is never
// started: the start says ENOMEM, with no child left running and no descriptor left open. Before, the
// refusal was thrown out of the start once the child ran, which went on running on the terminal with
// its pipe open. (A fed child's own entry is room of fixed size now, which takes no memory: its start
// asks for none, and is never refused.)
TEST(FirstUseWithoutMemory, AFedChildOrPagerThatCannotBeKeptIsNeverLeftRunning)
{
    scratch::Env command("PAGER", "cat > /dev/null");
    // Started once with memory first: what a first start leaves for the session is counted in.
    FILE *first = pl_pager_open();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(pl_pager_close(first), PlPagerEnd::Shown);
    const int descriptors = refused_memory::open_descriptors();
    const int children = own_children();
    ASSERT_GE(children, 0);
    // Each start gives its status (0 started, else the errno value) and ends what it started.
    struct Start {
        const char *name;
        std::function<int()> run;
        bool asks_memory;
    };
    const Start starts[] = {
        {"fed child",
         [] {
             FILE *stream = nullptr;
             int pid = -1;
             const int rc = pl_run_shell_fed("cat > /dev/null", &stream, &pid);
             if (rc == 0) {
                 std::fclose(stream);
                 pl_wait_process(pid);
             }
             return rc;
         },
         false},
        {"pager",
         [] {
             errno = 0;
             FILE *stream = pl_pager_open();
             const int rc = stream != nullptr ? 0 : errno;
             if (stream != nullptr)
                 pl_pager_close(stream);
             return rc;
         },
         true},
    };
    for (const Start &start : starts) {
        int refusals = 0;
        for (long at = 0;; ++at) {
            SCOPED_TRACE(std::string(start.name) + ", request " + std::to_string(at) + " refused");
            int rc = -1;
            bool threw = false;
            refused_memory::refuse_on_this_thread_once(at);
            try {
                rc = start.run();
            } catch (const std::bad_alloc &) {
                threw = true;
            }
            const long asked = refused_memory::requests_on_this_thread();
            refused_memory::stop_on_this_thread();
            if (asked <= at) {
                EXPECT_EQ(rc, 0);   // the refusal came after the start: it had all its memory
                break;
            }
            EXPECT_FALSE(threw);
            if (rc != 0) {
                ++refusals;
                EXPECT_EQ(rc, ENOMEM);
            }
            EXPECT_EQ(own_children(), children) << "a child was left running";
            EXPECT_EQ(refused_memory::open_descriptors(), descriptors) << "a descriptor was left open";
        }
        EXPECT_EQ(refusals >= 1, start.asks_memory) << start.name;
    }
}
