// Serial ports against a pseudo-terminal peer: settings texts, transfers, time-outs, the clear and the
// drain with their bounds and the user's stop, open failures.
#include "core/serial_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <termios.h>

#include "core/err.h"
#include "core/hooks.h"
#include "platform/clock.h"
#include "support/eventually.h"
#include "support/pty_peer.h"
#include "support/scratch.h"

namespace {

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok());
        ASSERT_EQ(sio_open_port("COM3", &handle), NO_ERROR);
        ASSERT_NE(handle, SIO_CLOSED);
    }
    void TearDown() override
    {
        if (handle != SIO_CLOSED) {
            EXPECT_EQ(sio_close_port(&handle), NO_ERROR);
        }
        pl_set_time_scale(1.0);
    }

    // Reads until count bytes arrived or the read reports incomplete; the bytes read.
    std::string read(int32_t count, int32_t *status = nullptr)
    {
        std::string buf(size_t(count), '\0');
        int32_t got = -1;
        int32_t s = sio_read_data(handle, buf.data(), count, &got);
        if (status != nullptr)
            *status = s;
        buf.resize(size_t(got < 0 ? 0 : got));
        return buf;
    }

    int32_t send(const std::string &bytes)
    {
        int32_t written = -1;
        int32_t s = sio_send_data(handle, bytes.data(), int32_t(bytes.size()), &written);
        EXPECT_EQ(written, s == 0 ? int32_t(bytes.size()) : written);
        return s;
    }

    PtyPeer peer;
    scratch::Env port{"WX_PORT_COM3", std::string(peer.device_path())};
    int64_t handle = SIO_CLOSED;
};

TEST_F(SerialPortTest, SettingsTextsApplyTheirLine)
{
    struct Case {
        const char *text;
        uint32_t baud;
        uint8_t bits, parity, stop, check;
        speed_t speed;
    };
    const Case cases[] = {
        {"9600,8,0,1", 9600, 8, 0, 0, 0, B9600},
        {"19200,7,2,1", 19200, 7, 2, 0, 1, B19200},
        {"9600,8,0,1.5", 9600, 8, 0, 1, 0, B9600},
        {"115200,8,1,2", 115200, 8, 1, 2, 1, B115200},
        {nullptr, 9600, 8, 0, 0, 0, B9600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        scratch::CapturePrint printed;
        ASSERT_EQ(sio_set_params(handle, c.text), NO_ERROR);
        EXPECT_EQ(printed.text(), "");
        sio_state_t s{};
        ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
        EXPECT_EQ(s.baudRate, c.baud);
        EXPECT_EQ(s.dataBits, c.bits);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.stopBits, c.stop);
        EXPECT_EQ(s.parityCheck, c.check);
        EXPECT_TRUE(s.xonxoffIn && s.xonxoffOut);
        EXPECT_FALSE(s.ctsFlow);
        EXPECT_EQ(s.xonChar, 17);
        EXPECT_EQ(s.xoffChar, 19);
        EXPECT_EQ(s.xonLimit, 100);
        EXPECT_EQ(s.xoffLimit, 3996);
        termios tio{};
        ASSERT_TRUE(peer.terminal_settings(&tio));
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        // A pseudo-terminal always carries 8 bits without parity; the block above keeps the rest.
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.stop != 0);
        EXPECT_NE(tio.c_iflag & IXON, 0u);
        EXPECT_NE(tio.c_iflag & IXOFF, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    }
}

TEST_F(SerialPortTest, FileModeTextIsIgnoredWithItsMessage)
{
    ASSERT_EQ(sio_set_params(handle, "19200,7,2,1"), NO_ERROR);
    scratch::CapturePrint printed;
    ASSERT_EQ(sio_set_params(handle, "r+"), NO_ERROR);
    EXPECT_EQ(printed.text(), "Com Settings Parameter: r+ is ignored.\n");
    sio_state_t s{};
    ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.stopBits, 0);
}

