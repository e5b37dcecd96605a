// The temperature controller's protocol against the Euro2216e model on its pseudo-terminal: the
// configuration frames byte for byte, the settle, a refused write with its error-register poll (and
// one that floods or trickles without end), the user's stop, silence with the port's time-out
// restored, a spoilt poll answer, and a wrongly set line.
#include "hw/temp_sensor/temp_comm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err.h"
#include "core/hooks.h"
#include "core/serial_port.h"
#include "platform/clock.h"
#include "support/real_span.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/stop_when.h"
#include "support/world_speed.h"

namespace {

// The controller on COM7, its time running `scale` times faster than the wall clock.
std::string scenario(double scale)
{
    return "time_scale = " + std::to_string(scale) + "\n[instrument]\n[[devices]]\nmodel = \"Euro2216e\"\ncom = 7\n";
}

// The log's form of a write frame for text: EOT, address, STX, text, ETX and the BCC over the
// text and ETX, derived here from the text.
std::string logged_write(const std::string &text)
{
    unsigned bcc = 0x03;
    for (char c : text)
        bcc ^= unsigned(uint8_t(c));
    // The log shows printable bytes as they are.
    char tail[16];
    if (bcc >= 0x20 && bcc < 0x7F)
        std::snprintf(tail, sizeof tail, "\\x03%c", char(bcc));
    else
        std::snprintf(tail, sizeof tail, "\\x03\\x%02X", bcc);
    return "\\x040011\\x02" + text + tail;
}

class TempSensor : public ::testing::Test {
protected:
    // An answer's first byte is read within 10 s of library time while the controller's model answers
    // on a thread of its own: at this speed a second of real time, which a busy machine gives it.
    virtual double scale() const { return 10.0; }
    void SetUp() override { ASSERT_TRUE(world_.start(scenario(scale()))) << world_.error(); }
    void TearDown() override
    {
        if (handle != SIO_CLOSED)
            temp_comm_close(&handle);
    }

    void open() { ASSERT_EQ(temp_comm_open(&handle, "COM7"), 0) << print.text(); }

    SimWorld world_;
    scratch::CapturePrint print;
    int64_t handle = SIO_CLOSED;
};

}  // namespace

TEST(TempFrame, WriteAndPollFramesCarryAddressTextAndCheck)
{
    uint8_t frame[TEMP_STR_MAX_LEN + 16];
    int32_t n = temp_frame("IM0002.", 7, TEMP_MSG_WRITE, frame);
    const std::vector<uint8_t> write = {0x04, 0x30, 0x30, 0x31, 0x31, 0x02, 0x49, 0x4D, 0x30, 0x30, 0x30, 0x32, 0x2E, 0x03, 0x2B};
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + n), write);
    n = temp_frame("QD", 2, TEMP_MSG_POLL, frame);
    const std::vector<uint8_t> poll = {0x04, '0', '0', '1', '1', 'Q', 'D', 0x05};
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + n), poll);
}

TEST_F(TempSensor, ConfigureSendsFourWritesThenSettlesFiveSeconds)
{
    open();
    int64_t before = pl_clock_ms();
    ASSERT_EQ(temp_sensor_configure(handle), 0) << print.text();
    EXPECT_GE(pl_clock_ms() - before, 5000);
    EXPECT_EQ(sim_log_lines("COM7"),
              (std::vector<std::string>{logged_write("IM0002."), logged_write("QD0002."), logged_write("Q10000."),
                                        logged_write("IM0000.")}));
    // The BCCs the controller checked: 0x2B '+', 0x3A ':', 0x4D 'M' and 0x29 ')'.
    EXPECT_NE(sim_log_text("COM7").find("QD0002.\\x03:"), std::string::npos);
    EXPECT_NE(sim_log_text("COM7").find("Q10000.\\x03M"), std::string::npos);
    EXPECT_NE(sim_log_text("COM7").find("IM0000.\\x03)"), std::string::npos);
    EXPECT_EQ(sim_state_value("COM7", "writes"), 4);
    EXPECT_EQ(sim_state_value("COM7", "QD"), 2);
    EXPECT_EQ(print.text(), "");
}

