// The simulated devices' own threads when the process's memory has run out (every thread but the
// test's refused it, tests/support/fakes/refused_memory.cpp): a serial device loses what it could not take
// in and answers the next command once memory is back, its thread never ended; the CAN bridge's thread
// passes the ND wheel's stop on, taking no memory on the way, so the light-level wait ends as the wheel
// does; and when the program could not keep what the bridge passed on, the wait names the lack of
// memory, not the wheel.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_events.h"
#include "instrument/acquire/ac_llc.h"
#include "platform/event.h"
#include "support/can_world.h"
#include "support/fakes/refused_memory.h"
#include "support/sim_world.h"

namespace {

// Refuses the other threads' memory for the length of a scope.
struct Refused {
    Refused() { refused_memory::refuse_other_threads(true); }
    ~Refused() { refused_memory::refuse_other_threads(false); }
};

// What an open port reads within its time-out.
std::string receive(int64_t port, size_t count)
{
    std::string buf(count, '\0');
    int32_t got = 0;
    sio_read_data(port, buf.data(), int32_t(count), &got);
    buf.resize(size_t(got));
    return buf;
}

void send(int64_t port, const std::string &bytes)
{
    int32_t written = 0;
    ASSERT_EQ(sio_send_data(port, bytes.data(), int32_t(bytes.size()), &written), 0);
}

// The ND wheel (node 64) of an HvtCan instrument with the program's CAN events registered: its moves
// take move_ms of library time.
struct NdWheel : ::testing::Test {
    CanWorld can{{{"CAN_DMD", 64}}};
    sysInfo *si = nullptr;
    PlEvent *stopped = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        si->focusNdwEnable = 1;
        bool created = false;
        stopped = pl_event_open_named(CAN_NDWHEEL_STOPPED, true, true, &created);
        ASSERT_NE(stopped, nullptr);
        ASSERT_EQ(can_register_events(si, 1), NO_ERROR);
    }
    void TearDown() override { can_register_events(si, 0); }
};

}  // namespace

// Before, the device's thread ended the process (an answer it could not build was an uncaught
// std::bad_alloc on its own thread).
TEST(ThreadsWithoutMemory, ASerialDeviceLosesWhatItCouldNotTakeInAndAnswersOnceMemoryIsBack)
{
    SimWorld world("time_scale = 100.0\n[instrument]\n[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n");
    ASSERT_TRUE(world.ok()) << world.error();
    int64_t port = SIO_CLOSED;
    ASSERT_EQ(sio_open_port("COM3", &port), 0);
    ASSERT_EQ(sio_set_params(port, nullptr), 0);
    ASSERT_EQ(sio_set_timeout(port, 2), 0);
    {
        Refused refused;
        send(port, "S5000\n");
        EXPECT_EQ(receive(port, 64), "") << "no answer it could not build";
    }
    // The answer is waited for as long as a busy machine may keep the device's thread from it: the
    // read ends as soon as it is whole.
    ASSERT_EQ(sio_set_timeout(port, 24000), 0);
    const std::string answer = "F\r\nPosition: ";
    send(port, "F");
    EXPECT_EQ(receive(port, answer.size()), answer);
    sio_close_port(&port);
}

// Before, the world's node could not send the stop without memory and the bridge's take lost it: the
// wait ended in ERR_HW_FAIL after three seconds, move after move.
TEST_F(NdWheel, ItsStopReachesTheProgramWithoutMemory)
{
    ASSERT_TRUE(can.set("CAN64", "move_ms", 300));
    Refused refused;
    ASSERT_EQ(can_write_ndw_llcLevel(si, 0x8000, 0), NO_ERROR);
    EXPECT_EQ(ac_llc_wait(si), NO_ERROR);
    EXPECT_EQ(int(can.state("CAN64", "status")) & 2, 0) << "the wheel stopped";
}

// The program could not keep records the bridge passed on while the wheel turned: the stop that never
// came is named as the lack of memory (before: ERR_HW_FAIL, a failing wheel).
TEST_F(NdWheel, AStopLostForWantOfMemoryIsNamed)
{
    ASSERT_TRUE(can.set("CAN64", "move_ms", 1e9));
    ASSERT_EQ(can_write_ndw_llcLevel(si, 0x8000, 0), NO_ERROR);
    // More records than the program's queue has room for (1024), passed on while its processing waits
    // (the event lock held) and memory has run out: those beyond the room are lost, each said.
    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    std::thread bridge([&] {
        std::unique_lock<std::mutex> hold(lock);
        go.wait(hold, [&] { return started; });
        const uint8_t data[8] = {};
        for (int i = 0; i < 1030; ++i)
            can_bhw_pdo_handler(0x181, 0, data);
    });
    {
        std::lock_guard<std::mutex> processing(can_event_mutex);
        Refused refused;
        {
            std::lock_guard<std::mutex> hold(lock);
            started = true;
        }
        go.notify_one();
        bridge.join();
    }
    EXPECT_GT(can_queue_counts().dropped_records, 0u);
    EXPECT_EQ(ac_llc_wait(si), ERR_NO_MEM);
}
