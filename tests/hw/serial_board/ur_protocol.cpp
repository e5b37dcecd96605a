// The serial instrument-board protocol against the world's board models: refusals, checksum errors,
// wrong echoes and lengths, unsolicited reports, silence, late answers, line noise, slow bytes and a
// hang-up, each giving its status and messages, leaving the outputs untouched and the next exchange
// working; opening and closing the line; the names of the command codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "core/dev_events.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "core/util_time.h"
#include "hw/serial_board/qb_cmds.h"
#include "hw/serial_board/ur_protocol.h"
#include "platform/clock.h"
#include "support/board_world.h"
#include "support/pty_peer.h"
#include "support/scratch.h"
#include "support/stop_when.h"

using Lines = std::vector<std::string>;

namespace {

class Protocol : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(boards.start()) << boards.error(); }

    // The next exchange on the board works: its software version comes back.
    ::testing::AssertionResult next_works(int32_t board)
    {
        uint8_t version = 0;
        int32_t status = qb_read_sw_version(boards.record(board), &version);
        if (status != NO_ERROR || version != 13)
            return ::testing::AssertionFailure() << "the next exchange gave " << err_name(status) << ", version "
                                                 << int(version) << "\n" << print.text();
        return ::testing::AssertionSuccess();
    }

    BoardWorld boards;
    scratch::CapturePrint print;
};

// One fault on one exchange: a data query (the software version) or an acknowledged command (the
// light level), what it gives, what is printed and how often the request went out.
struct FaultCase {
    int32_t board;
    bool data;            // the software version (else the light level, acknowledged)
    const char *kind;
    int64_t times;
    int64_t value;
    int32_t status;
    std::string printed;
    size_t sendings;
};

}  // namespace

TEST_F(Protocol, EachFaultGivesItsStatusAndMessagesAndTheNextExchangeWorks)
{
    const std::string sw = "ur_writeQB failed: cmd=QB2_SW_VERSION_CMD\n";
    const std::string llc = "ur_writeQB failed: cmd=QB2_LLC_SET_CMD\n";
    const FaultCase cases[] = {
        // refused twice, then acknowledged; three refusals
        {IB_HVT, false, "nak", 2, 0, NO_ERROR, "", 3},
        {IB_HVT, false, "nak", 3, 0, ERR_QB_RECV_FAILED, llc, 3},
        // a bad checksum is sent again; three fail
        {IB_HVT, true, "checksum", 1, 0, NO_ERROR, "ur_readQB: checksum err recv 42 calc 41\n", 2},
        {IB_HVT, true, "checksum", 3, 0, ERR_QB_RECV_FAILED,
         "ur_readQB: checksum err recv 42 calc 41\nur_readQB: checksum err recv 42 calc 41\n"
         "ur_readQB: checksum err recv 42 calc 41\n" + sw, 3},
        // a wrong echo fails at once, a data reply and an acknowledgement alike
        {IB_HVT, true, "echo", 1, 0, ERR_QB_RECV_FAILED, "ur_writeQB: recvd invalid resp  wanted 28  got 29\n" + sw, 1},
        {IB_HVT, false, "echo", 1, 0, ERR_QB_RECV_FAILED, llc, 1},
        // reports before the answer are passed over; three of them end the read
        {IB_HVT, true, "report", 1, 2 * 256 + 135, NO_ERROR, "", 1},
        {IB_HVT, true, "report", 1, 3 * 256 + 135, ERR_QB_RECV_FAILED, "ur_readQB: received unsolicited info\n" + sw, 1},
        {IB_TRU, true, "report", 1, 139, NO_ERROR, "", 1},
        {IB_TRU, true, "report", 1, 3 * 256 + 129, ERR_QB_RECV_FAILED,
         "ur_readQB: received unsolicited info\nur_writeQB failed: cmd=TRU_SW_VERSION_CMD\n", 1},
        {IB_VOVE, true, "report", 1, 2 * 256 + 156, NO_ERROR, "", 1},
        // silence, and an answer that comes late but within 10 seconds
        {IB_HVT, true, "drop", 1, 0, ERR_QB_RECV_TIMEOUT, "ur_readQB: timed out on first byte, respType=2\n" + sw, 1},
        {IB_HVT, false, "drop", 1, 0, ERR_QB_RECV_TIMEOUT, "ur_readQB: timed out on first byte, respType=1\n" + llc, 1},
        {IB_HVT, true, "late", 1, 8000, NO_ERROR, "", 1},
        // a LEN no board sends (0, 200 = -56) is line noise: drained, and the request sent again
        {IB_HVT, true, "length", 1, 0, NO_ERROR, "ur_readQB: invalid length 0\n", 2},
        {IB_HVT, false, "length", 3, 200, ERR_QB_RECV_FAILED,
         "ur_readQB: invalid length -56\nur_readQB: invalid length -56\nur_readQB: invalid length -56\n" + llc, 3},
        // a data reply of another length fills nothing; an acknowledgement of any length is one
        {IB_HVT, true, "length", 1, 4, ERR_QB_RECV_FAILED, "ur_writeQB: recvd invalid length  wanted 3  got 4\n" + sw, 1},
        {IB_HVT, false, "length", 1, 5, NO_ERROR, "", 1},
        // garbled bytes: a LEN of '#' whose bytes never come
        {IB_HVT, true, "garble", 1, 0, ERR_QB_RECV_TIMEOUT, "ur_readQB: sio_read_data failed\n" + sw, 1},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " x" + std::to_string(c.times) + " value " + std::to_string(c.value) +
                     " on " + BoardWorld::device(c.board));
        ASSERT_TRUE(boards.fault(c.board, c.kind, 1, c.times, c.value));
        print.clear();
        boards.forget();
        sysInfo *si = boards.record(c.board);
        uint8_t out = 0x77;
        int32_t status = c.data ? qb_read_sw_version(si, &out) : qb_write_llc(si, 10);
        EXPECT_EQ(status, c.status) << err_name(status);
        EXPECT_EQ(print.text(), c.printed);
        EXPECT_EQ(boards.sent(c.board).size(), c.sendings);
        if (c.data) {
            EXPECT_EQ(out, c.status == NO_ERROR ? 13 : 0x77) << "outputs are written only on success";
        }
        EXPECT_TRUE(next_works(c.board));
    }
}

