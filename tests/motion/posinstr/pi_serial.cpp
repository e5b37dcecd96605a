// The serial position instruments against their simulated devices and against scripted peers:
// the HDX status words, over-long replies and the overflow clear; a reply that comes late, read away
// before the next read of each display; the Metronics reply forms and each of its complaints; the
// Heidenhain value with its blanks; the line settings of each open.
#include <gtest/gtest.h>

#include <termios.h>

#include <cmath>
#include <string>

#include "core/err.h"
#include "posinstr_world.h"
#include "support/eventually.h"
#include "support/pty_peer.h"
#include "support/world_speed.h"

namespace {

using posinstr::SerialWorld;
using posinstr::set_instrument;

class Hdx : public SerialWorld {
protected:
    void SetUp() override
    {
        SerialWorld::SetUp();
        set_instrument(&si, 2, "COM7");
        ASSERT_EQ(pi_hdx_open(&si), NO_ERROR);
        uint32_t status = 9;
        ASSERT_EQ(pi_hdx_init(&si, &status), NO_ERROR);
        ASSERT_EQ(status, HDX_STAT_OK);
    }

    // Whether the board's status word comes to the value (the clear has no answer to wait for).
    bool status_becomes(double value)
    {
        return eventually([&] { return sim_state_value("COM7", "status") == value; });
    }

    // What the board received, once it has received the text (a command without an answer may
    // still be on its way when the driver returns).
    std::string log_with(const std::string &text)
    {
        std::string log;
        eventually([&] {
            log = sim_log_text("COM7");
            return log.find(text) != std::string::npos;
        });
        return log;
    }
};

TEST_F(Hdx, StatusWordsMapToConditions)
{
    struct Case {
        uint32_t word, status;
        bool clear_sent;
    };
    const Case cases[] = {{0x300, HDX_STAT_OK, false},          {0x3FF, HDX_STAT_OK, false},
                          {0x110, HDX_STAT_NO_REF_SIG, false},  {0x120, HDX_STAT_NOT_STABLE, false},
                          {0x010, HDX_STAT_REF_SIG_ERR, false}, {0x020, HDX_STAT_NO_MEAS_SIG, false},
                          {0x220, HDX_STAT_MEAS_SIG_ERR, false}, {0x040, HDX_STAT_OVERFLOW, true},
                          {0x080, HDX_STAT_VELOCITY, false},    {0x000, HDX_STAT_OK, false}};
    for (const Case &c : cases) {
        ASSERT_TRUE(set("COM7", "status", c.word));
        sim().log_clear("COM7");
        uint32_t status = 99;
        ASSERT_EQ(hdx_read_status(&si, &status), NO_ERROR) << std::hex << c.word;
        EXPECT_EQ(status, c.status) << std::hex << c.word;
        const std::string log = c.clear_sent ? log_with("WR 1,A,#H8") : sim_log_text("COM7");
        EXPECT_EQ(log.find("WR 1,A,#H8") != std::string::npos, c.clear_sent) << log;
        if (c.clear_sent) {
            EXPECT_TRUE(status_becomes(0)) << "the clear reached the board";
        }
    }
    EXPECT_STREQ(hdx_stat_name(HDX_STAT_OVERFLOW), "HDX_STAT_OVERFLOW");
    EXPECT_STREQ(hdx_stat_name(12), "HDX_STAT_UNKNOWN");
}

TEST_F(Hdx, InitResetsTheBoardAndCountsFollowTheStage)
{
    uint32_t status = 9;
    EXPECT_DOUBLE_EQ(sim_state_value("COM7", "resets"), 1.0);
    EXPECT_DOUBLE_EQ(sim_state_value("COM7", "clears"), 1.0);
    int32_t count = -1;
    ASSERT_EQ(pi_hdx_pos(&si, &count, &status), NO_ERROR);
    EXPECT_EQ(count, 0);
    // The instrument's zero moved down a wavelength: the stage stands a wavelength higher to it.
    ASSERT_TRUE(set("COM7", "zero", -632.991528e-6));
    ASSERT_EQ(pi_hdx_pos(&si, &count, &status), NO_ERROR);
    EXPECT_EQ(count, 256);
}

// A reply longer than any the board sends is refused whole, and the next exchange is clean.
TEST_F(Hdx, AnOverlongReplyIsRefusedAndDropped)
{
    ASSERT_TRUE(set("COM7", "long_reply", 200));
    int32_t count = 0;
    uint32_t status = 0;
    EXPECT_EQ(pi_hdx_pos(&si, &count, &status), ERR_POS_INSTR_COMM);
    ASSERT_TRUE(set("COM7", "long_reply", 0));
    ASSERT_TRUE(set("COM7", "offset", 77));
    ASSERT_EQ(pi_hdx_pos(&si, &count, &status), NO_ERROR);
    EXPECT_EQ(count, 77);
    // 95 characters still make a reply.
    ASSERT_TRUE(set("COM7", "long_reply", 95));
    ASSERT_EQ(pi_hdx_pos(&si, &count, &status), NO_ERROR);
    EXPECT_EQ(count, 77);
}

TEST_F(Hdx, LineFaultsAndWrongKindsAreRefused)
{
    for (const char *fault : {"drop", "noeol", "hangup"}) {
        ASSERT_EQ(sim().fault("COM7", fault, 1, 1, 0, -1), SIM_OK);
        int32_t count = 0;
        uint32_t status = 0;
        {
            const WorldSpeed wait_out(20.0);   // the read's time-out and the drain after it
            EXPECT_EQ(pi_hdx_pos(&si, &count, &status), ERR_POS_INSTR_COMM) << fault;
        }
        // The board answers again once the line is opened anew.
        posinstr::close_port(&si);
        ASSERT_EQ(pi_hdx_open(&si), NO_ERROR);
        ASSERT_EQ(pi_hdx_init(&si, &status), NO_ERROR) << fault;
    }
    sysInfo other{};
    set_instrument(&other, 3, "COM7");
    EXPECT_EQ(pi_hdx_open(&other), ERR_INVALID_PARAM);
    EXPECT_EQ(pi_hdx_open(nullptr), ERR_INVALID_PARAM);
}

// ---- replies that come after their read gave up ----

// A reply a second after the 2-second read time-out falls well inside the failed read's drain on a
// loaded machine: at the instruments' speed a second of real time from either end.
class LateReply : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.ok()) << world.error(); }
    void TearDown() override { posinstr::close_port(&si); }

    SimWorld world{posinstr::scenario()};
    scratch::CapturePrint print;
    sysInfo si{};
};

