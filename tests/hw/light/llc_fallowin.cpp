// The serial light attenuators of both kinds against a pseudo-terminal peer: start-ups, level
// commands, wrong echoes, silence, reopening, and the refusals of wrong kinds and closed ports.
#include "hw/light/llc_fallowin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "hw/dunlin/dunlin_regs.h"
#include "platform/clock.h"
#include "support/dunlin_board_double.h"
#include "support/pty_peer.h"
#include "support/scratch.h"
#include "support/stop_when.h"

namespace {

// The kind-2 start-up sends a lone carriage return and then discards pending input, purging both
// queues of the port; on a pseudo-terminal a byte the peer has not read yet counts as pending
// output, so the return may be purged before it is seen. The position query that follows is
// taken with or without it.
bool position_query(const std::string &line)
{
    return line == "F" || line == "\rF";
}

class Attenuator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok());
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        si.llcInstrHandle = SIO_CLOSED;
        si.llcInstrDevice = device;
        si.llc[0].llcMin = 100;
    }
    void TearDown() override
    {
        peer.stop();
        peer.finish();
        if (si.llcInstrHandle != SIO_CLOSED)
            sio_close_port(&si.llcInstrHandle);
        dunlinHwDone();
        pl_set_time_scale(1.0);
    }

    // The start-up exchanges wait 20 s (kind 1) and 40 s (kind 2) for a byte: the tests of a
    // silent device let library time run fast.
    static void hurry() { pl_set_time_scale(100.0); }

    uint16_t remembered()
    {
        uint16_t level = 0;
        EXPECT_EQ(dunlinReadLLC(&level), DUNLIN_ST_OK);
        return level;
    }

    PtyPeer peer;
    scratch::Env port{"WX_PORT_COM5", std::string(peer.device_path())};
    char device[8] = "COM5";
    DunlinBoardDouble board;
    scratch::CapturePrint print;
    sysInfo si{};
};

// ---- kind 1 (QT300MX) ----

TEST_F(Attenuator, Kind1StartUpAsksThePositionAndSendsTheLowestLevel)
{
    si.llcInstrType = 1;
    peer.expect("F").reply("F\r\nPos: 1234\r\n>\r\n").expect("S100\n").reply("S100\nLevel:100\n>\n");
    peer.start();
    EXPECT_EQ(fallowinInitLLC(&si), NO_ERROR);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_NE(si.llcInstrHandle, SIO_CLOSED) << "the port stays open for the level commands";
    EXPECT_EQ(remembered(), 100);

    termios tio{};
    ASSERT_TRUE(peer.terminal_settings(&tio));
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << "XON/XOFF off";
}

TEST_F(Attenuator, Kind1HomesWhenThePositionQueryFails)
{
    si.llcInstrType = 1;
    // No ':' in the reply fails the query at once; the home command answers.
    peer.expect("F").reply("F\r\nbusy\r\n").expect("H").reply("H\r\nHome: 0\r\nok\r\n");
    peer.expect("S100\n").reply("S100\r\n:100\r\n\r\n");
    peer.start();
    EXPECT_EQ(fallowinInitLLC(&si), NO_ERROR);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(remembered(), 100);
}

TEST_F(Attenuator, Kind1WrongEchoFailsAfterOneMoreLine)
{
    si.llcInstrType = 1;
    ASSERT_EQ(fallowin_llc_open(&si), NO_ERROR);
    ASSERT_EQ(dunlinRememberLLC(42), DUNLIN_ST_OK);
    // The echo lacks the last digit; the line after it is read, the one after that is left.
    peer.expect("S5000\n").reply("S500\r\nPos:5000\r\nleft\r\n");
    peer.start();
    EXPECT_EQ(fallowinWriteLLC(&si, 5000), ERR_LLC_INSTR_COMM);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(remembered(), 42) << "a failed exchange changes nothing";
    std::string rest(6, '\0');
    int32_t got = 0;
    sio_read_data(si.llcInstrHandle, rest.data(), 6, &got);
    EXPECT_EQ(rest.substr(0, size_t(got)), "left\r\n");
}

TEST_F(Attenuator, Kind1SilenceFailsAndLeavesThePortOpen)
{
    hurry();
    si.llcInstrType = 1;
    peer.expect("F").silent(50).expect("H", 10000);
    peer.start();
    EXPECT_EQ(fallowinInitLLC(&si), ERR_LLC_INSTR_COMM);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_NE(si.llcInstrHandle, SIO_CLOSED);
}