TEST_F(SerialPortTest, BadSettingsTextsChangeNothing)
{
    struct Case {
        const char *text;
        int32_t status;
        bool message;
    };
    const Case cases[] = {
        {"110,8,0,1", ERR_INVALID_PARAM, true},   {"9600,8", ERR_INVALID_PARAM, true},
        {"9600,9,0,1", ERR_INVALID_PARAM, true},  {"9600,8,3,1", ERR_INVALID_PARAM, true},
        {"9600,8,0,3", ERR_PARAM_OUT_OF_RANGE, true}, {"9600,8,x,1", ERR_PARAM_OUT_OF_RANGE, false},
        {"", ERR_INVALID_PARAM, true},            {"rw", ERR_INVALID_PARAM, true},
    };
    ASSERT_EQ(sio_set_params(handle, "19200,7,2,1"), NO_ERROR);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        scratch::CapturePrint printed;
        EXPECT_EQ(sio_set_params(handle, c.text), c.status);
        EXPECT_EQ(printed.text(), c.message ? "Com Settings Parameter: " + std::string(c.text) + " is Invalid.\n" : "");
        sio_state_t s{};
        ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
        EXPECT_EQ(s.baudRate, 19200u);
        EXPECT_EQ(s.dataBits, 7);
    }
}

TEST_F(SerialPortTest, CtsFlowWhenXonXoffIsOff)
{
    ASSERT_EQ(sio_set_params_flow(handle, "9600,8,0,1", 0), NO_ERROR);
    sio_state_t s{};
    ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
    EXPECT_FALSE(s.xonxoffIn || s.xonxoffOut);
    EXPECT_TRUE(s.ctsFlow);
    EXPECT_TRUE(s.abortOnError);
    EXPECT_EQ(s.rtsControl, 2);
    EXPECT_EQ(s.dtrControl, 1);
}

TEST_F(SerialPortTest, SingleFieldChangesKeepTheRest)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    EXPECT_EQ(sio_set_baud_rate(handle, 115200), NO_ERROR);
    EXPECT_EQ(sio_set_data_bits(handle, 7), NO_ERROR);
    EXPECT_EQ(sio_set_parity(handle, 2), NO_ERROR);
    EXPECT_EQ(sio_clear_xonxoff(handle), NO_ERROR);
    sio_state_t s{};
    ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
    EXPECT_EQ(s.baudRate, 115200u);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.parity, 2);
    EXPECT_TRUE(s.parityCheck);
    EXPECT_FALSE(s.xonxoffIn || s.xonxoffOut);
    EXPECT_EQ(sio_set_xonxoff(handle), NO_ERROR);
    ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
    EXPECT_TRUE(s.xonxoffIn && s.xonxoffOut);
    // A rate the line cannot run at is refused when the block is written back.
    EXPECT_EQ(sio_set_baud_rate(handle, 12345), ERR_CANT_SET_SERIAL);
    ASSERT_EQ(sio_get_state(handle, &s), NO_ERROR);
    EXPECT_EQ(s.baudRate, 115200u);
}

TEST_F(SerialPortTest, TimeoutInWholeSeconds)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    int32_t seconds = -1;
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 2);
    EXPECT_EQ(sio_set_timeout(handle, 10), NO_ERROR);
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 10);
    EXPECT_EQ(sio_set_timeout(handle, -1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 10);
}

TEST_F(SerialPortTest, BytesWrittenReachThePeer)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    peer.expect("ID?\r").reply("TK-1\r").start();
    EXPECT_EQ(send("ID?\r"), 0);
    int32_t status = -1;
    EXPECT_EQ(read(5, &status), "TK-1\r");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(SerialPortTest, DeviceModelAnswersEachLine)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    int queries = 0;
    peer.serve_lines('\r', [&queries](const std::string &line) -> std::string {
        ++queries;
        if (line == "POS?\r")
            return "12.5\r";
        return line == "MUTE\r" ? "" : "ERR\r";
    });
    EXPECT_EQ(send("POS?\r"), 0);
    EXPECT_EQ(read(5), "12.5\r");
    EXPECT_EQ(send("BOGUS\r"), 0);
    EXPECT_EQ(read(4), "ERR\r");
    pl_set_time_scale(40.0);
    EXPECT_EQ(send("MUTE\r"), 0);
    int32_t status = -1;
    EXPECT_EQ(read(1, &status), "");
    EXPECT_EQ(status, 1);
    peer.stop();
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(peer.received(), "POS?\rBOGUS\rMUTE\r");
}

