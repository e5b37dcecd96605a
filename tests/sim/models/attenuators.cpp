// The attenuator models on their pseudo-terminals, driven through the program's serial ports:
// the start-up exchanges of both kinds, commands and replies byte for byte, the line faults, a
// reopened port and a hang-up.
#include <gtest/gtest.h>

#include <string>

#include "core/serial_port.h"
#include "support/sim_world.h"

namespace {

const char kAttenuatorScenario[] = "time_scale = 100.0\n"
                         "[instrument]\n"
                         "[[devices]]\nmodel = \"QT300MX\"\ncom = 3\n"
                         "[[devices]]\nmodel = \"QT300MX_B\"\ncom = 4\n";

class Attenuators : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world_.start(kAttenuatorScenario)) << world_.error(); }
    void TearDown() override
    {
        for (int64_t &h : handles_) {
            if (h != SIO_CLOSED)
                sio_close_port(&h);
        }
    }

    // Opens COMn at 9600 8N1 with a read time-out of `seconds` (library time).
    int64_t open(const char *name, int32_t seconds = 200)
    {
        int64_t h = SIO_CLOSED;
        EXPECT_EQ(sio_open_port(name, &h), 0) << name;
        EXPECT_EQ(sio_set_params(h, nullptr), 0);
        EXPECT_EQ(sio_set_timeout(h, seconds), 0);
        handles_.push_back(h);
        return h;
    }

    void send(int64_t h, const std::string &bytes)
    {
        int32_t written = 0;
        ASSERT_EQ(sio_send_data(h, bytes.data(), int32_t(bytes.size()), &written), 0);
    }

    // Reads up to count bytes within the port's time-outs.
    std::string receive(int64_t h, size_t count)
    {
        std::string buf(count, '\0');
        int32_t got = 0;
        sio_read_data(h, buf.data(), int32_t(count), &got);
        buf.resize(size_t(got));
        return buf;
    }

    // Sends a command and checks the whole answer, then that nothing follows it.
    ::testing::AssertionResult exchange(int64_t h, const std::string &command, const std::string &answer)
    {
        send(h, command);
        std::string got = receive(h, answer.size());
        sio_set_timeout(h, 1);
        std::string more = receive(h, 64);
        sio_set_timeout(h, 200);
        if (got == answer && more.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "command " << ml_show(command) << ": answer " << ml_show(got)
                                             << ml_show(more) << ", expected " << ml_show(answer);
    }

    static std::string ml_show(const std::string &bytes)
    {
        std::string out = "\"";
        for (char c : bytes)
            out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        return out + "\"";
    }

    SimWorld world_;
    std::vector<int64_t> handles_;
};

struct AttenuatorExchange {
    const char *port;
    std::string command, answer;
};

}  // namespace

TEST_F(Attenuators, CommandsAndRepliesOfBothKinds)
{
    int64_t one = open("COM3"), two = open("COM4");
    const AttenuatorExchange table[] = {
        // kind 1 start-up: "F" and its reply; then a move, a report, a refused level and homing
        {"COM3", "F", "F\r\nPosition: 0\r\nOK\r\n"},
        {"COM3", "S5000\n", "S5000\r\nPosition: 5000\r\nOK\r\n"},
        {"COM3", "F", "F\r\nPosition: 5000\r\nOK\r\n"},
        {"COM3", "S10001\n", "S10001\r\nERR\r\nOK\r\n"},
        {"COM3", "H", "H\r\nPosition: 0\r\nOK\r\n"},
        // kind 2 start-up: a lone carriage return (its prompt is discarded), then "F"
        {"COM4", "\r", "\r\n>"},
        {"COM4", "F", "F\r\n\r\nPos:0\r\n>"},
        {"COM4", "S2500\r", "S2500\r\n\r\nPos:2500\r\n>"},
        {"COM4", "H", "H\r\n\r\nDone\r\n>"},
        {"COM4", "S2500\r", "S2500\r\n\r\nPos:2500\r\n>"},
    };
    for (const AttenuatorExchange &e : table)
        EXPECT_TRUE(exchange(std::string(e.port) == "COM3" ? one : two, e.command, e.answer));
    EXPECT_EQ(sim_log_text("COM3"), "F\nS5000\\n\nF\nS10001\\n\nH\n");
    EXPECT_EQ(sim_state_value("COM4", "position"), 2500);
    EXPECT_EQ(sim_state_value("COM4", "homed"), 1);
    EXPECT_DOUBLE_EQ(sim().light_level(), 0.25) << "the attenuator moved last (COM4) sets the light";
    EXPECT_TRUE(exchange(one, "S7500\n", "S7500\r\nPosition: 7500\r\nOK\r\n"));
    EXPECT_DOUBLE_EQ(sim().light_level(), 0.75);
    EXPECT_TRUE(exchange(one, "F", "F\r\nPosition: 7500\r\nOK\r\n"));
    EXPECT_TRUE(exchange(two, "F", "F\r\n\r\nPos:2500\r\n>"));
    EXPECT_DOUBLE_EQ(sim().light_level(), 0.75) << "a report moves nothing";
}

