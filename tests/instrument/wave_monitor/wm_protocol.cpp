// The wave monitor's protocol: replies of the four kinds byte for byte from a scripted peer (good,
// short, NAK, garbage, silence, a count that does not fit), and the commands, status checks, laser
// and calibration against the simulated monitor on its pseudo-terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "instrument/wave_monitor/wm_cmds.h"
#include "instrument/wave_monitor/wm_comm.h"
#include "instrument/wave_monitor/wm_status.h"
#include "platform/clock.h"
#include "support/eventually.h"
#include "support/pty_peer.h"
#include "support/scratch.h"
#include "support/sim_world.h"
#include "support/stop_when.h"
#include "support/world_speed.h"

namespace {

// Kept as strings so that they can be joined to reply bytes with +.
const std::string ACK = "\x06", NAK = "\x15";

// Builds a 32-bit count as the monitor sends it, lowest byte first: 1000 (0x3E8) becomes E8 03 00
// 00.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// ---- replies from a scripted peer ----

class WmReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer_.ok());
        pl_set_time_scale(5.0);   // an answer's first byte is read within 10 s: 2 s of real time
        // The port is opened on the peer's device path, so the real serial code runs and only the
        // far end is scripted.
        ASSERT_EQ(wm_comm_open_fd(&handle_, peer_.device_path()), NO_ERROR);
    }
    void TearDown() override
    {
        wm_comm_close(&handle_);
        pl_set_time_scale(1.0);
    }
    // Sends what the monitor answers and waits until it waits for the port, as a line does.
    void answer(const std::string &bytes)
    {
        peer_.send(bytes);
        // Waiting until all the bytes are queued means a short reply is short because the peer
        // sent no more, not because the read began too early.
        ASSERT_TRUE(eventually([&] { return peer_.queued_for_port() == bytes.size(); }));
    }
    PtyPeer peer_;
    si_handle_t handle_ = SI_HANDLE_CLOSED;
    scratch::CapturePrint print_;
};

// One row: the arguments for wm_comm_read, the bytes the peer sends, and the expected outcome.
// Silence and a short reply are different errors: no first byte gives ERR_WM_TIMEOUT, a later byte
// that stays away gives ERR_WM_READ with its position counted from 1, so "ab" for a length of 3
// fails at byte 3.
struct ReplyCase {
    const char *name;
    // length is the fixed part of the reply in bytes, elem_size the bytes per counted element in
    // the size kind, and size the capacity of the caller's buffer.
    int32_t kind, length, elem_size, size;
    std::string bytes;        // what the monitor sends
    int32_t status;
    const char *detail;       // the end of the printed line ("" for success)
    std::string data;         // the reply buffer's first bytes on success
};