TEST_F(TempSensor, RefusedWritePollsTheErrorRegister)
{
    const WorldSpeed answered(2.0);   // the error register's bytes come within the port's 2 s: 1 s of real time
    open();
    ASSERT_EQ(sim().fault("COM7", "nak", 2, 1, 0, -1), SIM_OK);
    EXPECT_EQ(temp_sensor_configure(handle), ERR_TEMP_SENSOR_COMM);
    // The error register arrives as STX "EE" value ETX BCC, each byte on a line of its own.
    std::string expected = "temp_comm_read: received NAK\n";
    for (int c : {0x02, int('E'), int('E'), int('0'), int('0'), int('0'), int('2'), 0x03}) {
        char line[16];
        std::snprintf(line, sizeof line, "char: 0x%x\n", c);
        expected += line;
    }
    EXPECT_EQ(print.text(), expected);
    std::vector<std::string> log = sim_log_lines("COM7");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "\\x040011EE\\x05");
}

// A refused write whose error-register poll the controller answers by flooding or trickling its
// line without end: the read keeps to the frame's 255 bytes and to the 10 s an answer has, shows what
// came, and gives the sensor's error; never a read without end.
// At a slower clock, so that the 10 s an answer has is real time a busy machine gives the reads.
class TempSensorSlow : public TempSensor {
protected:
    double scale() const override { return 5.0; }
};

TEST_F(TempSensorSlow, AnErrorRegisterAnswerThatNeverEndsIsGivenUp)
{
    struct Case {
        const char *kind;
        int64_t value;
        int lines;            // "char:" lines shown
        const char *last;     // the line that ends the read
    } cases[] = {
        {"flood", 256, TEMP_STR_MAX_LEN - 1, "temp_comm_read: error register answer longer than 255 bytes\n"},
        {"trickle", 500, -1, "temp_comm_read: error register answer not complete after 10 s\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(world_.start(scenario(scale()))) << world_.error();
        open();
        print.clear();
        ASSERT_EQ(sim().fault("COM7", "nak", 1, 1, 0, -1), SIM_OK);
        ASSERT_EQ(sim().fault("COM7", c.kind, 2, 0, c.value, -1), SIM_OK);
        char text[TEMP_STR_MAX_LEN] = "IM0002.";
        const int64_t sent = pl_clock_ms();
        EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), ERR_TEMP_SENSOR_COMM);
        const std::string out = print.text();
        EXPECT_EQ(out.rfind("temp_comm_read: received NAK\nchar: 0x23\n", 0), 0u) << out;
        const size_t last = out.size() - std::string(c.last).size();
        EXPECT_EQ(out.substr(last), c.last) << out;
        size_t lines = 0;
        for (size_t at = out.find("char: 0x23\n"); at != std::string::npos; at = out.find("char: 0x23\n", at + 1))
            ++lines;
        if (c.lines >= 0) {
            EXPECT_EQ(lines, size_t(c.lines));
        } else {
            // One byte every 500 ms for the 10 s the answer has.
            EXPECT_GE(pl_clock_ms() - sent, 10000);
            EXPECT_GE(lines, 2u);
            EXPECT_LE(lines, size_t((pl_clock_ms() - sent) / 500 + 1));
        }
        temp_comm_close(&handle);
    }
}

