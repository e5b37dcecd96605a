// The Tessil controller's line protocol against a scripted peer on a pseudo-terminal: checksums and
// frames, acknowledgements and their retries, reply lines and the lines the controller sends on its
// own, silence, CR LF line ends, over-long and unexpected lines, stale answers drained before the
// next command with the controller's own lines among them kept, and the port's open (which discards
// what it held from before) and close.
#include "motion/tessil/mc_tessil_proto.h"

#include <gtest/gtest.h>

#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "motion/mc_record.h"
#include "motion/tessil/mc_tessil.h"
#include "platform/clock.h"
#include "support/eventually.h"
#include "support/pty_peer.h"
#include "support/scratch.h"
#include "support/world_speed.h"

namespace {

// A line as the controller sends it: the text, its checksum character, a carriage return.
std::string reply(const std::string &text)
{
    return text + char(mc_tessil_checksum(text.data(), uint32_t(text.size()))) + "\r";
}

// A command frame: the text, its checksum character, a line feed.
std::string frame(const std::string &text)
{
    return text + char(mc_tessil_checksum(text.data(), uint32_t(text.size()))) + "\n";
}

const std::string kAck = reply("\x06");
const std::string kNak = reply("\x15");

class TessilProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok());
        pl_set_time_scale(1.0);   // an answer is read within 2 s of real time, which a busy machine gives the peer
        mci.kind = MC_KIND_TESSIL;
        mci.handle = MC_CLOSED;
        si.motionCtrlInfo = &mci;
        ASSERT_EQ(mc_open_comm_tessil(&si, "COM9", 1, 1), 0);
    }
    void TearDown() override
    {
        peer.stop();
        peer.finish();
        mc_close_comm_tessil(&si, &mci);
        pl_set_time_scale(1.0);
    }
    int32_t send(const char *text) { return mc_tessil_send(&mci.handle, text, &mci.mcState); }
    int32_t read(uint32_t mode, const char *expected, std::string *line = nullptr)
    {
        char buf[MC_TESSIL_LINE_MAX + 1];
        int32_t length = 0;
        char code[3] = {expected[0], expected[0] ? expected[1] : '\0', '\0'};
        int32_t st = mc_tessil_read_reply(&mci.handle, buf, &length, mode, code, &mci.mcState);
        if (line)
            *line = st == 0 ? std::string(buf, size_t(length)) : std::string();
        return st;
    }

    PtyPeer peer;
    scratch::Env port{"WX_PORT_COM9", std::string(peer.device_path())};
    scratch::CapturePrint print;
    motionCtrlInfo mci{};
    sysInfo si{};
};

TEST(TessilChecksum, CharactersOfTheKnownFrames)
{
    const struct {
        std::string text;
        char checksum;
    } cases[] = {{"RS ", 'E'}, {"JE 6 ", 'E'}, {"AA 6 100 ", 'i'}, {"\x06", 'F'}, {"\x15", 'U'},
                 {"RR 3 2", 'I'}, {"FH 1 ", '\x7f'}, {"AR 0 533 ", '~'}, {"", '@'}};
    for (const auto &c : cases)
        EXPECT_EQ(char(mc_tessil_checksum(c.text.data(), uint32_t(c.text.size()))), c.checksum) << c.text;
}

TEST(TessilChecksum, CommandNames)
{
    EXPECT_STREQ(mc_tessil_cmd_name("RS"), "MC_GET_STATUS_CMD");
    EXPECT_STREQ(mc_tessil_cmd_name("APx"), "MC_SET_AXIS_POSREP_CMD");
    EXPECT_STREQ(mc_tessil_cmd_name("AA"), "MC_AXIS_ACCEL_CMD");
    EXPECT_STREQ(mc_tessil_cmd_name("QQ"), "MC_INVALID_CMD");
    EXPECT_STREQ(mc_tessil_cmd_name("  "), "MC_INVALID_CMD");
    EXPECT_STREQ(mc_tessil_cmd_name(""), "MC_INVALID_CMD");
}