// One position read of a display: whether it worked, and its value.
struct Read {
    bool ok;
    double value;
};

// The reply the failed read gave up on is read away with the failure: the next read returns the
// position of its own time (the display's zero moved in between), not the late one.
TEST_F(LateReply, EachDisplayReadsItsOwnPositionAfterALateOne)
{
    const struct {
        int32_t kind;
        const char *device;
        int32_t (*open)(sysInfo *);
        Read (*read)(sysInfo *);
    } cases[] = {{2, "COM7", pi_hdx_open,
                  [](sysInfo *s) {
                      int32_t count = 0;
                      uint32_t status = 99;
                      const int32_t st = pi_hdx_pos(s, &count, &status);
                      return Read{st == NO_ERROR && status == HDX_STAT_OK, double(count)};
                  }},
                 {3, "COM8", pi_heid_open,
                  [](sysInfo *s) {
                      double value = 0;
                      uint32_t status = 99;
                      const int32_t st = pi_heid_pos(s, &value, &status);
                      return Read{st == NO_ERROR && status == 0, value};
                  }},
                 {9, "COM9", pi_metronics_open, [](sysInfo *s) {
                      double mm = 0;
                      return Read{pi_metronics_pos(s, &mm) == NO_ERROR, mm};
                  }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        set_instrument(&si, c.kind, c.device);
        ASSERT_EQ(c.open(&si), NO_ERROR);
        const Read before = c.read(&si);
        ASSERT_TRUE(before.ok) << print.text();
        ASSERT_EQ(sim().fault(c.device, "late", 1, 1, 3000, -1), SIM_OK);
        EXPECT_FALSE(c.read(&si).ok) << "the reply comes after the read's time-out";
        ASSERT_EQ(sim().device_set(c.device, "zero", -1.0), SIM_OK);
        const Read after = c.read(&si);
        EXPECT_TRUE(after.ok) << print.text();
        EXPECT_NE(after.value, before.value) << "the late reply passed for the next read's";
        const Read again = c.read(&si);
        EXPECT_TRUE(again.ok);
        EXPECT_EQ(after.value, again.value);
        posinstr::close_port(&si);
    }
}

// ---- Metronics and Heidenhain replies, from a scripted peer ----

class Display : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.ok()); }
    void TearDown() override
    {
        peer.stop();
        peer.finish();
        posinstr::close_port(&si);
        pl_set_time_scale(1.0);
    }

    PtyPeer peer;
    scratch::Env port{"WX_PORT_COM6", std::string(peer.device_path())};
    scratch::CapturePrint print;
    sysInfo si{};
};