TEST_F(Protocol, TheFirstByteWaitsTenSecondsAndPutsThePortsTimeOutBack)
{
    sysInfo *hvt = boards.record(IB_HVT);
    int32_t before = 0;
    ASSERT_EQ(sio_get_timeout(hvt->instrHandle, &before), NO_ERROR);
    ASSERT_TRUE(boards.fault(IB_HVT, "drop"));
    int64_t start = pl_clock_ms();
    uint8_t version = 0;
    EXPECT_EQ(qb_read_sw_version(hvt, &version), ERR_QB_RECV_TIMEOUT);
    EXPECT_GE(pl_clock_ms() - start, 10000);
    int32_t after = 0;
    ASSERT_EQ(sio_get_timeout(hvt->instrHandle, &after), NO_ERROR);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after, 2) << "the port's own read time-out";
}

// A silent board: the user's stop ends the 10 s wait for the first byte once it has outlasted the
// port's read time-out, and a board that answers at once is heard even while the stop is pending.
TEST_F(Protocol, TheUsersStopEndsOnlyAFirstByteWaitBeyondTheAnswerTime)
{
    sysInfo *hvt = boards.record(IB_HVT);
    StopWhen stop([] { return true; });
    uint8_t version = 0;
    EXPECT_EQ(qb_read_sw_version(hvt, &version), NO_ERROR) << print.text();
    EXPECT_EQ(version, 13);
    ASSERT_TRUE(boards.fault(IB_HVT, "drop"));
    print.clear();
    const int64_t start = pl_clock_ms();
    EXPECT_EQ(qb_read_sw_version(hvt, &version), ERR_WEXHAVEN_ABORTED) << print.text();
    EXPECT_LT(pl_clock_ms() - start, 10000) << "the stop, not the 10 s";
    EXPECT_EQ(print.text().find("timed out on first byte"), std::string::npos) << print.text();
}