// The user's stop ends a wait that outlasts the port's answer time (a silent controller, a trickled
// error register) with ERR_WEXHAVEN_ABORTED; an answer that comes within it is taken even while the
// stop is pending, so a healthy controller is heard whatever the user asked.
TEST_F(TempSensor, TheUsersStopEndsOnlyAWaitBeyondTheAnswerTime)
{
    open();
    StopWhen stop([] { return true; });
    char text[TEMP_STR_MAX_LEN] = "IM0002.";
    EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), 0) << print.text();
    std::strcpy(text, "QD");
    EXPECT_EQ(temp_comm_write(handle, text, 2, TEMP_MSG_POLL), 0) << print.text();

    struct Case {
        const char *kind;
        int64_t from, times, value;
        bool refused;   // the write is refused first, the error register's answer trickled
    } cases[] = {{"drop", 1, 1, 0, false}, {"trickle", 2, 0, 500, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(sim().fault_clear("COM7"), SIM_OK);
        if (c.refused) {
            ASSERT_EQ(sim().fault("COM7", "nak", 1, 1, 0, -1), SIM_OK);
        }
        ASSERT_EQ(sim().fault("COM7", c.kind, c.from, c.times, c.value, -1), SIM_OK);
        print.clear();
        const int64_t sent = pl_clock_ms();
        std::strcpy(text, "IM0002.");
        EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), ERR_WEXHAVEN_ABORTED) << print.text();
        EXPECT_LT(pl_clock_ms() - sent, 10000) << "the stop, not the 10 s";
        EXPECT_EQ(print.text().find("timeout on first byte"), std::string::npos) << print.text();
        temp_comm_close(&handle);
        open();
    }
}

// The settle after the configuration writes is a wait the user may end.
TEST_F(TempSensor, TheSettleEndsOnTheUsersStop)
{
    open();
    const int64_t before = pl_clock_ms();
    {
        // Asked once after each of the four writes (the answers come at once), then by the settle.
        int asked = 0;
        StopWhen stop([&asked] { return ++asked > 4; });
        EXPECT_EQ(temp_sensor_configure(handle), ERR_WEXHAVEN_ABORTED);
    }
    EXPECT_LT(pl_clock_ms() - before, 5000);
    EXPECT_EQ(sim_state_value("COM7", "writes"), 4);
}

TEST_F(TempSensor, SilenceGivesTimeoutAfterTenSecondsAndRestoresThePortTimeout)
{
    open();
    ASSERT_EQ(sio_set_timeout(handle, 3), 0);
    ASSERT_EQ(sim().fault("COM7", "drop", 1, 1, 0, -1), SIM_OK);
    char text[TEMP_STR_MAX_LEN] = "IM0002.";
    const RealSpan real;
    int64_t before = pl_clock_ms();
    EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), ERR_TEMP_SENSOR_TIMEOUT);
    int64_t waited = pl_clock_ms() - before;
    EXPECT_GE(waited, 10000);
    EXPECT_LE(waited, real.library_ms_bound());
    EXPECT_EQ(print.text(), "temp_comm_read: timeout on first byte, respType=1\n");
    int32_t seconds = 0;
    ASSERT_EQ(sio_get_timeout(handle, &seconds), 0);
    EXPECT_EQ(seconds, 3);
}

// Answers two seconds either side of the 10 s wait: at half real speed a second of real time, so
// that a busy machine cannot shift them across it.
class TempSensorFirstByte : public TempSensor {
protected:
    double scale() const override { return 2.0; }
};

TEST_F(TempSensorFirstByte, AnswersJustInsideOrBeyondTheFirstByteWait)
{
    open();
    struct Case {
        int64_t late_ms;
        int32_t status;
    } cases[] = {{8000, 0}, {12000, ERR_TEMP_SENSOR_TIMEOUT}};
    for (const Case &c : cases) {
        ASSERT_EQ(sim().fault_clear("COM7"), SIM_OK);
        ASSERT_EQ(sim().fault("COM7", "late", 1, 1, c.late_ms, -1), SIM_OK);
        char text[TEMP_STR_MAX_LEN] = "IM0002.";
        EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), c.status) << c.late_ms;
        // A late ACK of the first case must not be taken for the answer of the next one.
        sio_clear_buffer(handle);
        pl_sleep_ms(c.status ? 4000 : 0);
        sio_clear_buffer(handle);
    }
}