TEST_F(WmReplies, EachKindAndItsFailures)
{
    // In the size kind the 4 count bytes belong to the reply. A count of 3 with 2-byte elements
    // makes 4 + 6 = 10 bytes, so "size short", with 4 + 3 = 7 bytes sent, fails at byte 8. In
    // "size too big" 4 + 0x40000000 * 2 is 2147483652, more than an int32_t holds, and the message
    // gives the largest int32_t, 2147483647, instead of a wrapped negative length.
    const ReplyCase cases[] = {
        {"ack", WM_RESP_ACK, 1, 1, 1, ACK, NO_ERROR, "", ""},
        {"ack nak", WM_RESP_ACK, 1, 1, 1, NAK, ERR_WM_NAK, ": WM_RESP_ACK: received NAK\n", ""},
        {"ack garbage", WM_RESP_ACK, 1, 1, 1, "A", ERR_WM_READ,
         ": WM_RESP_ACK: invalid response 0x41, expected ACK or NAK\n", ""},
        {"ack silence", WM_RESP_ACK, 1, 1, 1, "", ERR_WM_TIMEOUT, "", ""},
        {"read", WM_RESP_READ, 3, 1, 3, "abc", NO_ERROR, "", "abc"},
        {"read short", WM_RESP_READ, 3, 1, 3, "ab", ERR_WM_READ,
         ": WM_RESP_READ: sio_read_data failed reading response byte 3 of 3\n", ""},
        {"read zero length", WM_RESP_READ, 0, 1, 3, "ab", ERR_WM_READ, ": WM_RESP_READ: invalid respLen = 0\n", ""},
        {"read ack", WM_RESP_READ_ACK, 4, 1, 4, "wxyz" + ACK, NO_ERROR, "", "wxyz"},
        {"read ack short", WM_RESP_READ_ACK, 4, 1, 4, "wx", ERR_WM_READ,
         ": WM_RESP_READ_ACK: sio_read_data failed reading response char 3 of 4\n", ""},
        {"read ack nak", WM_RESP_READ_ACK, 4, 1, 4, "wxyz" + NAK, ERR_WM_NAK, ": WM_RESP_READ_ACK: received NAK\n", ""},
        {"read ack garbage", WM_RESP_READ_ACK, 4, 1, 4, "wxyz\x7f", ERR_WM_READ,
         ": WM_RESP_READ_ACK: invalid response 0x7F, expected ACK or NAK\n", ""},
        {"read ack silence", WM_RESP_READ_ACK, 4, 1, 4, "", ERR_WM_TIMEOUT, "", ""},
        // A count of 3 elements of 2 bytes and no fixed part: 4 + 6 bytes, then the ACK.
        {"size", WM_RESP_SIZE_READ_ACK, 0, 2, 16, le32(3) + "abcdef" + ACK, NO_ERROR, "", le32(3) + "abcdef"},
        {"size nak", WM_RESP_SIZE_READ_ACK, 0, 2, 16, le32(1) + "ab" + NAK, ERR_WM_NAK,
         ": WM_RESP_SIZE_READ_ACK: received NAK\n", ""},
        {"size short", WM_RESP_SIZE_READ_ACK, 0, 2, 16, le32(3) + "abc", ERR_WM_READ,
         ": WM_RESP_SIZE_READ_ACK: sio_read_data failed reading byte 8 of 10\n", ""},
        // A count beyond the caller's buffer is drained, never written past its end.
        {"size too big", WM_RESP_SIZE_READ_ACK, 0, 2, 16, le32(0x40000000) + std::string(40, 'x') + ACK, ERR_WM_READ,
         ": WM_RESP_SIZE_READ_ACK: reply of 2147483647 bytes does not fit a buffer of 16\n", ""},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        print_.clear();
        // For the silent rows nothing is sent, and the read has to run into its first-byte
        // timeout.
        if (!c.bytes.empty())
            answer(c.bytes);
        // The filler differs from zero, so the failure check below can tell a buffer that was
        // cleared from one that was never touched.
        std::string buffer(size_t(c.size), '\xEE');
        int32_t status = wm_comm_read(handle_, buffer.data(), c.size, c.length, c.elem_size, c.kind, 1.0);
        EXPECT_EQ(status, c.status) << err_name(status) << print_.text();
        if (c.status == NO_ERROR) {
            // Only the expected bytes are compared, since a reply may be shorter than the buffer:
            // "size" fills 10 of 16.
            EXPECT_EQ(buffer.substr(0, c.data.size()), c.data);
            EXPECT_EQ(print_.text(), "");
        } else {
            // This holds even where all the data arrived before the NAK: "wxyz" must not be left
            // for a caller who overlooks the status.
            EXPECT_EQ(buffer, std::string(size_t(c.size), '\0')) << "the reply is emptied";
            std::string line = print_.text();
            EXPECT_NE(line.find(std::string("wm_comm_read: ") + err_name(c.status)), std::string::npos) << line;
            // The timeout rows have no detail, so for them only the function's name and the error
            // name are checked.
            if (*c.detail) {
                EXPECT_NE(line.find(c.detail), std::string::npos) << line;
            }
        }
        // Whatever is left of a failed reply is not taken for the next one.
        wm_flush_inp(handle_);
    }
}