TEST_F(Attenuator, Kind1ReplyWithoutNumberOrWithGarbageFails)
{
    si.llcInstrType = 1;
    ASSERT_EQ(fallowin_llc_open(&si), NO_ERROR);
    const std::string replies[] = {
        "F\r\nPos: none\r\n>\r\n",                 // no number after ':'
        "F\r\nPos: 99999999999\r\n>\r\n",          // beyond 32 bits
        "F\r\n" + std::string(400, 'x') + "\r\n",   // a line no reply is that long
    };
    for (const std::string &reply : replies) {
        peer.send(reply);
        int32_t value = -5;
        EXPECT_EQ(fallowin_llc_read_reply(&si, "F", &value), ERR_LLC_INSTR_COMM) << PtyPeer::show(reply);
        EXPECT_EQ(value, -5);
        peer.read_some(20);
        sio_clear_buffer(si.llcInstrHandle);
    }
    peer.send("F\r\nPos: -17\r\n>\r\n");
    int32_t value = 0;
    EXPECT_EQ(fallowin_llc_read_reply(&si, "F", &value), NO_ERROR);
    EXPECT_EQ(value, -17);
}

TEST_F(Attenuator, StartingAgainReopensThePort)
{
    si.llcInstrType = 1;
    peer.expect("F").reply("F\r\nPos:1\r\n>\r\n").expect("S100\n").reply("S100\r\nPos:100\r\n>\r\n");
    peer.expect("F").reply("F\r\nPos:100\r\n>\r\n").expect("S100\n").reply("S100\r\nPos:100\r\n>\r\n");
    peer.start();
    ASSERT_EQ(fallowinInitLLC(&si), NO_ERROR);
    EXPECT_EQ(fallowinInitLLC(&si), NO_ERROR) << "the first port is closed, so the exclusive open succeeds";
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_NE(si.llcInstrHandle, SIO_CLOSED);
}

// ---- kind 2 (QT300MX_B) ----

TEST_F(Attenuator, Kind2StartUpSendsALoneReturnThenAsksThePosition)
{
    si.llcInstrType = 2;
    peer.expect_line('F', position_query).reply("F\r\n\r\nPos: 10\r\n");
    peer.expect("S100\r").reply("S100\r\nLevel: 100\r\n");
    peer.start();
    EXPECT_EQ(fallowinInitLLC(&si), NO_ERROR);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(remembered(), 100);
    int32_t seconds = 0;
    EXPECT_EQ(sio_get_timeout(si.llcInstrHandle, &seconds), NO_ERROR);
    EXPECT_EQ(seconds, 40);
}

TEST_F(Attenuator, Kind2EchoNotStartingLikeTheCommandIsTakenAsDone)
{
    si.llcInstrType = 2;
    ASSERT_EQ(fallowin_llc_b_open(&si), NO_ERROR);
    peer.expect("S5000\r").reply("X\r\n");
    peer.start();
    EXPECT_EQ(fallowinWriteLLC(&si, 5000), NO_ERROR);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(remembered(), 5000);
}

TEST_F(Attenuator, Kind2HomeRepliesAndFailuresCloseThePort)
{
    si.llcInstrType = 2;
    ASSERT_EQ(fallowin_llc_b_open(&si), NO_ERROR);
    struct Case {
        const char *reply;
        int32_t status;
    } cases[] = {
        {"H\r\nDone\r\n", NO_ERROR},
        {"H\r\n\r\nPos: 0\r\n", NO_ERROR},
        {"H\r\nDone.\r\n", ERR_LLC_INSTR_COMM},
        {"H\r\nPos 0\r\n", ERR_LLC_INSTR_COMM},
    };
    for (const Case &c : cases) {
        peer.send(c.reply);
        int32_t value = 0;
        EXPECT_EQ(fallowin_llc_b_read_reply(&si, "H", &value), c.status) << PtyPeer::show(c.reply);
    }

    // A start-up whose position query and homing both fail closes the port.
    peer.expect_line('F', position_query).reply("F\r\nnothing\r\n").expect("H").reply("H\r\nnope\r\n");
    peer.start();
    EXPECT_EQ(fallowin_llc_b_start(&si), ERR_LLC_INSTR_COMM);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(si.llcInstrHandle, SIO_CLOSED);
}

TEST_F(Attenuator, Kind2SilenceFailsTheStartUpAndClosesThePort)
{
    hurry();
    si.llcInstrType = 2;
    peer.expect_line('F', position_query).silent(50).expect("H", 10000);
    peer.start();
    EXPECT_EQ(fallowinInitLLC(&si), ERR_LLC_INSTR_COMM);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(si.llcInstrHandle, SIO_CLOSED);
}