// A board that never falls quiet (a byte every 20 ms of world time, a fifth of the clear's quiet
// time; the world at a speed where that quiet time is real time a busy machine gives the reader):
// the clear of its line fails with its message on a line of its own.
TEST(ProtocolClear, TheClearOfALineThatNeverFallsQuietSaysSoOnALineOfItsOwn)
{
    BoardWorld boards(2.0);
    ASSERT_TRUE(boards.start()) << boards.error();
    scratch::CapturePrint print;
    sysInfo *hvt = boards.record(IB_HVT);
    ASSERT_TRUE(boards.fault(IB_HVT, "trickle", 1, 0, 20));
    uint8_t version = 0;
    EXPECT_NE(qb_read_sw_version(hvt, &version), NO_ERROR);   // its request sets the trickle off
    print.clear();
    EXPECT_EQ(ur_clearQB(&hvt->instrHandle), ERR_QB_COMM);
    EXPECT_EQ(print.text(), "sio_clear_buffer failed.\n");
}

namespace {

// A world slow enough that a late answer 500 ms after the 10-second wait is well inside the 2-second
// quiet window of the drain on a loaded machine (a quarter of a real second after the time-out).
class ProtocolLate : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(boards.start()) << boards.error(); }
    BoardWorld boards{4.0};
    scratch::CapturePrint print;
};

}  // namespace

// An answer later than 10 seconds misses its exchange; it is not taken for the next one's: the
// exchange that timed out reads the line until it has been quiet for the port's 2-second answer time.
TEST_F(ProtocolLate, AnAnswerAfterItsTimeOutIsNotTheNextOnes)
{
    sysInfo *hvt = boards.record(IB_HVT);
    ASSERT_TRUE(boards.set(IB_HVT, "power_check", 5));
    ASSERT_TRUE(boards.fault(IB_HVT, "late", 1, 1, 10500));
    uint8_t code = 0;
    EXPECT_EQ(qb_powerChk(hvt, &code), ERR_QB_RECV_TIMEOUT);
    uint8_t version = 0;
    EXPECT_EQ(qb_read_sw_version(hvt, &version), NO_ERROR) << print.text();
    EXPECT_EQ(version, 13);
    EXPECT_EQ(boards.sent(IB_HVT), (Lines{bytes("02 31 31"), bytes("02 1C 1C")}));
}

// The register read that timed out has drained its own late answer before it returns, so the next
// read answers its own register, not the one before it; the wait after the time-out lasts until the
// line has been quiet for the answer time after the late bytes.
TEST_F(ProtocolLate, ALateRegisterAnswerIsDrainedBeforeTheNextRead)
{
    sysInfo *hvt = boards.record(IB_HVT);
    ASSERT_EQ(qb_write_io(hvt, 4097, 171), NO_ERROR);
    ASSERT_EQ(qb_write_io(hvt, 4098, 22), NO_ERROR);
    ASSERT_TRUE(boards.fault(IB_HVT, "late", 1, 1, 10500));
    uint8_t value = 0x77;
    int64_t start = pl_clock_ms();
    EXPECT_EQ(qb_read_io(hvt, 4097, &value), ERR_QB_RECV_TIMEOUT);
    EXPECT_GE(pl_clock_ms() - start, 10500 + 2000) << "quiet for the answer time after the late answer";
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(qb_read_io(hvt, 4098, &value), NO_ERROR) << print.text();
    EXPECT_EQ(value, 22);
}