TEST_F(SerialPortTest, ScriptReportsAWrongRequest)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    peer.expect_line('\n', [](const std::string &line) { return line.rfind("SET ", 0) == 0; }, 10000)
        .reply("OK\n")
        .expect("GET\n", 10000);
    peer.start();
    EXPECT_EQ(send("SET 5\n"), 0);
    EXPECT_EQ(read(3), "OK\n");
    EXPECT_EQ(send("PUT\n"), 0);
    EXPECT_FALSE(peer.finish());
    EXPECT_EQ(peer.failures(), "expected \"GET\\n\", received \"PUT\\n\"\n");
}

TEST_F(SerialPortTest, AllBytesValuesPassUnchanged)
{
    // Without software flow control every byte value is data, in both directions.
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    ASSERT_EQ(sio_clear_xonxoff(handle), NO_ERROR);
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(char(c));
    EXPECT_EQ(send(all), 0);
    EXPECT_EQ(peer.read_exactly(all.size()), all);
    peer.send(all);
    int32_t status = -1;
    EXPECT_EQ(read(256, &status), all);
    EXPECT_EQ(status, 0);
}

TEST_F(SerialPortTest, ShortReplyIsIncompleteWithItsCount)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    peer.send("abcd");
    int32_t status = -1;
    EXPECT_EQ(read(10, &status), "abcd");
    EXPECT_EQ(status, 1);
}

TEST_F(SerialPortTest, SlowBytesWithinTheIntervalAreOneRead)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    pl_set_time_scale(0.1);   // the 100 ms interval lasts a second: gaps of 20 ms stay far inside it
    peer.reply_slowly("12345", 20).start();
    int32_t status = -1;
    EXPECT_EQ(read(5, &status), "12345");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(SerialPortTest, SilentPeerTimesOut)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    pl_set_time_scale(40.0);  // the 2 s read time-out passes in 50 ms
    peer.expect("?\r").silent(200).start();
    EXPECT_EQ(send("?\r"), 0);
    int32_t status = -1;
    int64_t before = pl_clock_ms();
    EXPECT_EQ(read(4, &status), "");
    EXPECT_EQ(status, 1);
    EXPECT_GE(pl_clock_ms() - before, 2000);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(SerialPortTest, GarbageIsReadAsItCame)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    ASSERT_EQ(sio_clear_xonxoff(handle), NO_ERROR);
    peer.expect("R\n").reply(std::string("\x00\xff\x15garbage", 10)).start();
    EXPECT_EQ(send("R\n"), 0);
    int32_t status = -1;
    EXPECT_EQ(read(10, &status), std::string("\x00\xff\x15garbage", 10));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(SerialPortTest, XoffHoldsOutputUntilXon)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    pl_set_time_scale(20.0);  // the 1 s write time-out passes in 50 ms
    // The terminal takes what is sent on a thread of the system's own: a byte after the XOFF (or XON)
    // that has reached the port's queue shows it has been taken.
    peer.send("\x13" "a");    // XOFF
    ASSERT_TRUE(eventually([&] { return peer.queued_for_port() == 1; }));
    EXPECT_EQ(send("held"), 1);
    EXPECT_EQ(peer.read_some(30), "");
    peer.send("\x11" "b");    // XON
    ASSERT_TRUE(eventually([&] { return peer.queued_for_port() == 2; }));
    pl_set_time_scale(1.0);
    EXPECT_EQ(send("go"), 0);
    EXPECT_EQ(peer.read_exactly(2, 2000), "go");
}

TEST_F(SerialPortTest, BytesWaitingAndClearBuffer)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    peer.send("12345");
    int32_t waiting = 0;
    for (int i = 0; i < 200 && waiting < 5; ++i) {
        EXPECT_EQ(sio_bytes_waiting(handle, &waiting), 0);
        if (waiting < 5)
            pl_sleep_ms(5);
    }
    EXPECT_EQ(waiting, 5);
    EXPECT_EQ(sio_clear_buffer(handle), 0);
    EXPECT_EQ(sio_bytes_waiting(handle, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    int32_t seconds = 0;
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 2);  // the read time-out it found is back
}