// A stop pressed before an answer's time, then a healthy answer that comes a second later, within
// that time (the port's 3 s): the write's acknowledgement and the poll's data frame are both taken.
// At the first-byte fixture's half speed, the answer comes a second of real time before the time
// ends, which a busy machine keeps.
TEST_F(TempSensorFirstByte, AHealthyAnswerAfterAStopPressedBeforeItsTimeIsTaken)
{
    open();
    ASSERT_EQ(sio_set_timeout(handle, 3), 0);
    ASSERT_EQ(sim().fault("COM7", "late", 1, 0, 1000, -1), SIM_OK);
    StopWhen stop([] { return true; });
    char text[TEMP_STR_MAX_LEN] = "QD0002.";
    const int64_t sent = pl_clock_ms();
    EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), 0) << print.text();
    EXPECT_GE(pl_clock_ms() - sent, 1000) << "the answer came late";
    std::strcpy(text, "QD");
    EXPECT_EQ(temp_comm_write(handle, text, 2, TEMP_MSG_POLL), 0) << print.text();
    EXPECT_STREQ(text, "0002.");
    EXPECT_EQ(print.text(), "");
    EXPECT_NE(u_abort_requested(), 0) << "the stop is still pending";
}

TEST_F(TempSensor, PollAnswersAndTheirFaults)
{
    open();
    char text[TEMP_STR_MAX_LEN] = "QD0002.";
    ASSERT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), 0);
    std::strcpy(text, "QD");
    ASSERT_EQ(temp_comm_write(handle, text, 2, TEMP_MSG_POLL), 0) << print.text();
    EXPECT_STREQ(text, "0002.");

    struct Case {
        const char *kind;
        int64_t value;
        int32_t status;
        const char *message;
    } cases[] = {
        {"checksum", 0, ERR_TEMP_SENSOR_CHECKSUM, "temp_comm_read: checksums mismatched:"},
        {"code", 0x04, ERR_TEMP_SENSOR_COMM, "temp_comm_read: received EOT, respType=2\n"},
        {"garble", 0, ERR_TEMP_SENSOR_COMM, "temp_comm_read: received unknown response character 0x23\n"},
    };
    for (const Case &c : cases) {
        sio_clear_buffer(handle);
        print.clear();
        ASSERT_EQ(sim().fault_clear("COM7"), SIM_OK);
        ASSERT_EQ(sim().fault("COM7", c.kind, 1, 1, c.value, -1), SIM_OK);
        std::strcpy(text, "QD");
        EXPECT_EQ(temp_comm_write(handle, text, 2, TEMP_MSG_POLL), c.status) << c.kind;
        EXPECT_EQ(print.text().rfind(c.message, 0), 0u) << c.kind << ": " << print.text();
    }
}

TEST_F(TempSensor, ControllerHearsNothingOnAnEightBitLine)
{
    open();
    ASSERT_EQ(sio_set_data_bits(handle, 8), 0);
    char text[TEMP_STR_MAX_LEN] = "IM0002.";
    EXPECT_EQ(temp_comm_write(handle, text, 7, TEMP_MSG_WRITE), ERR_TEMP_SENSOR_TIMEOUT);
    EXPECT_EQ(sim_state_value("COM7", "writes"), 0);
}

TEST_F(TempSensor, ClosedHandleAndBadArguments)
{
    char text[TEMP_STR_MAX_LEN] = "IM0002.";
    EXPECT_EQ(temp_comm_write(SIO_CLOSED, text, 7, TEMP_MSG_WRITE), 0);
    EXPECT_EQ(temp_comm_close(nullptr), 0);
    EXPECT_EQ(temp_comm_open(&handle, "COM99"), ERR_TEMP_SENSOR_COMM);
    EXPECT_EQ(print.text().rfind("temp_comm_open: error initializing device COM99: ", 0), 0u) << print.text();
    open();
    EXPECT_EQ(temp_comm_write(handle, text, 7, 3), ERR_TEMP_SENSOR_COMM);
    print.clear();
    EXPECT_EQ(temp_comm_read(handle, text, 5), ERR_TEMP_SENSOR_COMM);
    EXPECT_EQ(print.text(), "temp_comm_read: unknown response type 5\n");
}