// The issue's own road: the second read is late too; it times out as well, never reads 171.
TEST_F(ProtocolLate, TwoLateRegisterReadsBothTimeOut)
{
    sysInfo *hvt = boards.record(IB_HVT);
    ASSERT_EQ(qb_write_io(hvt, 4097, 171), NO_ERROR);
    ASSERT_TRUE(boards.fault(IB_HVT, "late", 1, 2, 10500));
    uint8_t value = 0x77;
    EXPECT_EQ(qb_read_io(hvt, 4097, &value), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(qb_read_io(hvt, 4098, &value), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(qb_read_io(hvt, 4097, &value), NO_ERROR) << print.text();
    EXPECT_EQ(value, 171);
}

// A register reply that names another address answers some other request: it fills nothing.
TEST_F(Protocol, ARegisterReplyForAnotherAddressIsRefused)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    scratch::Env port("WX_PORT_COM78", std::string(peer.device_path()));
    sysInfo *hvt = boards.record(IB_HVT);
    ASSERT_EQ(ur_closeQB(&hvt->instrHandle), NO_ERROR);
    char device[] = "COM78";
    char *kept = hvt->instrDevice;
    hvt->instrDevice = device;
    ASSERT_EQ(ur_initQB(hvt), NO_ERROR) << print.text();
    // read 0x1002; the answer is 0x1001's, then 0x1002's own
    const std::string request("\x04\x34\x10\x02\x46", 5);
    peer.expect(request).reply(std::string("\x05\x34\x10\x01\xAB\xF0", 6));
    peer.expect(request).reply(std::string("\x05\x34\x10\x02\x16\x5C", 6));
    peer.start();
    uint8_t value = 0x77;
    EXPECT_EQ(qb_read_io(hvt, 0x1002, &value), ERR_QB_RECV_FAILED);
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(print.text(), "qb_read_io: reply for address 0x1001, wanted 0x1002\n");
    EXPECT_EQ(qb_read_io(hvt, 0x1002, &value), NO_ERROR) << print.text();
    EXPECT_EQ(value, 0x16);
    EXPECT_TRUE(peer.finish()) << peer.failures();
    EXPECT_EQ(ur_closeQB(&hvt->instrHandle), NO_ERROR);
    hvt->instrDevice = kept;
}

TEST_F(Protocol, AfterAHangUpTheLineOpensAgain)
{
    sysInfo *tru = boards.record(IB_TRU);
    ASSERT_TRUE(boards.fault(IB_TRU, "hangup"));
    uint8_t version = 0;
    int32_t status = qb_read_sw_version(tru, &version);
    EXPECT_TRUE(status == ERR_QB_RECV_TIMEOUT || status == ERR_QB_SEND_FAILED) << err_name(status);
    EXPECT_EQ(ur_closeQB(&tru->instrHandle), NO_ERROR);
    ASSERT_EQ(ur_initQB(tru), NO_ERROR) << print.text();
    EXPECT_TRUE(next_works(IB_TRU));
}

TEST_F(Protocol, OpeningAndClosingTheLine)
{
    sysInfo *tfx = boards.record(IB_TFX);
    EXPECT_TRUE(dev_device_present(tfx->instrHandle)) << "the board is in the device table";
    si_handle_t handle = tfx->instrHandle;
    EXPECT_EQ(ur_closeQB(&tfx->instrHandle), NO_ERROR);
    EXPECT_EQ(tfx->instrHandle, SI_HANDLE_CLOSED);
    EXPECT_FALSE(dev_device_present(handle));
    EXPECT_EQ(ur_closeQB(&tfx->instrHandle), ERR_INVALID_PARAM);
    EXPECT_EQ(ur_closeQB(nullptr), ERR_INVALID_PARAM);

    // A port that cannot be opened: nothing to close, ERR_QB_COMM whatever the cause.
    char missing[] = "COM77";
    tfx->instrDevice = missing;
    scratch::Env port("WX_PORT_COM77", "/nonexistent/tty");
    EXPECT_EQ(ur_initQB(tfx), ERR_QB_COMM);
    EXPECT_EQ(print.text(), "ur_initQB: error initializing COM77: ERR_CANT_OPEN_SERIAL\n");
    EXPECT_EQ(tfx->instrHandle, SI_HANDLE_CLOSED);

    sysInfo dunlin{};
    dunlin.instrBdType = IB_DUNLIN;
    EXPECT_EQ(ur_initQB(&dunlin), ERR_WRONG_INSTR_BOARD);
}

TEST_F(Protocol, RequestsWithoutAndWithOneDataByte)
{
    sysInfo *vove = boards.record(IB_VOVE);
    ASSERT_EQ(qb_reset_uart(vove), NO_ERROR);
    ASSERT_EQ(qb_ramp_start(vove, 200), ERR_QB_RECV_FAILED) << "an empty slot is refused";
    EXPECT_EQ(boards.sent(IB_VOVE), (Lines{bytes("02 1C 1C"), bytes("03 27 C8 EF"), bytes("03 27 C8 EF"),
                                           bytes("03 27 C8 EF")}));
    EXPECT_EQ(ur_checksum(reinterpret_cast<const uint8_t *>("\x27\xC8"), 2), 0xEF);
}

TEST_F(Protocol, ANameForEveryCode)
{
    struct Case {
        int32_t board;
        int32_t code;
        const char *name;
    } cases[] = {
        {IB_TRU, 29, "TRU_FKEY_CMD"},      {IB_TRU, 42, "TRU_SHUTTER_OUTPUT_CMD"}, {IB_TRU, 0, "INVALID_PARAM"},
        {IB_TRU, 43, "INVALID_PARAM"},     {IB_VOVE, 58, "QB1_TURRETPOS_REPORT_CMD"}, {IB_VOVE, 200, "QB1_INVALID_CMD"},
        {IB_HVT, 62, "QB2_RS_MOVING_CMD"}, {IB_HVT, 63, "QB2_INVALID_CMD"},     {IB_TFX, 41, "TFX_CUSTOM_CAMERA_CMD"},
        {IB_TFX, 42, "TFX_INVALID_CMD"},   {IB_VOVE, -1, "QB1_INVALID_CMD"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(ur_cmd_str(boards.record(c.board)->instrHandle, c.code), c.name) << c.board << " " << c.code;
    EXPECT_STREQ(ur_cmd_str(123456, 1), "INVALID_PARAM") << "no record holds the handle";
    sysInfo *tfx = boards.record(IB_TFX);
    tfx->instrBdType = IB_CAN;
    EXPECT_STREQ(ur_cmd_str(tfx->instrHandle, 1), "");
    EXPECT_EQ(print.text(), "ur_cmd_str: unknown instrBdType\n");
    tfx->instrBdType = IB_TFX;
}

// Bytes that come slowly: within the line's 100 ms between bytes they make a frame; slower, the read
// fails and drains the rest of them, so that they do not spoil the next exchange. (At the real clock rate, so that the
// gaps are far from the line's interval either way.)
TEST(ProtocolGaps, SlowBytesWithinAndBeyondTheLinesInterval)
{
    BoardWorld boards(1.0);
    ASSERT_TRUE(boards.start()) << boards.error();
    scratch::CapturePrint print;
    sysInfo *tfx = boards.record(IB_TFX);
    uint8_t version = 0;
    ASSERT_TRUE(boards.fault(IB_TFX, "gap", 1, 1, 10));
    EXPECT_EQ(qb_read_sw_version(tfx, &version), NO_ERROR);
    EXPECT_EQ(version, 13);
    ASSERT_TRUE(boards.fault(IB_TFX, "gap", 1, 1, 150));
    version = 0x77;
    EXPECT_EQ(qb_read_sw_version(tfx, &version), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(version, 0x77);
    EXPECT_EQ(print.text(), "ur_readQB: sio_read_data failed\nur_writeQB failed: cmd=TFX_SW_VERSION_CMD\n");
    print.clear();
    // The read that failed has drained the rest of the slow answer: the next works at once.
    EXPECT_EQ(qb_read_sw_version(tfx, &version), NO_ERROR) << print.text();
    EXPECT_EQ(version, 13);
    for (int64_t gap : {200, 600}) {
        SCOPED_TRACE("gap " + std::to_string(gap) + " ms");
        ASSERT_TRUE(boards.fault(IB_TFX, "gap", 1, 1, gap));
        EXPECT_EQ(qb_read_sw_version(tfx, &version), ERR_QB_RECV_TIMEOUT);
        print.clear();
        version = 0;
        EXPECT_EQ(qb_read_sw_version(tfx, &version), NO_ERROR) << print.text();
        EXPECT_EQ(version, 13);
    }
}