TEST_F(SerialPortTest, ClearBufferDrainsInputThatKeepsComing)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    pl_set_time_scale(0.1);   // the 100 ms quiet time lasts a second: gaps of 15 ms never end it
    peer.reply_slowly("0123456789", 15).start();
    pl_sleep_ms(5);
    EXPECT_EQ(sio_clear_buffer(handle), 0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    int32_t waiting = -1;
    EXPECT_EQ(sio_bytes_waiting(handle, &waiting), 0);
    EXPECT_EQ(waiting, 0);
}

// A line that never falls quiet is given up: a clear after a second of trying (1: the line is not
// clear), a drain after three of its quiet times; the bytes a drain reads reach its sink in order.
TEST_F(SerialPortTest, ADrainGivesUpOnALineThatNeverFallsQuiet)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    pl_set_time_scale(0.1);    // a 5 ms gap between bytes is a two-hundredth of the clear's quiet time
    for (int i = 0; i < 6000; ++i)
        peer.reply("#").pause(5);
    peer.start();
    EXPECT_EQ(sio_clear_buffer(handle), 1);
    std::string drained;
    const SioDrainSink sink{[](void *into, const uint8_t *bytes, int32_t count) {
                                static_cast<std::string *>(into)->append(reinterpret_cast<const char *>(bytes),
                                                                         size_t(count));
                            },
                            &drained};
    const int64_t start = pl_clock_ms();
    EXPECT_EQ(sio_drain_until_quiet(handle, 150, &sink), SIO_DRAIN_NOT_QUIET);
    EXPECT_GE(pl_clock_ms() - start, 450) << "three quiet times";
    EXPECT_FALSE(drained.empty());
    EXPECT_EQ(drained.find_first_not_of('#'), std::string::npos);
    peer.stop();
    int32_t seconds = 0;
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 2) << "the read time-out it found is back";
}

// While bytes keep coming a drain asks the calling thread's abort answer and ends on it; a line that
// has fallen quiet is drained to its quiet time whatever the answer.
TEST_F(SerialPortTest, ADrainEndsOnTheUsersStopWhileBytesKeepComing)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = [](void *) { return 1; };
    peer.send("stale");
    EXPECT_EQ(sio_drain_until_quiet(handle, 100), SIO_DRAIN_ABORTED);
    EXPECT_EQ(sio_drain_until_quiet(handle, 100), SIO_DRAIN_QUIET);
    u_abort_hook = saved;
}

// A read with a deadline: the bytes of a device that trickles them stop being waited for at the
// deadline, however short each gap is; every byte that came is handed over; the port's time-outs
// are back afterwards.
TEST_F(SerialPortTest, AReadUntilADeadlineEndsATrickleThere)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    pl_set_time_scale(0.25);   // gaps of 10 ms stay far inside the 100 ms interval
    for (int i = 0; i < 3000; ++i)
        peer.reply("#").pause(10);
    peer.start();
    std::string got(4096, '\0');
    int32_t read = -1;
    const int64_t deadline = pl_clock_ms() + 150;
    EXPECT_EQ(sio_read_data_until(handle, got.data(), int32_t(got.size()), &read, deadline, SIO_NO_DEADLINE),
              SIO_READ_SHORT);
    EXPECT_GE(pl_clock_ms(), deadline);
    ASSERT_GT(read, 0);
    got.resize(size_t(read));
    EXPECT_EQ(got.find_first_not_of('#'), std::string::npos);
    peer.stop();
    int32_t seconds = 0;
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 2) << "the read time-out it found is back";
}