TEST_F(Display, MetronicsReplies)
{
    struct Case {
        std::string reply;
        int32_t status;
        double mm;
        std::string line;
    };
    const std::string long_reply(85, '1');
    const Case cases[] = {
        {"-  1.2500 in\r", NO_ERROR, -31.75, ""},
        {"+ 12.5000 mm\r", NO_ERROR, 12.5, ""},
        {"X: -0.5\n", NO_ERROR, -0.5, ""},
        {"   in mm \r", ERR_POS_INSTR_COMM, HUGE_VAL, "metronics_read_pos: received unexpected string \"   in mm \"\n"},
        {"\r", ERR_POS_INSTR_COMM, HUGE_VAL, "metronics_read_pos: received empty string\n"},
        {"-\xB0 1.0\r", ERR_POS_INSTR_COMM, HUGE_VAL, "metronics_read_pos: received non-ASCII character 0x176\n"},
        {"- . mm\r", ERR_POS_INSTR_COMM, HUGE_VAL, "metronics_read_pos: received invalid number \"- . mm\"\n"},
        {long_reply + "\r", ERR_POS_INSTR_COMM, HUGE_VAL, "metronics_read_pos: received more than 79 chars\n"},
    };
    std::string reply;
    peer.serve_lines('\n', [&](const std::string &) { return reply; });
    set_instrument(&si, 9, "COM6");
    ASSERT_EQ(pi_metronics_open(&si), NO_ERROR);
    for (const Case &c : cases) {
        reply = c.reply;
        print.clear();
        double mm = 0;
        EXPECT_EQ(metronics_read_pos(&si, &mm), c.status) << PtyPeer::show(c.reply);
        EXPECT_DOUBLE_EQ(mm, c.mm) << PtyPeer::show(c.reply);
        EXPECT_EQ(print.text(), c.line);
    }
}

TEST_F(Display, MetronicsSilenceIsAReadFailure)
{
    pl_set_time_scale(50.0);
    set_instrument(&si, 9, "COM6");
    ASSERT_EQ(pi_metronics_open(&si), NO_ERROR);
    double mm = 0;
    EXPECT_EQ(pi_metronics_pos(&si, &mm), ERR_POS_INSTR_COMM);
    EXPECT_EQ(print.text(), "metronics_read_pos: sio_read_data failed\n");
    EXPECT_EQ(mm, HUGE_VAL);
}

TEST_F(Display, HeidenhainBlanksAfterTheSignAreZeros)
{
    struct Case {
        std::string reply;
        uint32_t status;
        double value;
    };
    const Case cases[] = {{"+   12.345\r\n", 0, 12.345},
                          {"-    0.500\r\n", 0, -0.5},
                          {"  7.25\n", 0, 7.25},
                          {std::string(80, '1'), 1, HUGE_VAL}};
    std::string reply;
    peer.serve_lines('\x02', [&](const std::string &) { return reply; });
    set_instrument(&si, 3, "COM6");
    ASSERT_EQ(pi_heid_open(&si), NO_ERROR);
    for (const Case &c : cases) {
        reply = c.reply;
        double value = 0;
        uint32_t status = 9;
        EXPECT_EQ(pi_heid_pos(&si, &value, &status), NO_ERROR);
        EXPECT_EQ(status, c.status) << PtyPeer::show(c.reply);
        EXPECT_DOUBLE_EQ(value, c.value) << PtyPeer::show(c.reply);
    }
}

TEST_F(Display, EachOpenSetsItsLine)
{
    struct Case {
        int32_t kind;
        int32_t (*open)(sysInfo *);
        speed_t speed;
        int32_t bits, parity;
        bool xon, cts;
    };
    const Case cases[] = {{2, pi_hdx_open, B19200, 8, 0, false, false},
                          {3, pi_heid_open, B2400, 7, 2, true, false},
                          {9, pi_metronics_open, B115200, 8, 0, false, true}};
    for (const Case &c : cases) {
        set_instrument(&si, c.kind, "COM6");
        ASSERT_EQ(c.open(&si), NO_ERROR) << c.kind;
        termios t{};
        ASSERT_TRUE(peer.terminal_settings(&t));
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.kind;
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.xon) << c.kind;
        // A pseudo-terminal always carries 8 bits without parity: the port's own block tells.
        sio_state_t s{};
        ASSERT_EQ(sio_get_state(si.posInstrHandle, &s), NO_ERROR);
        EXPECT_EQ(int32_t(s.dataBits), c.bits) << c.kind;
        EXPECT_EQ(int32_t(s.parity), c.parity) << c.kind;
        EXPECT_EQ(s.ctsFlow != 0, c.cts) << c.kind;
        posinstr::close_port(&si);
    }
}

TEST_F(Display, AnOpenThatFailsLeavesThePortClosed)
{
    set_instrument(&si, 2, "COM77");
    EXPECT_EQ(pi_hdx_open(&si), ERR_POS_INSTR_COMM);
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
    set_instrument(&si, 3, "COM77");
    EXPECT_EQ(pi_heid_open(&si), ERR_POS_INSTR_COMM);
    set_instrument(&si, 9, "COM77");
    EXPECT_EQ(pi_metronics_open(&si), ERR_POS_INSTR_COMM);
    EXPECT_NE(print.text().find("pi_heid_open() failed\n"), std::string::npos);
    EXPECT_NE(print.text().find("pi_metronics_open() failed\n"), std::string::npos);
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
}

}  // namespace