TEST_F(TessilProtocol, TheStatusRequestIsFiveBytesAndItsReplyIsRead)
{
    peer.expect(std::string("RS E\n", 5)).reply(kAck + reply("RS 2 1 2 2 2 4 2"));
    peer.start();
    uint16_t status[8] = {};
    mci.axis[1].exists = 1;
    EXPECT_EQ(mc_get_status_tessil(&mci, MC_ALL_AXES, status), 0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    const uint16_t expected[8] = {2, 1, 2, 2, 2, 4, 4, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(status[i], expected[i]) << i;
}

TEST_F(TessilProtocol, FourRefusalsThenAnAcknowledgementSucceed)
{
    const std::string fd = frame("FD ");
    for (int i = 0; i < 4; ++i)
        peer.expect(fd).reply(kNak);
    peer.expect(fd).reply(kAck);
    peer.start();
    EXPECT_EQ(send("FD "), 0);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(TessilProtocol, FiveRefusalsFailAndNoSixthFrameIsSent)
{
    const std::string fd = frame("FD ");
    for (int i = 0; i < 5; ++i)
        peer.expect(fd).reply(kNak);
    peer.silent(150);
    peer.start();
    EXPECT_EQ(send("FD "), ERR_MC_RECV_FAILED);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(peer.received(), fd + fd + fd + fd + fd);
}

TEST_F(TessilProtocol, EmergencyStopAndResetLinesWhileWaitingForTheAcknowledgement)
{
    peer.expect(frame("FE ")).reply(reply("EP") + reply("EP") + kAck);
    peer.start();
    EXPECT_EQ(send("FE "), 0);
    EXPECT_EQ(mci.mcState, MC_STATE_ESTOP);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    peer.expect(frame("FE ")).reply(reply("RP 1 2 3 4 5 6") + reply("RF 2") + reply("EL") + kAck);
    peer.start();
    EXPECT_EQ(send("FE "), 0) << "reports and keys are passed over";
    EXPECT_EQ(mci.mcState, MC_STATE_RESET);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(TessilProtocol, SilenceTimesOut)
{
    const WorldSpeed wait_out(20.0);   // nothing is answered: the time-outs are waited out
    peer.silent(200);
    peer.start();
    EXPECT_EQ(send("FE "), ERR_MC_RECV_TIMEOUT);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    peer.send("RR 3 2");   // a line that stops in the middle: no line end
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR"), ERR_MC_RECV_TIMEOUT);
}

TEST_F(TessilProtocol, ReplyLinesAreCheckedByTheirChecksum)
{
    std::string line;
    peer.send("RR 3 2I\r");
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR", &line), 0);
    EXPECT_EQ(line, "RR 3 2I") << "the line keeps its checksum character";
    peer.send("RR 3 2J\r");
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR"), ERR_MC_RECV_FAILED);
    peer.send("\r");
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR"), ERR_MC_RECV_FAILED) << "an empty line";
    peer.send(reply("RP 1 2 3 4 5 6") + "RR 3 2I\n");
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR", &line), 0) << "a report before the reply is passed over";
    peer.send(reply("RP 1 2 3 4 5 6"));
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RP", &line), 0) << "unless it is the reply";
    peer.send(reply("RF 3"));
    EXPECT_EQ(read(MC_TESSIL_WAIT_ASYNC, "", &line), 0);
    EXPECT_EQ(line.substr(0, 4), "RF 3");
}

// A CR LF line end reads as the line and an empty line after it.
TEST_F(TessilProtocol, CrLfLineEndsGiveAnEmptyLine)
{
    peer.expect(frame("RR ")).reply("\x06" "F\r\nRR 3 2I\r\n");
    peer.start();
    std::string line;
    EXPECT_EQ(send("RR "), 0);
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR", &line), ERR_MC_RECV_FAILED);
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

// A line longer than 80 characters is refused and the rest of the input discarded; 80 are taken.
TEST_F(TessilProtocol, OverLongLinesAreRefusedAndTheInputDiscarded)
{
    std::string text = "RC " + std::string(76, 'n');
    peer.send(reply(text));
    std::string line;
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RC", &line), 0);
    EXPECT_EQ(line.size(), 80u);
    peer.send(reply(text + "n") + kAck);
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RC"), ERR_MC_RECV_FAILED);
    EXPECT_EQ(read(MC_TESSIL_WAIT_ACK, ""), ERR_MC_RECV_TIMEOUT) << "what followed it was discarded too";
}

TEST_F(TessilProtocol, AnUnexpectedLineDiscardsPendingInput)
{
    peer.send(reply("XX 1") + kAck);
    EXPECT_EQ(read(MC_TESSIL_WAIT_ACK, ""), ERR_MC_RECV_FAILED);
    EXPECT_EQ(read(MC_TESSIL_WAIT_ACK, ""), ERR_MC_RECV_TIMEOUT);
    peer.send(kNak);
    EXPECT_EQ(read(MC_TESSIL_WAIT_ACK, ""), ERR_MC_NAK);
    peer.send(kAck);
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RS"), ERR_MC_RECV_FAILED) << "an acknowledgement is no reply";
}

// What follows a spoilt line, and an answer that comes after the read gave up on it, are read away
// with the failure: the next command gets its own acknowledgement and reply at the first try.
TEST_F(TessilProtocol, StaleAnswersAreDrainedBeforeTheNextCommand)
{
    const struct {
        const char *what;
        double scale;
        int late_ms;               // real ms between the command and its stale answer; 0 at once
        std::string stale;         // what the controller sends for the failing command
        int32_t status;
    } cases[] = {{"a spoilt line and an acknowledgement", 5.0, 0, "XZ\r" + kAck, ERR_MC_RECV_FAILED},
                 // At scale 1 the read gives up after 2000 ms and the drain waits for 2000 ms of
                 // quiet: an answer at 3000 ms comes a second from either end.
                 {"a late acknowledgement", 1.0, 3000, kAck, ERR_MC_RECV_TIMEOUT}};
    for (const auto &c : cases) {
        pl_set_time_scale(c.scale);
        peer.expect(frame("FE "));
        if (c.late_ms > 0)
            peer.pause(c.late_ms);
        peer.reply(c.stale).expect(frame("RR "), 10000).reply(kAck + reply("RR 3 2"));
        peer.start();
        EXPECT_EQ(send("FE "), c.status) << c.what;
        std::string line;
        EXPECT_EQ(send("RR "), 0) << c.what;
        EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR", &line), 0) << c.what;
        EXPECT_EQ(line, reply("RR 3 2").substr(0, 7)) << c.what;
        EXPECT_TRUE(peer.finish()) << c.what << ": " << peer.failures();
    }
}

// With position reports on, what follows a spoilt line is drained; an emergency stop or a reset the
// controller sends after the failed read is taken among it as the reply reader takes it, never lost.
TEST_F(TessilProtocol, TheControllersOwnLinesAmongTheDrainedAreKept)
{
    const struct {
        const char *line;
        uint32_t state;
    } cases[] = {{"EP", MC_STATE_ESTOP}, {"EL", MC_STATE_RESET}};
    const std::string report = reply("RP 1 2 3 4 5 6");
    for (const auto &c : cases) {
        mci.mcState = MC_STATE_NORMAL;
        peer.expect(frame("FE ")).reply("XZ\r" + report).pause(50).reply(report + reply(c.line) + report);
        peer.start();
        EXPECT_EQ(send("FE "), ERR_MC_RECV_FAILED) << c.line;
        EXPECT_EQ(mci.mcState, c.state) << c.line;
        EXPECT_TRUE(peer.finish()) << c.line << ": " << peer.failures();
    }
}

// What the controller sent while the port was closed (after a set-up that failed, say) is no answer
// to the first command after the port is opened again.
TEST_F(TessilProtocol, TheOpenDiscardsWhatThePortHeldFromBefore)
{
    ASSERT_EQ(mc_close_comm_tessil(&si, &mci), 0);
    const std::string before = "XZ\r" + kAck + reply("RR 9 9");
    peer.send(before);
    ASSERT_TRUE(eventually([&] { return peer.queued_for_port() == before.size(); })) << "the bytes wait for the port";
    ASSERT_EQ(mc_open_comm_tessil(&si, "COM9", 1, 1), 0);
    peer.expect(frame("RR ")).reply(kAck + reply("RR 3 2"));
    peer.start();
    std::string line;
    EXPECT_EQ(send("RR "), 0);
    EXPECT_EQ(read(MC_TESSIL_WAIT_REPLY, "RR", &line), 0);
    EXPECT_EQ(line.substr(0, 6), "RR 3 2");
    EXPECT_TRUE(peer.finish()) << peer.failures();
}

TEST_F(TessilProtocol, AReplyOfAnotherAxisIsRefused)
{
    mci.axis[2].exists = 1;
    peer.expect(frame("HS 2 ")).reply(kAck + reply("HS 3 1"));
    peer.start();
    uint16_t state = 9;
    EXPECT_EQ(mc_home_state_tessil(&mci, 2, &state), ERR_MC_MISC);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(print.text(), "mc_home_state_tessil failed\n");
    EXPECT_EQ(mci.axis[2].home, 0);
}

TEST_F(TessilProtocol, OpeningAndClosingThePort)
{
    EXPECT_EQ(mc_open_comm_tessil(&si, "COM9", 1, 1), 0) << "an open port is closed and opened again";
    EXPECT_NE(mci.handle, MC_CLOSED);
    EXPECT_EQ(mc_close_comm_tessil(&si, &mci), 0);
    EXPECT_EQ(mci.handle, MC_CLOSED);
    EXPECT_EQ(mc_close_comm_tessil(&si, &mci), 0) << "a closed port";
    scratch::Env missing("WX_PORT_COM9", std::string("/nonexistent/tty"));
    EXPECT_EQ(mc_open_comm_tessil(&si, "COM9", 1, 1), ERR_MC_COMM);
    EXPECT_EQ(print.text(), "mc_open_comm_tessil() error opening COM9 err=" + std::to_string(ERR_CANT_OPEN_SERIAL) + "\n");
    EXPECT_EQ(mci.handle, MC_CLOSED);
    mci.kind = MC_KIND_PMAC;
    EXPECT_EQ(mc_open_comm_tessil(&si, "COM9", 1, 1), ERR_MC_WRONG_MC);
    EXPECT_EQ(mc_close_comm_tessil(&si, &mci), ERR_MC_WRONG_MC);
    mci.kind = MC_KIND_TESSIL;
}

}  // namespace
