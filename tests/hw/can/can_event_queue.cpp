// The CAN event queues with the bridge library's thread filling them while the main thread
// processes: PDOs and emergencies from the simulated nodes, an overrun, PDOs the library fails to
// hand over, and the limit on the event queues. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "core/err.h"
#include "core/hooks.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_events.h"
#include "support/can_world.h"

namespace {

// The messages of every thread, kept whole under a lock, while alive.
class ThreadedCapture {
public:
    // The old hook is saved before it is replaced, so captures must be destroyed in the reverse
    // order of their creation. They all share one text, which a new capture empties.
    ThreadedCapture() : old_(u_print_hook)
    {
        std::lock_guard<std::mutex> hold(lock());
        text_().clear();
        u_print_hook = &capture;
    }
    ~ThreadedCapture() { u_print_hook = old_; }
    // Returns a copy made under the lock, so the caller can search it while other threads go on
    // printing.
    std::string text() const
    {
        std::lock_guard<std::mutex> hold(lock());
        return text_();
    }

private:
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    // Static because u_print_hook is a plain function pointer: capture() gets no object to store
    // into.
    static std::string &text_()
    {
        static std::string t;
        return t;
    }
    // Formats into its own stack buffer first and locks only to append, so lines from different
    // threads never mix. A message over 511 characters is cut, though the returned length is the
    // full one.
    static int capture(const char *format, ...)
    {
        char line[512];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        std::lock_guard<std::mutex> hold(lock());
        text_() += line;
        return n;
    }
    u_print_fn old_;
};

struct EventQueue : ::testing::Test {
    CanWorld can{{{"CAN_WAND", 72}, {"CAN_BRMOTOR", 63}}};
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        can_pdo_rec_t reg{};
        // 0x180 + 72 = 0x1C8, the id under which node 72 sends its first PDO.
        reg.cobId = 0x180 + 72;
        ASSERT_EQ(CAN_RegisterPDO(&reg), CAN_OK);
        ASSERT_EQ(CanCreateSyncObjects(), NO_ERROR);
        // Registered last: from here on the library's thread may call the handlers, so the sync
        // objects must already exist.
        ASSERT_EQ(CAN_RegisterEvents(ReceivePdoHandler, can_emcy_handler), CAN_OK);
    }
    void TearDown() override
    {
        // Unregistering comes before clearing, or a late callback could leave a record for the
        // next test. The world is a member and so still exists here.
        CAN_RegisterEvents(nullptr, nullptr);
        can_queues_clear();
    }
    // Processes until the PDO and emergency queues hold nothing and n events have come, or gives up.
    can_queue_counts_t process_until(size_t emergencies, size_t pdos_taken_min = 0)
    {
        can_queue_counts_t c{};
        // Up to 3000 rounds with a 1 ms sleep each, so about three seconds or more. On giving up,
        // the last counts are returned and the caller's expectations fail instead of the test
        // hanging.
        for (int i = 0; i < 3000; ++i) {
            can_process_events(can.record());
            c = can_queue_counts();
            if (c.events >= emergencies && c.pdo == 0 && c.emcy == 0 && taken() >= pdos_taken_min)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return c;
    }
    size_t taken() const
    {
        size_t n = 0;
        for (const std::string &line : can.log("CAN"))
            n += line.find("CAN_GetPDO") != std::string::npos;
        return n;
    }
};

TEST_F(EventQueue, NothingPendingUntilAnEventCameThenAlways)
{
    EXPECT_FALSE(can_process_events(can.record()));
    ASSERT_TRUE(can.set("CAN63", "emergency", 0x8130));
    can_queue_counts_t c = process_until(1);
    EXPECT_EQ(c.events, 1u);
    EXPECT_TRUE(can_process_events(can.record()));
    // Processing does not use the event up, so a repeated call still returns true.
    EXPECT_TRUE(can_process_events(can.record()));
}

TEST_F(EventQueue, PdosAndEmergenciesArriveWhileTheMainThreadProcesses)
{
    constexpr int kRounds = 200;
    std::thread sender([this] {
        for (int i = 0; i < kRounds; ++i) {
            // The value runs 1, 2, 3, 1 and so on, so each key differs from the one before.
            can.set("CAN72", "key", 1 + i % 3);
            can.set("CAN63", "emergency", 0x8130);
            if (i % 20 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Overlaps with the sender on purpose. Results are ignored, as what has arrived by now depends
    // on scheduling.
    for (int i = 0; i < 200; ++i)
        can_process_events(can.record());
    // After the join all 200 emergencies have been set, so the final count can be exact.
    sender.join();
    can_queue_counts_t c = process_until(kRounds);
    // Only the emergencies count: the 200 key changes add no events.
    EXPECT_EQ(c.events, size_t(kRounds));
    EXPECT_EQ(c.pdo, 0u);
    EXPECT_EQ(c.emcy, 0u);
    EXPECT_EQ(c.dropped_records, 0u);
}

TEST_F(EventQueue, AnOverrunIsSaidAndAFailedFetchDropsOnePdo)
{
    ThreadedCapture out;
    // Set before the key changes, so that the fetch for that PDO is the one that fails. Code -6 is
    // the one can_err_to_wx_err turns into ERR_CAN_NO_PDO.
    ASSERT_TRUE(can.fault("CAN", "CAN_GetPDO", "code", 1, 1, -6));
    ASSERT_TRUE(can.set("CAN", "pdo_overrun", 1));
    ASSERT_TRUE(can.set("CAN72", "key", 2));
    // Nothing is processed here: the awaited line comes from the callback itself, on the library's
    // thread.
    for (int i = 0; i < 2000 && out.text().find("ReceivePdoHandler canErr = -6\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CAN_RegisterEvents(nullptr, nullptr);   // no callback runs after this: the text is complete
    EXPECT_NE(out.text().find("ReceivePdo overrun.\n"), std::string::npos) << out.text();
    EXPECT_NE(out.text().find("ReceivePdoHandler canErr = -6\n"), std::string::npos) << out.text();
    EXPECT_EQ(can_queue_counts().pdo, 0u);
}

TEST(EventQueueLimit, TheOldestEventsGiveWay)
{
    can_queues_clear();
    uint32_t data[3] = {1, 2, 3};
    for (size_t i = 0; i < CAN_EVENT_QUEUE_MAX + 5; ++i)
        can_emcy_handler(63, uint32_t(i), data, 0);
    EXPECT_EQ(can_queue_counts().emcy, CAN_EVENT_QUEUE_MAX + 5);   // drained at every processing
    EXPECT_TRUE(can_process_events(nullptr));
    can_queue_counts_t c = can_queue_counts();
    EXPECT_EQ(c.events, CAN_EVENT_QUEUE_MAX);
    EXPECT_EQ(c.dropped_events, 5u);
    {
        // The test holds the mutex itself while it queues decoded PDO events, and the block
        // releases it before the counts are read.
        std::lock_guard<std::mutex> hold(can_event_mutex);
        for (size_t i = 0; i < CAN_EVENT_QUEUE_MAX + 2; ++i)
            can_queue_pdo_event(can_pdo_event_t{uint32_t(CAN_EVENT_SLEEP), can_pdo_rec_t{}});
    }
    c = can_queue_counts();
    EXPECT_EQ(c.decoded, CAN_EVENT_QUEUE_MAX);
    // MAX + 2 were added and MAX kept, so 2 were dropped, counted apart from the 5 dropped events
    // above.
    EXPECT_EQ(c.dropped_decoded, 2u);
    can_queues_clear();
}

TEST(EventQueueRecords, TheMotionWrappersCallbacksFillTheSameQueues)
{
    can_queues_clear();
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    can_bhw_pdo_handler(0x1C8, 77, data);
    const uint8_t emcy[5] = {0xA, 0xB, 0xC, 0xD, 0xE};
    can_bhw_emcy_handler(1, 2, 3, 0x55, emcy, 0x99);
    EXPECT_EQ(can_queue_counts().pdo, 1u);
    EXPECT_TRUE(can_process_events(nullptr));
    // Two records went in but one event comes out, the emergency's.
    EXPECT_EQ(can_queue_counts().events, 1u);
    can_queues_clear();
}

}  // namespace