TEST_F(Attenuator, Kind2FailedDiscardIsACommunicationFailure)
{
    si.llcInstrType = 2;
    ASSERT_EQ(fallowin_llc_b_open(&si), NO_ERROR);
    // Put a pipe behind the port's descriptor: the answer reads as usual, but input cannot be
    // discarded from a pipe the way it is from a terminal line.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "X\r\n", 3), 3);
    ASSERT_GE(dup2(fds[0], int(si.llcInstrHandle)), 0);
    close(fds[0]);
    int32_t value = 0;
    EXPECT_EQ(fallowin_llc_b_read_reply(&si, "S700", &value), ERR_LLC_INSTR_COMM);
    close(fds[1]);
    fallowin_llc_b_close(&si);
    EXPECT_EQ(si.llcInstrHandle, SIO_CLOSED);
}

// A device trickling junk where a reply line should come: the line is given up a second after its
// first byte, not after its 256 characters at the device's pace; a silent device's wait (40 s a byte
// for the kind-2 device) ends on the user's stop once it has lasted a second.
TEST_F(Attenuator, ATrickledLineIsGivenUpAndASilentDeviceEndsOnTheStop)
{
    si.llcInstrType = 2;
    ASSERT_EQ(fallowin_llc_b_open(&si), NO_ERROR);
    peer.expect("S700\r");
    for (int i = 0; i < 400; ++i)
        peer.reply("#").pause(300);
    peer.start();
    ASSERT_EQ(fallowin_llc_b_send(&si, "S700"), NO_ERROR);
    int32_t value = 0;
    int64_t start = pl_clock_ms();
    EXPECT_EQ(fallowin_llc_b_read_reply(&si, "S700", &value), ERR_LLC_INSTR_COMM);
    EXPECT_LT(pl_clock_ms() - start, 40000) << "the line's second, not its characters' pace";
    peer.stop();
    peer.finish();

    PtyPeer silent;
    ASSERT_TRUE(silent.ok());
    scratch::Env moved{"WX_PORT_COM5", std::string(silent.device_path())};
    fallowin_llc_b_close(&si);
    ASSERT_EQ(fallowin_llc_b_open(&si), NO_ERROR);
    silent.expect("S700\r").silent(50);
    silent.start();
    ASSERT_EQ(fallowin_llc_b_send(&si, "S700"), NO_ERROR);
    StopWhen stop([] { return true; });
    start = pl_clock_ms();
    EXPECT_EQ(fallowin_llc_b_read_reply(&si, "S700", &value), ERR_WEXHAVEN_ABORTED);
    EXPECT_LT(pl_clock_ms() - start, 40000) << "the stop, not the byte's 40 s";
    silent.stop();
    silent.finish();
}

// ---- both kinds ----

TEST_F(Attenuator, KindsPortsAndLevelsAreChecked)
{
    si.llcInstrType = 0;
    EXPECT_EQ(fallowinInitLLC(&si), NO_ERROR);
    EXPECT_EQ(print.text(), "fallowinInitLLC: No LLC hardware.  SW LLC Unavailable.\n");
    EXPECT_EQ(fallowinWriteLLC(&si, 10), NO_ERROR);

    si.llcInstrType = 3;
    EXPECT_EQ(fallowinInitLLC(&si), ERR_INVALID_LLC_INSTR);
    EXPECT_EQ(fallowinWriteLLC(&si, 10), ERR_INVALID_LLC_INSTR);

    // Each kind's functions refuse the other kind, and a closed port.
    int32_t value = 0;
    si.llcInstrType = 2;
    EXPECT_EQ(fallowin_llc_open(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(fallowin_llc_send(&si, "F"), ERR_INVALID_PARAM);
    EXPECT_EQ(fallowin_llc_b_send(&si, "F"), ERR_INVALID_PARAM) << "port closed";
    EXPECT_EQ(fallowin_llc_b_read_reply(&si, "F", &value), ERR_INVALID_PARAM);
    EXPECT_EQ(fallowin_llc_b_start(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(fallowin_llc_b_close(&si), NO_ERROR);
    si.llcInstrType = 1;
    EXPECT_EQ(fallowin_llc_b_close(&si), ERR_INVALID_PARAM);
    EXPECT_EQ(fallowin_llc_read_reply(&si, "F", &value), ERR_INVALID_PARAM);
    EXPECT_EQ(fallowin_llc_start(&si), ERR_INVALID_PARAM);

    // A port that cannot be opened.
    char missing[] = "/nonexistent/tty";
    si.llcInstrDevice = missing;
    EXPECT_EQ(fallowinInitLLC(&si), ERR_CANT_OPEN_SERIAL);
    EXPECT_EQ(si.llcInstrHandle, SIO_CLOSED);

    // Levels need the register layer, which remembers them.
    dunlinHwDone();
    EXPECT_EQ(fallowinWriteLLC(&si, 10), DUNLIN_ST_NOT_INIT);
}

}  // namespace