TEST_F(WmReplies, CommandEndsAtACarriageReturnOfItsOwn)
{
    // The script wants the command text, then the carriage return, and only then answers with one
    // data byte, 2, closed by an ACK. The caller receives the data byte without the ACK.
    peer_.expect("RS?").expect("\r").reply(std::string(1, '\x02') + ACK).start();
    ASSERT_EQ(wm_send_ramp_status(handle_), NO_ERROR);
    uint8_t byte = 0;
    EXPECT_EQ(wm_read_ramp_status(handle_, &byte), NO_ERROR);
    EXPECT_EQ(byte, WM_RAMP_DONE);
    // Confirms the peer's side of the exchange; the status checks above cover only what the caller
    // saw.
    EXPECT_TRUE(peer_.finish()) << peer_.failures();
}

TEST_F(WmReplies, FrameGrabberStartIndexIsTheDifferenceOfTheCounters)
{
    // The reply is queued before the command goes out, so this test relies on
    // wm_get_fg_start_index not discarding pending input first. The index is the second counter
    // minus the first: 1137 - 1000 = 137.
    answer(le32(1000) + le32(1137) + ACK);
    int32_t index = -1;
    EXPECT_EQ(wm_get_fg_start_index(handle_, &index), NO_ERROR);
    EXPECT_EQ(index, 137);
    answer(le32(1137) + le32(1000) + ACK);
    EXPECT_EQ(wm_get_fg_start_index(handle_, &index), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_NE(print_.text().find("wm_get_fg_start_index: invalid fg_idx = -137\n"), std::string::npos);
    // A rejected difference leaves the caller's variable alone, so it still holds the 137 of the
    // first call.
    EXPECT_EQ(index, 137);
}

TEST_F(WmReplies, LoopStatusOtherThanZeroOrOneIsNotSent)
{
    EXPECT_EQ(wm_set_ramp_start(handle_, 2), ERR_INVALID_PARAM);
    EXPECT_EQ(print_.text(), "wm_set_ramp_start: invalid loop_status = 2\n");
    // The peer received nothing: the parameter is checked before the port is written.
    EXPECT_EQ(peer_.read_some(50), "");
}

TEST(WmOpen, AMissingPortFailsWithItsLine)
{
    scratch::CapturePrint print;
    // Starts at a value other than SI_HANDLE_CLOSED, so the check below proves that a failed open
    // resets the handle.
    si_handle_t h = 5;
    EXPECT_EQ(wm_comm_open_fd(&h, "/nonexistent/wave_monitor"), ERR_WM_COMM);
    EXPECT_EQ(h, SI_HANDLE_CLOSED);
    EXPECT_NE(print.text().find("wm_comm_open_fd: error initializing device /nonexistent/wave_monitor: "),
              std::string::npos);
}

// ---- status words ----

TEST(WmStatus, FlagsDecideTheCheck)
{
    // Read together, the rows show single bits at work: without 0x8000 the laser counts as off,
    // 0x200 is a communication error, and 0x1 means calibrated, which matters only when
    // require_cal is set. 0x3C00 sets four error bits at once, and each prints a line of its own.
    // The uncalibrated row fails without printing anything.
    struct Case {
        uint32_t flags;
        uint8_t require_cal;
        int32_t status;
        const char *lines;
    } cases[] = {
        {0x8001, 1, NO_ERROR, ""},
        {0x8201, 0, ERR_HW_FAIL, "  Comm error\n"},
        {0x00000001, 0, ERR_HW_FAIL, "  Laser not on\n"},
        {0x8000, 1, ERR_WM_INST_NOT_CALIBRATED, ""},
        {0x8000 | 0x3C00, 0, ERR_HW_FAIL, "  TEC error\n  Current error\n  Ref error\n  ADC error\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        scratch::CapturePrint print;
        wm_status_t st{};
        st.word[8] = c.flags;
        // A status passed in is judged as it stands, without asking the monitor, which is why si
        // can be null here.
        EXPECT_EQ(wm_check_status(nullptr, c.require_cal, &st), c.status);
        std::string text = print.text();
        if (*c.lines) {
            char head[64];
            // The flags are padded to eight digits, so 0x8201 is printed as 0x00008201.
            std::snprintf(head, sizeof head, "wm_check_status: status = 0x%8.8X\n", c.flags);
            EXPECT_NE(text.find(head), std::string::npos) << text;
            EXPECT_NE(text.find(c.lines), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }
    scratch::CapturePrint print;
    // With neither a status nor a si to fetch one through, the call is refused.
    EXPECT_EQ(wm_check_status(nullptr, 0, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "wm_check_status: invalid param\n");
}

TEST(WmStatus, LastSweepCheck)
{
    scratch::CapturePrint print;
    wm_status_t st{};
    st.word[8] = WM_FLAG_RAMP_VALID;
    EXPECT_EQ(wm_ramp_check(nullptr, &st), NO_ERROR);
    // The valid flag is absent and two error flags are set; together they print as 0x00000006,
    // with their names on the same line.
    st.word[8] = WM_FLAG_MODE_HOP | WM_FLAG_DAC_RAIL;
    EXPECT_EQ(wm_ramp_check(nullptr, &st), ERR_HW_FAIL);
    EXPECT_NE(print.text().find("wm_ramp_check: last ramp not valid, status = 0x00000006, Mode hop, DAC rail\n"),
              std::string::npos)
        << print.text();
}

// ---- against the simulated monitor ----

class WmModel : public ::testing::Test {
protected:
    // Called by each test instead of SetUp because the device's settings differ. The text ends
    // inside the [[devices]] entry, so the keys appended to it become settings of the simulated
    // monitor.
    void start(const std::string &keys = "")
    {
        // Ten times real time: the port's one-second waits still last a tenth of a second, room enough on a
        // loaded machine.
        std::string text = "time_scale = 10.0\n[instrument]\n[[devices]]\nmodel = \"WaveMonitor\"\ncom = 7\n" + keys;
        ASSERT_TRUE(world_.start(text)) << world_.error();
        si_clear(&si_);
        // Borrows the fixture's array; TearDown clears the pointer again once the port is closed.
        si_.wmDevice = device_;
        ASSERT_EQ(wm_comm_open(&si_), NO_ERROR);
        // Drops whatever opening the port logged, so that a test can compare the log from its
        // first command on.
        sim().log_clear("COM7");
    }
    void TearDown() override
    {
        wm_comm_close(&si_.wmHandle);
        si_.wmDevice = nullptr;
    }
    SimWorld world_;
    sysInfo si_{};
    char device_[8] = "COM7";
    scratch::CapturePrint print_;
};

TEST_F(WmModel, CalibrationValueIsSentTimesTenMillion)
{
    start();
    EXPECT_EQ(wm_set_cal_value(si_.wmHandle, 0.0123), NO_ERROR);
    // 0.0123 * 10000000 = 123000, sent as a whole number. The log spells the carriage return as a
    // backslash and an r, and ends each entry with a newline.
    EXPECT_EQ(sim_log_text("COM7"), "CL=123000\\r\n");
    EXPECT_EQ(sim_state_value("COM7", "cal_value"), 123000.0);
}

TEST_F(WmModel, RefusedLaserCommand)
{
    start();
    ASSERT_EQ(sim().fault("COM7", "nak", 1, 1, 0, -1), SIM_OK);
    EXPECT_EQ(wm_set_laser(si_.wmHandle, 1), ERR_WM_NAK);
    std::string text = print_.text();
    // Two layers report the same refusal: the reader says what came back, and the writer adds
    // which command it answered.
    EXPECT_NE(text.find("wm_comm_read: ERR_WM_NAK: WM_RESP_ACK: received NAK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("wm_comm_write_rd: error reading response to command \"LO=1\": ERR_WM_NAK\n"),
              std::string::npos)
        << text;
}

TEST_F(WmModel, LaserSwitchesAfterItsDelayOrNever)
{
    // Counts the laser queries logged since the last call and then empties the log, so that each
    // count covers one switching attempt.
    auto polls = [] {
        int n = 0;
        for (const std::string &line : sim_log_lines("COM7"))
            n += line == "LO?\\r";
        sim().log_clear("COM7");
        return n;
    };
    start("laser_delay_ms = 2500\n");
    {
        // The polls are counted against the laser's time: at real speed a busy machine holding an
        // answer back a second still leaves two polls within its 2.5 s.
        const WorldSpeed counted(1.0);
        EXPECT_EQ(wm_set_laser_with_wait(si_.wmHandle, 0), NO_ERROR);
    }
    EXPECT_EQ(sim_state_value("COM7", "laser_on"), 0.0);
    EXPECT_GE(polls(), 2) << "a poll a second while the laser takes 2.5 s";
    EXPECT_EQ(wm_set_laser_with_wait(si_.wmHandle, 1), NO_ERROR);
    EXPECT_EQ(sim_state_value("COM7", "laser_on"), 1.0);
    // Throws away the queries of switching on, which would otherwise be added to the exact count
    // at the end.
    polls();
    ASSERT_EQ(sim().device_set("COM7", "laser_stuck", 1), SIM_OK);
    EXPECT_EQ(wm_set_laser_with_wait(si_.wmHandle, 0), ERR_WM_LASER_CONTROL_TIMEOUT);
    EXPECT_NE(print_.text().find("wm_set_laser_with_wait: timeout waiting for laser to switch OFF\n"),
              std::string::npos);
    // A laser that never switches is asked exactly 10 times before the wait gives up.
    EXPECT_EQ(polls(), 10);
}

TEST_F(WmModel, CalibrationBlockIsReadAndPrinted)
{
    start("system_gain = 1.25\nmax_range = 20000\nmin_rate = 5\nmax_rate = 3000\ncal_age_s = 60\n");
    ASSERT_EQ(wm_read_calibration(&si_), NO_ERROR);
    EXPECT_EQ(si_.wmCalibrated, 1);
    EXPECT_FLOAT_EQ(si_.wmSysGain, 1.25f);
    EXPECT_FLOAT_EQ(si_.wmAdcGain[1], 1.01f);
    EXPECT_EQ(si_.wmAdcOffset[0], 2048);
    EXPECT_DOUBLE_EQ(si_.wmPhaseOffset[1], 90.5);
    // The device's range and rate settings arrive multiplied by a million: 20000 becomes 20000e6,
    // and a rate of 5 becomes 5e6.
    EXPECT_DOUBLE_EQ(si_.wmMaxTuneRange, 20000e6);
    EXPECT_DOUBLE_EQ(si_.wmMinTuneRate, 5e6);
    EXPECT_DOUBLE_EQ(si_.wmMaxTuneRate, 3000e6);
    EXPECT_EQ(si_.wmFlagsHigh & 0x4, 0x4);
    wm_print_calibration(&si_);
    std::string text = print_.text();
    EXPECT_NE(text.find("Wave monitor calibrated "), std::string::npos) << text;
    // The printout labels by letter what the array holds by index: B is wmAdcGain[1], checked as
    // 1.01 above.
    EXPECT_NE(text.find("ADC Gain B : 1.010000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ADC Offs D : 2049\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Phs Offs 23: 89.500000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("System Gain: 1.250000\n"), std::string::npos) << text;
}

TEST_F(WmModel, WithoutTheBlockOnlyTheGainAndUncalibratedKeepsTheOldValues)
{
    start("cal_block = false\nbuckets_240 = true\nsystem_gain = 0.5\n");
    // A planted value that the monitor never sends: if the read touched the ADC gains without a
    // calibration block, 7.0 would be gone.
    si_.wmAdcGain[0] = 7.0f;
    ASSERT_EQ(wm_read_calibration(&si_), NO_ERROR);
    EXPECT_FLOAT_EQ(si_.wmSysGain, 0.5f);
    EXPECT_FLOAT_EQ(si_.wmAdcGain[0], 7.0f);
    wm_print_calibration(&si_);
    EXPECT_EQ(print_.text().find("ADC Gain"), std::string::npos);

    print_.clear();
    ASSERT_EQ(sim().device_set("COM7", "not_calibrated", 1), SIM_OK);
    // A monitor without calibration is no read error: the call succeeds, and the state shows in
    // wmCalibrated and the zeroed wmCalTime, while the system gain of 0.5 stays.
    ASSERT_EQ(wm_read_calibration(&si_), NO_ERROR);
    EXPECT_EQ(si_.wmCalibrated, 0);
    EXPECT_EQ(si_.wmCalTime, 0.0);
    wm_print_calibration(&si_);
    EXPECT_EQ(print_.text(), "Wave monitor not calibrated\nSystem Gain: 0.500000\n");
}

TEST_F(WmModel, ErrorFlagsFailTheCheck)
{
    start();
    // With no status passed in, wm_check_status fetches one from the monitor through si_.
    EXPECT_EQ(wm_check_status(&si_, 1, nullptr), NO_ERROR);
    // 1 << 13 is 0x2000, one of the four bits in the 0x3C00 of the table test above.
    ASSERT_EQ(sim().device_set("COM7", "error_flags", 1 << 13), SIM_OK);
    EXPECT_EQ(wm_check_status(&si_, 1, nullptr), ERR_HW_FAIL);
    EXPECT_NE(print_.text().find("  TEC error\n"), std::string::npos);
}

TEST_F(WmModel, SilentMonitorTimesOut)
{
    start();
    ASSERT_EQ(sim().fault("COM7", "drop", 1, 1, 0, -1), SIM_OK);
    wm_status_t st{};
    EXPECT_EQ(wm_get_status(si_.wmHandle, &st), ERR_WM_TIMEOUT);
    // The fault swallows one exchange only. The second call on the same handle succeeds, so a
    // timeout leaves the port usable and needs no reopening.
    EXPECT_EQ(wm_get_status(si_.wmHandle, &st), NO_ERROR);
    EXPECT_NE(st.word[8] & WM_FLAG_LASER_ON, 0u);
}

// The user's stop ends the wait for a silent monitor's first byte once it has outlasted the answer
// time, long before its 10 s; a monitor answering at once is heard even while the stop is pending.
TEST_F(WmModel, TheUsersStopEndsOnlyAWaitBeyondTheAnswerTime)
{
    start();
    // The condition is true from the start, so the stop is already pending when the first status
    // is requested.
    StopWhen stop([] { return true; });
    wm_status_t st{};
    EXPECT_EQ(wm_get_status(si_.wmHandle, &st), NO_ERROR) << print_.text();
    ASSERT_EQ(sim().fault("COM7", "drop", 1, 1, 0, -1), SIM_OK);
    const int64_t before = pl_clock_ms();
    // The same dropped answer gives ERR_WM_TIMEOUT when no stop is pending; the different code
    // tells the caller that the user ended the wait.
    EXPECT_EQ(wm_get_status(si_.wmHandle, &st), ERR_WEXHAVEN_ABORTED) << print_.text();
    EXPECT_LT(pl_clock_ms() - before, int64_t(WM_DEFAULT_TIMEOUT_S * 1000)) << "the stop, not the 10 s";
}

}  // namespace
