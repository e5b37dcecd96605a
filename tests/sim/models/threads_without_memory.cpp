// The simulated devices' own threads when the process's memory has run out (every thread but the
// test's refused it, tests/sim/fakes/refused_memory.cpp): a serial device loses what it could not take
// in and answers the next command once memory is back, its thread never ended.
#include <gtest/gtest.h>

#include <string>

#include "core/serial_port.h"
#include "../fakes/refused_memory.h"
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
    const std::string answer = "F\r\nPosition: ";
    send(port, "F");
    EXPECT_EQ(receive(port, answer.size()), answer);
    sio_close_port(&port);
}