TEST_F(Attenuators, AWrongEchoAndAMissingLineEnd)
{
    int64_t one = open("COM3"), two = open("COM4");
    ASSERT_EQ(sim().fault("COM3", "echo", 1, 1, 0, -1), SIM_OK);
    ASSERT_EQ(sim().fault("COM4", "echo", 1, 1, 0, -1), SIM_OK);
    EXPECT_TRUE(exchange(one, "S5000\n", "?5000\r\nPosition: 5000\r\nOK\r\n"));
    EXPECT_TRUE(exchange(two, "S5000\r", "?5000\r\n\r\nPos:5000\r\n>"));
    EXPECT_TRUE(exchange(one, "F", "F\r\nPosition: 5000\r\nOK\r\n")) << "one time only";

    ASSERT_EQ(sim().fault("COM3", "noeol", 1, 1, 0, -1), SIM_OK);
    ASSERT_EQ(sim().fault("COM4", "noeol", 1, 1, 0, -1), SIM_OK);
    EXPECT_TRUE(exchange(one, "F", "F\r\nPosition: 5000\r\nOK"));
    EXPECT_TRUE(exchange(two, "F", "F\r\n\r\nPos:5000"));
    ASSERT_EQ(sim().fault("COM4", "nak", 1, 1, 0, -1), SIM_OK);
    EXPECT_TRUE(exchange(two, "S1\r", "S1\r\n\r\nERR\r\n>"));
    EXPECT_EQ(sim_state_value("COM4", "position"), 5000) << "a refused command does nothing";
}

TEST_F(Attenuators, SilenceAndALateAnswer)
{
    // The kind-1 start-up reads with 20 s time-outs: a dropped answer never comes, a late one
    // (150 s: more than a second of real time after the time-out) misses it and arrives afterwards.
    // Answers that come are read within the fixture's 200 s, two seconds of real time.
    int64_t one = open("COM3", 20);
    ASSERT_EQ(sim().fault("COM3", "drop", 1, 1, 0, -1), SIM_OK);
    send(one, "F");
    EXPECT_EQ(receive(one, 1), "");
    sio_set_timeout(one, 200);
    EXPECT_TRUE(exchange(one, "F", "F\r\nPosition: 0\r\nOK\r\n"));

    sio_set_timeout(one, 20);
    ASSERT_EQ(sim().fault("COM3", "late", 1, 1, 150000, -1), SIM_OK);
    send(one, "F");
    EXPECT_EQ(receive(one, 1), "");
    sio_set_timeout(one, 200);
    EXPECT_EQ(receive(one, 20), "F\r\nPosition: 0\r\nOK\r\n");
    EXPECT_EQ(sim_log_text("COM3"), "F\nF\nF\n");
}

TEST_F(Attenuators, TheModelSurvivesAReopenedPort)
{
    int64_t one = open("COM3");
    EXPECT_TRUE(exchange(one, "S1234\n", "S1234\r\nPosition: 1234\r\nOK\r\n"));
    ASSERT_EQ(sio_close_port(&handles_.back()), 0);
    int64_t again = open("COM3");
    EXPECT_TRUE(exchange(again, "F", "F\r\nPosition: 1234\r\nOK\r\n"));
}

TEST_F(Attenuators, AHangUpDropsTheLineAndAReopenFindsANewOne)
{
    int64_t two = open("COM4", 5);
    ASSERT_EQ(sim().fault("COM4", "hangup", 1, 1, 0, -1), SIM_OK);
    // The line may drop before the port has seen the command leave: the send's result is moot.
    int32_t written = 0;
    sio_send_data(two, "S3000\r", 6, &written);
    EXPECT_EQ(receive(two, 1), "");
    int32_t more = sio_send_data(two, "F", 1, &written);
    EXPECT_TRUE(more != 0 || receive(two, 1).empty()) << "the dropped line answers nothing";
    ASSERT_EQ(sio_close_port(&handles_.back()), 0);

    int64_t again = open("COM4");
    EXPECT_TRUE(exchange(again, "F", "F\r\n\r\nPos:3000\r\n>"));
    EXPECT_EQ(std::string(sim().port(4)), std::getenv("WX_PORT_COM4")) << "the line's name stays";
}