// The user's stop is heard only from the time the caller gives (a device's answer time after its
// request): an answer that comes before it is read whole even while a stop is pending; a line that
// stays silent past it ends the read on the stop, long before the port's time-out; a read that
// never hears the stop waits the time-out out.
TEST_F(SerialPortTest, AReadUntilHearsTheStopOnlyFromTheTimeItIsGiven)
{
    ASSERT_EQ(sio_set_params(handle, nullptr), NO_ERROR);
    ASSERT_EQ(sio_set_timeout(handle, 60), NO_ERROR);
    const u_abort_fn saved = u_abort_hook;
    u_abort_hook = [](void *) { return 1; };
    peer.expect("?").pause(50).reply("ok").start();
    EXPECT_EQ(send("?"), 0);
    char answer[2] = {};
    int32_t read = -1;
    EXPECT_EQ(sio_read_data_until(handle, answer, 2, &read, SIO_NO_DEADLINE, pl_clock_ms() + 60000), SIO_READ_DONE);
    EXPECT_EQ(std::string(answer, 2), "ok");
    EXPECT_TRUE(peer.finish()) << peer.failures();

    const int64_t start = pl_clock_ms();
    EXPECT_EQ(sio_read_data_until(handle, answer, 2, &read, SIO_NO_DEADLINE, start + 200), SIO_READ_STOPPED);
    EXPECT_EQ(read, 0);
    EXPECT_GE(pl_clock_ms() - start, 200);
    EXPECT_LT(pl_clock_ms() - start, 60000) << "the stop, not the port's time-out";
    u_abort_hook = saved;

    ASSERT_EQ(sio_set_timeout(handle, 1), NO_ERROR);
    pl_set_time_scale(20.0);   // the 1 s time-out passes in 50 ms
    EXPECT_EQ(sio_read_data_until(handle, answer, 2, &read, SIO_NO_DEADLINE, SIO_NO_DEADLINE), SIO_READ_SHORT);
    int32_t seconds = 0;
    EXPECT_EQ(sio_get_timeout(handle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 1);
}

TEST_F(SerialPortTest, CloseEmptiesTheSlotAndThePortOpensAgain)
{
    int64_t slot = handle;
    EXPECT_EQ(sio_close_port(&slot), NO_ERROR);
    EXPECT_EQ(slot, SIO_CLOSED);
    EXPECT_EQ(sio_close_port(&slot), ERR_SERIAL_NOT_OPEN);
    handle = SIO_CLOSED;
    ASSERT_EQ(sio_open_port("com3", &handle), NO_ERROR);  // names are not case sensitive
}

TEST_F(SerialPortTest, PortOpenTwiceIsRefused)
{
    int64_t second = 12345;
    EXPECT_EQ(sio_open_port("COM3", &second), ERR_CANT_OPEN_SERIAL);
    EXPECT_EQ(second, SIO_CLOSED);
}

TEST(SerialPortOpen, PortsThatCannotBeOpened)
{
    scratch::Dir dir;
    scratch::write_file(dir / "plain", "not a terminal");
    scratch::Env missing("WX_PORT_COM7", dir / "nothing-here");
    scratch::Env plain("WX_PORT_COM8", dir / "plain");
    for (const char *name : {"COM7", "COM8", "LPT1", "COM", "COM0", "COMX", ""}) {
        SCOPED_TRACE(name);
        int64_t handle = 99;
        EXPECT_EQ(sio_open_port(name, &handle), ERR_CANT_OPEN_SERIAL);
        EXPECT_EQ(handle, SIO_CLOSED);
    }
}

TEST(SerialPortOpen, DeviceNames)
{
    scratch::Env set("WX_PORT_COM12", std::string("/dev/pts/99"));
    scratch::Env unset("WX_PORT_COM2", std::nullopt);
    char device[64];
    ASSERT_TRUE(sio_device_of("COM12", device, sizeof device));
    EXPECT_STREQ(device, "/dev/pts/99");
    ASSERT_TRUE(sio_device_of("com2", device, sizeof device));
    EXPECT_STREQ(device, "/dev/ttyS1");
    ASSERT_TRUE(sio_device_of("\\\\.\\COM2", device, sizeof device));
    EXPECT_STREQ(device, "/dev/ttyS1");
    EXPECT_FALSE(sio_device_of("COM2x", device, sizeof device));
}

TEST(SerialPortClosed, EverySetUpOperationRefusesAClosedHandle)
{
    int64_t handle = SIO_CLOSED;
    sio_state_t s{};
    int32_t seconds = 7;
    EXPECT_EQ(sio_set_params(handle, nullptr), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_params_flow(handle, "9600,8,0,1", 0), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_baud_rate(handle, 9600), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_data_bits(handle, 8), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_parity(handle, 0), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_xonxoff(handle), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_clear_xonxoff(handle), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_get_state(handle, &s), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_state(handle, &s), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_get_timeout(handle, &seconds), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_set_timeout(handle, 1), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_clear_buffer(handle), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(sio_close_port(&handle), ERR_SERIAL_NOT_OPEN);
    EXPECT_EQ(handle, SIO_CLOSED);
}

}  // namespace
