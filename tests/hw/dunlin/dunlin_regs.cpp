// Dunlin register layer against a register-device double of the board: start-up and shut-down,
// register operations and shadows, PZT ramps and power, zoom moves, ramp memory and ramp start.
#include "hw/dunlin/dunlin_regs.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/dunlin_board_double.h"
#include "support/scratch.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The board's 16-bit PZT output word of a 14-bit output value.
uint16_t pzt_word(int v)
{
    // Going through int16_t keeps the sign bits: -8192 becomes 0xE000 and -7692 becomes 0xE1F4.
    return static_cast<uint16_t>(int16_t(v));
}

// For tests that take a started layer for granted. Those that look at the start-up or shut-down
// itself use the DunlinRegsLife suite and make their own board, because SetUp would already have
// run the start-up here.
class DunlinRegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zoom polls sleep 250 ms each: let library time run fast.
        pl_set_time_scale(1000.0);
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        board.clear_log();
    }
    void TearDown() override
    {
        board.fail = nullptr;
        dunlinHwDone();
        pl_set_time_scale(1.0);
    }

    DunlinBoardDouble board;
    scratch::CapturePrint print;
};

TEST(DunlinRegsLife, StartUpSetsEveryOutputToRest)
{
    DunlinBoardDouble board;
    scratch::CapturePrint print;
    CaptureStdout();
    ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(dunlinIsInit());
    EXPECT_TRUE(dunlinBoardOpen());

    // Motor and ramp control cleared, the two PZT faults and the zoom over-current cleared (each
    // clear acting once), the PZT output at its lowest, the light level at 0.
    std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {0, 0x00}, {1, 0x00}, {1, 0x08}, {1, 0x20}, {0, 0x08}, {14, 0x00}, {15, 0xE0}, {12, 0x00}, {13, 0x00},
    };
    // The count is asserted first, so the loop cannot read past the log. The order matters as
    // well: the low byte goes before the high one, 0x00 then 0xE0 for the output -8192. The light
    // level here is the board's raw 0, whereas level 0 of dunlin_write_llc goes out as 0x0FFF.
    ASSERT_EQ(board.log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(board.log[i].write) << i;
        EXPECT_EQ(board.log[i].reg, expected[i].first) << i;
        EXPECT_EQ(board.log[i].value, expected[i].second) << i;
    }
    int16_t pzt = 0;
    EXPECT_EQ(dunlinReadPztDac(&pzt), DUNLIN_ST_OK);
    EXPECT_EQ(pzt, -8192);
    // The start-up does not ask where the zoom is, so the first move drives the motor whichever
    // position is wanted.
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_UNKNOWN);
    EXPECT_EQ(dunlinHwDone(), DUNLIN_ST_OK);
    EXPECT_FALSE(dunlinBoardOpen());
}

TEST(DunlinRegsLife, FailedStartUpNamesItsStepAndClosesTheBoard)
{
    struct Case {
        bool write;
        uint32_t reg;
        // Which write to the register fails, counted from 0. Register 1 is written three times at
        // start-up: control, stack fault clear (0x08), ground fault clear (0x20), so 1 and 2 pick
        // the two clears.
        int nth;
        const char *line;
    } cases[] = {
        {true, 0, 0, "dunlinHwInit: motorControl init failed\n"},
        {true, 1, 0, "dunlinHwInit: rampControl init failed\n"},
        {true, 1, 1, "dunlinHwInit: dunlinClearStackFault failed\n"},
        {true, 1, 2, "dunlinHwInit: dunlinClearGroundFault failed\n"},
        {true, 0, 1, "dunlinHwInit: dunlinZoomClearOC failed\n"},
        {true, 15, 0, "dunlinHwInit: dunlinWritePztDac failed\n"},
        {true, 13, 0, "dunlinHwInit: dunlinWriteLLC failed\n"},
    };
    scratch::CapturePrint print;
    for (const Case &c : cases) {
        // A new double for each case starts the write count from 0, and it is gone again before
        // the next one is made.
        DunlinBoardDouble board;
        board.fail_from(c.write, c.reg, c.nth);
        CaptureStdout();
        EXPECT_EQ(dunlinHwInit(), DUNLIN_ST_NOT_INIT) << c.line;
        EXPECT_EQ(GetCapturedStdout(), c.line);
        EXPECT_FALSE(dunlinIsInit()) << c.line;
        // A failed start-up has to close the board it opened, and the layer then refuses its
        // operations just as if it had never been started.
        EXPECT_FALSE(dunlinBoardOpen()) << c.line;
        uint8_t v = 0;
        EXPECT_EQ(dunlinReadBoardType(&v), DUNLIN_ST_NOT_INIT) << c.line;
    }

    // No board at all.
    print.clear();
    CaptureStdout();
    // The doubles of the loop are gone, so the open itself fails. The step goes to stdout and the
    // system error to the print capture, which is why both are checked.
    EXPECT_EQ(dunlinHwInit(), DUNLIN_ST_NOT_INIT);
    EXPECT_EQ(GetCapturedStdout(), "dunlinHwInit: rtio_open failed\n");
    EXPECT_EQ(print.text(), "rtio_open failed: win_err = 2\n");
    EXPECT_FALSE(dunlinIsInit());
}

TEST(DunlinRegsLife, EveryOperationNeedsTheStartUp)
{
    // A board is present but dunlinHwInit is not called, so the refusals below come from the
    // missing start-up and not from a missing board. The empty log at the end shows the check
    // comes before any access.
    DunlinBoardDouble board;
    uint8_t b = 0, b2 = 0, mask = 0;
    uint16_t w = 0;
    int16_t s = 0;
    std::vector<std::pair<const char *, std::function<int32_t()>>> ops = {
        {"dunlinMotorCtrl", [] { return dunlinMotorCtrl(1, 1); }},
        {"dunlinRampCtrl", [] { return dunlinRampCtrl(1, 1); }},
        {"dunlinReadBoardType", [&] { return dunlinReadBoardType(&b); }},
        {"dunlinReadVersions", [&] { return dunlinReadVersions(&b, &b2); }},
        {"dunlinReadZoomAt0", [&] { return dunlinReadZoomAt0(&b); }},
        {"dunlinZoomStop", [] { return dunlinZoomStop(); }},
        {"dunlinWriteShutter", [] { return dunlinWriteShutter(1); }},
        {"dunlinWriteLLC", [] { return dunlinWriteLLC(5); }},
        {"dunlinReadLLC", [&] { return dunlinReadLLC(&w); }},
        {"dunlinRememberLLC", [] { return dunlinRememberLLC(5); }},
        {"dunlinReadHvOn", [&] { return dunlinReadHvOn(&b); }},
        {"dunlinWritePztDac", [] { return dunlinWritePztDac(0); }},
        {"dunlinReadPztDac", [&] { return dunlinReadPztDac(&s); }},
        {"dunlinReadPzt", [&] { return dunlinReadPzt(&s); }},
        {"dunlinPztDacRamp", [] { return dunlinPztDacRamp(0); }},
        {"dunlinPztPower", [] { return dunlinPztPower(1); }},
        {"dunlinZoomCtrl", [] { return dunlinZoomCtrl(0); }},
        {"dunlinReadRampFaults", [&] { return dunlinReadRampFaults(&mask); }},
        {"dunlinRampLoad", [] { uint16_t p = 0; return dunlinRampLoad(0, 1.0, 1, 1, &p); }},
        {"dunlinRampStart", [] { return dunlinRampStart(0); }},
    };
    for (auto &[name, op] : ops)
        EXPECT_EQ(op(), DUNLIN_ST_NOT_INIT) << name;
    EXPECT_TRUE(board.log.empty());
    EXPECT_EQ(dunlinHwDone(), DUNLIN_ST_OK) << "shut-down of a layer that never started";
}

TEST_F(DunlinRegs, ControlShadowsKeepStickyBitsAndDropOneShots)
{
    // The over-current clear of the start-up stays in the motor shadow.
    EXPECT_EQ(dunlinWriteShutter(1), DUNLIN_ST_OK);
    // 0x10 opens the shutter and 0x08 is the kept over-current clear. The control registers are
    // written whole from a remembered copy, so a change to one bit sends the others along
    // unchanged.
    EXPECT_EQ(board.last_write(0), 0x18);
    EXPECT_EQ(dunlinWriteShutter(0), DUNLIN_ST_OK);
    EXPECT_EQ(board.last_write(0), 0x08);
    EXPECT_EQ(dunlinWriteShutter(2), DUNLIN_ST_OK) << "only 1 opens";
    EXPECT_EQ(board.last_write(0), 0x08);

    // One-shot ramp bits are written once and not kept.
    EXPECT_EQ(dunlinClearStackFault(), DUNLIN_ST_OK);
    EXPECT_EQ(board.last_write(1), 0x08);
    EXPECT_EQ(dunlinWriteLLCRange(1), DUNLIN_ST_OK);
    // 0x80 alone: the 0x08 of the stack fault clear just before is gone. A kept clear bit would go
    // out again with each later write.
    EXPECT_EQ(board.last_write(1), 0x80);
    EXPECT_EQ(dunlinRampCtrlBit2(1), DUNLIN_ST_OK);
    EXPECT_EQ(dunlinRampCtrlBit4(1), DUNLIN_ST_OK);
    EXPECT_EQ(board.last_write(1), 0x94);
    EXPECT_EQ(dunlinClearGroundFault(), DUNLIN_ST_OK);
    // 0x94 is 0x80, 0x10 and 0x04 together. The ground fault clear adds 0x20 for this one write,
    // and the next byte, 0x90, has lost it along with the 0x04 switched off there.
    EXPECT_EQ(board.last_write(1), 0xB4);
    EXPECT_EQ(dunlinRampCtrlBit2(0), DUNLIN_ST_OK);
    EXPECT_EQ(board.last_write(1), 0x90);

    // A failed write still moves the shadow.
    board.fail_from(true, 1);
    // The range bit 0x80 is dropped from the remembered 0x90 although the write fails. The next
    // write to the register, for another bit, then sends 0x10 and so carries the lost change too.
    EXPECT_EQ(dunlinWriteLLCRange(0), DUNLIN_ST_REG_FAIL);
    board.fail = nullptr;
    EXPECT_EQ(dunlinRampCtrlBit2(0), DUNLIN_ST_OK);
    EXPECT_EQ(board.last_write(1), 0x10);

    // Light level: low byte, then high byte, remembered once written.
    EXPECT_EQ(dunlinWriteLLC(0x0ABC), DUNLIN_ST_OK);
    EXPECT_EQ(board.writes_to(12).back(), 0xBC);
    EXPECT_EQ(board.writes_to(13).back(), 0x0A);
    uint16_t llc = 0;
    EXPECT_EQ(dunlinReadLLC(&llc), DUNLIN_ST_OK);
    EXPECT_EQ(llc, 0x0ABC);
    // The low byte 0x07 has gone out when the high byte fails. The level is remembered after both
    // bytes are written, so the read still gives 0x0ABC.
    board.fail_from(true, 13);
    EXPECT_EQ(dunlinWriteLLC(7), DUNLIN_ST_REG_FAIL);
    EXPECT_EQ(dunlinReadLLC(&llc), DUNLIN_ST_OK);
    EXPECT_EQ(llc, 0x0ABC) << "a level that was not written is not remembered";
}

TEST_F(DunlinRegs, StatusBitsReadAsTheBoardShowsThem)
{
    // Most bits read as they stand. Coherence, the two supplies and the high voltage are inverted:
    // the controller bit 0x40 set means no fault, and the high-voltage bit 0x40 of the ramp status
    // clear means on.
    struct Case {
        const char *name;
        std::function<int32_t(uint8_t *)> read;
        uint8_t *reg;        // which of the board's read registers
        uint8_t value;
        uint8_t expected;
    } cases[] = {
        {"zoom at 0", dunlinReadZoomAt0, &board.motorStatus, 0xC4, 1},
        {"zoom at 0 clear", dunlinReadZoomAt0, &board.motorStatus, 0xC8, 0},
        {"zoom at 1", dunlinReadZoomAt1, &board.motorStatus, 0xC8, 1},
        {"zoom over-current", dunlinReadZoomOC, &board.motorStatus, 0xD0, 1},
        {"coherence bit set: 0", dunlinReadCoherence, &board.motorStatus, 0xE0, 0},
        {"coherence bit clear: 1", dunlinReadCoherence, &board.motorStatus, 0xC0, 1},
        {"controller supply good", dunlinReadCtrlrFault, &board.motorStatus, 0xC0, 0},
        {"controller supply fault", dunlinReadCtrlrFault, &board.motorStatus, 0x80, 1},
        {"instrument supply fault", dunlinReadInstFault, &board.motorStatus, 0x40, 1},
        {"surface filter", dunlinReadSurfaceFilter, &board.opticsStatus, 0x02, 1},
        {"shutter", dunlinReadShutter, &board.opticsStatus, 0x04, 1},
        {"shutter closed", dunlinReadShutter, &board.opticsStatus, 0x02, 0},
        {"ramp busy", dunlinReadRampBusy, &board.rampStatus, 0x02, 1},
        {"stack fault", dunlinReadStackFault, &board.rampStatus, 0x04, 1},
        {"ground fault", dunlinReadGroundFault, &board.rampStatus, 0x10, 1},
        {"high voltage on", dunlinReadHvOn, &board.rampStatus, 0x00, 1},
        {"high voltage off", dunlinReadHvOn, &board.rampStatus, 0x40, 0},
        {"board type", dunlinReadBoardType, &board.boardType, 5, 5},
    };
    for (const Case &c : cases) {
        *c.reg = c.value;
        // 99 is a value none of the reads gives, so an output left unwritten would be noticed.
        uint8_t out = 99;
        EXPECT_EQ(c.read(&out), DUNLIN_ST_OK) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // The low four bits are the first version and the high four the second, so 0x5A gives 0x0A and
    // 0x05.
    board.versions = 0x5A;
    uint8_t first = 0, second = 0;
    EXPECT_EQ(dunlinReadVersions(&first, &second), DUNLIN_ST_OK);
    EXPECT_EQ(first, 0x0A);
    EXPECT_EQ(second, 0x05);

    board.fail_from(false, 0);
    uint8_t out = 0;
    EXPECT_EQ(dunlinReadZoomOC(&out), DUNLIN_ST_REG_FAIL);
    EXPECT_TRUE(print.text().find("rtio_in_out failed") != std::string::npos);
}

TEST_F(DunlinRegs, PztPowerRampsOneCountAtATime)
{
    ASSERT_EQ(dunlinPztPower(1), DUNLIN_ST_OK);
    int16_t pzt = 0;
    EXPECT_EQ(dunlinReadPztDac(&pzt), DUNLIN_ST_OK);
    EXPECT_EQ(pzt, -7692);
    std::vector<uint16_t> up = board.pzt_outputs();
    // From -8192 to -7692 there are 500 steps, and the starting value is written as well, which
    // makes 501.
    ASSERT_EQ(up.size(), 501u);
    EXPECT_EQ(up.front(), pzt_word(-8192));
    EXPECT_EQ(up.back(), pzt_word(-7692));
    // Faults cleared, high voltage on before the ramp, outputs enabled after it.
    EXPECT_EQ(board.writes_to(1), (std::vector<uint8_t>{0x08, 0x20, 0x40, 0x54}));

    board.clear_log();
    ASSERT_EQ(dunlinPztPower(0), DUNLIN_ST_OK);
    EXPECT_EQ(dunlinReadPztDac(&pzt), DUNLIN_ST_OK);
    EXPECT_EQ(pzt, -8192);
    std::vector<uint16_t> down = board.pzt_outputs();
    ASSERT_EQ(down.size(), 501u);
    for (size_t i = 0; i < down.size(); ++i)
        EXPECT_EQ(down[i], pzt_word(-7692 - int(i))) << i;
    EXPECT_EQ(down.back(), 0xE000);
    // Power-off undoes power-on in reverse: 0x54 becomes 0x40, the outputs disabled with the high
    // voltage still on, and then 0x00.
    EXPECT_EQ(board.writes_to(1), (std::vector<uint8_t>{0x40, 0x00}));
}

TEST_F(DunlinRegs, OutputRampKeepsSteppingButReportsAFailedWrite)
{
    // The high byte of the fifth step fails: every other step is still written.
    auto seen = std::make_shared<int>(0);
    // The count is compared before it is raised, so 4 picks the fifth write to register 15, the
    // high byte. A non-zero result, here 5, is the error the access reports.
    board.fail = [seen](const DunlinBoardDouble::Access &a) { return a.write && a.reg == 15 && (*seen)++ == 4 ? 5 : 0; };
    EXPECT_EQ(dunlinPztDacRamp(-8182), DUNLIN_ST_REG_FAIL);
    std::vector<uint16_t> written = board.pzt_outputs();
    // From -8192 to -8182 there are eleven values with the starting one. The step with the failed
    // high byte is missing, which leaves ten.
    EXPECT_EQ(written.size(), 10u);
    EXPECT_EQ(written.back(), pzt_word(-8182));
    int16_t pzt = 0;
    EXPECT_EQ(dunlinReadPztDac(&pzt), DUNLIN_ST_OK);
    // The steps after the failed one went through, so the remembered output is the target and a
    // later ramp starts from there.
    EXPECT_EQ(pzt, -8182);

    board.fail = nullptr;
    board.clear_log();
    EXPECT_EQ(dunlinPztDacRamp(-8182), DUNLIN_ST_OK) << "already there: one write";
    EXPECT_EQ(board.pzt_outputs().size(), 1u);
}

TEST_F(DunlinRegs, PowerOffSwitchesTheHighVoltageOffEvenAfterAFailedStep)
{
    ASSERT_EQ(dunlinPztPower(1), DUNLIN_ST_OK);
    board.clear_log();
    // The ramp down writes 501 values, so this failure falls in its midst. The result reports it,
    // but the two writes to ramp control still follow, as the high voltage must not stay on
    // because of a bad step.
    board.fail_from(true, 14, 100);
    EXPECT_EQ(dunlinPztPower(0), DUNLIN_ST_REG_FAIL);
    EXPECT_EQ(board.writes_to(1), (std::vector<uint8_t>{0x40, 0x00}));

    // Switching on stops at the first failure: no output is enabled.
    board.clear_log();
    board.fail_from(true, 14, 3);
    EXPECT_EQ(dunlinPztPower(1), DUNLIN_ST_REG_FAIL);
    // The 0x54 that would enable the outputs is missing: the ramp up failed before it, and the
    // enables come last for that reason.
    EXPECT_EQ(board.writes_to(1), (std::vector<uint8_t>{0x08, 0x20, 0x40}));
}

TEST_F(DunlinRegs, ZoomMoves)
{
    // After start-up the position is unknown: moving to 0 drives the motor and waits.
    board.zoomArrivesAfter = 3;
    EXPECT_EQ(dunlinZoomCtrl(0), DUNLIN_ST_OK);
    // 0x01 drives towards 0 and 0x08 is the kept over-current clear. There is no second write, so
    // arriving does not cause a stop.
    EXPECT_EQ(board.writes_to(0), (std::vector<uint8_t>{0x09}));
    size_t polls = 0;
    for (const auto &a : board.log)
        polls += (!a.write && a.reg == 0) ? 1 : 0;
    // The double needs three polls before it shows the position, and the fourth finds it there.
    // Each poll is one read of register 0.
    EXPECT_EQ(polls, 4u);
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_AT_0);

    board.clear_log();
    EXPECT_EQ(dunlinZoomCtrl(0), DUNLIN_ST_OK);
    // The layer goes by its own remembered position here, without even a read of the board.
    EXPECT_TRUE(board.log.empty()) << "already at 0";

    EXPECT_EQ(dunlinZoomCtrl(1), DUNLIN_ST_OK);
    // 0x02 drives towards 1. The 0x01 of the earlier move is gone, so the two directions are never
    // asked for together.
    EXPECT_EQ(board.writes_to(0), (std::vector<uint8_t>{0x0A}));
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_AT_1);
}

TEST_F(DunlinRegs, ZoomThatNeverArrivesIsStoppedAfterTwentyPolls)
{
    board.zoomArrivesAfter = -1;
    int64_t before = pl_clock_ms();
    EXPECT_EQ(dunlinZoomCtrl(1), DUNLIN_ST_ZOOM_TIMEOUT);
    int64_t waited = pl_clock_ms() - before;
    size_t polls = 0;
    for (const auto &a : board.log)
        polls += (!a.write && a.reg == 0) ? 1 : 0;
    EXPECT_EQ(polls, 20u);
    // A lower bound, because a sleep may last longer than asked. pl_clock_ms runs on the scaled
    // clock too, so the 5000 ms pass in a few real milliseconds.
    EXPECT_GE(waited, 20 * 250) << "20 polls 250 ms apart (library time)";
    EXPECT_EQ(board.writes_to(0), (std::vector<uint8_t>{0x0A, 0x08})) << "driven, then stopped";
    // The stop is the last access: the board is not polled again after the motor has been switched
    // off.
    EXPECT_EQ(board.log.back().write, true);
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_TIMED_OUT);
}

TEST_F(DunlinRegs, ZoomOverCurrentAndFailedPollLeaveTheMotorAsItIs)
{
    board.overCurrentOnMove = true;
    EXPECT_EQ(dunlinZoomCtrl(0), DUNLIN_ST_ZOOM_OVERCURRENT);
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_OVERCURRENT);
    // Unlike a time-out, an over-current sends no stop. The one write is the 0x09 that began the
    // move.
    EXPECT_EQ(board.writes_to(0), (std::vector<uint8_t>{0x09}));

    board.overCurrentOnMove = false;
    // The double still shows the over-current bit of the move before. It is wiped so that the
    // failed read alone decides what comes next.
    board.motorStatus = 0xC0;
    board.clear_log();
    board.fail_from(false, 0);
    EXPECT_EQ(dunlinZoomCtrl(1), DUNLIN_ST_REG_FAIL);
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_UNKNOWN);
    board.fail = nullptr;
    // An unknown position is never taken for the target: the next request drives again.
    board.zoomArrivesAfter = 0;
    EXPECT_EQ(dunlinZoomCtrl(0), DUNLIN_ST_OK);
    // The log still holds the 0x0A of the failed move, so the last entry is the one that belongs
    // to this request.
    EXPECT_EQ(board.writes_to(0).back(), 0x09);

    EXPECT_EQ(dunlinZoomStop(), DUNLIN_ST_OK);
    // The stop drops the drive bits and keeps 0x08.
    EXPECT_EQ(board.last_write(0), 0x08);
    EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_STOPPED);
}

TEST_F(DunlinRegs, RampLoadRefusals)
{
    // One more than the 16384 words of a slot. Count and slot number are checked before the board
    // is touched, hence the empty log below.
    std::vector<uint16_t> many(16385, 0);
    EXPECT_EQ(dunlinRampLoad(0, 1.0, 16385, 1, many.data()), DUNLIN_ST_RAMP_RANGE);
    EXPECT_EQ(dunlinRampLoad(0, 1.0, 0, 1, many.data()), DUNLIN_ST_RAMP_RANGE);
    EXPECT_EQ(dunlinRampLoad(4, 1.0, 10, 1, many.data()), DUNLIN_ST_BAD_SLOT);
    EXPECT_EQ(dunlinRampLoad(-1, 1.0, 10, 1, many.data()), DUNLIN_ST_BAD_SLOT);
    EXPECT_TRUE(board.log.empty());

    // 15883 is the highest scaled value because 15883 - 7692 = 8191, the top of the 14-bit output.
    // One point above it refuses the whole ramp, and the slot cannot be started.
    uint16_t high[] = {10, 20, 15884};
    EXPECT_EQ(dunlinRampLoad(1, 1.0, 3, 1, high), DUNLIN_ST_RAMP_RANGE);
    EXPECT_EQ(print.text(), "dunlinRampLoad: scaledValue = 15884 out of range [0,15883]\n");
    EXPECT_EQ(dunlinRampStart(1), DUNLIN_ST_SLOT_NOT_LOADED);

    print.clear();
    uint16_t negative[] = {100};
    EXPECT_EQ(dunlinRampLoad(1, -2.0, 1, 1, negative), DUNLIN_ST_RAMP_RANGE);
    // Rounding adds 0.5 and cuts towards zero: 100 times -2 is -200, then -199.5, printed as -199.
    EXPECT_EQ(print.text(), "dunlinRampLoad: scaledValue = -199 out of range [0,15883]\n");
    // A scale that would wrap a 16-bit value back into range is refused, not wrapped.
    print.clear();
    uint16_t big[] = {16383};
    EXPECT_EQ(dunlinRampLoad(1, 5.0, 1, 1, big), DUNLIN_ST_RAMP_RANGE);
    // 16383 times 5 is 81915, past what 16 bits hold. The full number in the message shows that
    // the range is checked before the value is narrowed.
    EXPECT_EQ(print.text(), "dunlinRampLoad: scaledValue = 81915 out of range [0,15883]\n");
    // No number at all is refused; a value just below zero rounds to 0 and is kept.
    print.clear();
    // Every comparison with NaN is false, so a plain test for too low or too high would let it
    // pass, and turning it into an integer is undefined. It is printed as 0, though 0 itself is
    // allowed.
    EXPECT_EQ(dunlinRampLoad(1, std::nan(""), 1, 1, big), DUNLIN_ST_RAMP_RANGE);
    EXPECT_EQ(print.text(), "dunlinRampLoad: scaledValue = 0 out of range [0,15883]\n");
    uint16_t one[] = {1};
    // 1 times -1.2 plus 0.5 is -0.7, which is cut to 0 and so lies in range.
    EXPECT_EQ(dunlinRampLoad(1, -1.2, 1, 1, one), DUNLIN_ST_OK);
}

TEST_F(DunlinRegs, RampMemoryWordsKeepTheFlagBitAndDropBit14)
{
    // Low 14 bits scaled by 0.5 (rounded), moved down to the PZT range; bit 15 kept, bit 14 dropped.
    uint16_t pts[] = {0, 1, 0x4000 | 200, 0x8000 | 15883, 0xC000 | 3, 0x3FFF};
    ASSERT_EQ(dunlinRampLoad(2, 0.5, 6, 0x1234, pts), DUNLIN_ST_OK);
    uint32_t start = 2 * 16384;
    // Expected memory word for a scaled point: 7692 is taken off, the low 14 bits are kept and the
    // flag goes to bit 15. A scaled 0 gives -7692, which is 0x21F4 in 14 bits.
    auto word = [](int scaled, bool flag) {
        return static_cast<uint16_t>(((scaled - 7692) & 0x3FFF) | (flag ? 0x8000 : 0));
    };
    EXPECT_EQ(board.memory[start + 0], word(0, false));
    EXPECT_EQ(board.memory[start + 1], word(1, false));   // 0.5 + 0.5 = 1
    EXPECT_EQ(board.memory[start + 2], word(100, false));
    // 15883 times 0.5 is 7941.5, rounded to 7942. The flag is taken off before scaling and put
    // back after it; otherwise 0x8000 would count as part of the value.
    EXPECT_EQ(board.memory[start + 3], word(7942, true));
    EXPECT_EQ(board.memory[start + 4], word(2, true));    // 1.5 + 0.5 = 2
    // The raw 16383 is above 15883, yet it is accepted, as the limit applies to the scaled value.
    EXPECT_EQ(board.memory[start + 5], word(8192, false));  // 8191.5 + 0.5
    // The word after the sixth point is untouched, so the load stops at the given count.
    EXPECT_EQ(board.memory[start + 6], 0u);
}

TEST_F(DunlinRegs, RampPagesAreWrittenOnlyWhenTheyChange)
{
    std::vector<uint16_t> pts(20, 100);
    ASSERT_EQ(dunlinRampLoad(0, 1.0, 20, 1, pts.data()), DUNLIN_ST_OK);
    // Words 0 to 19 lie on pages 0, 1 and 2: three page changes of two writes each.
    EXPECT_EQ(board.page_writes(), 6u);
    EXPECT_EQ(board.writes_to(10), (std::vector<uint8_t>{0, 1, 2}));
    // Two byte writes for each of the 20 words plus the 6 page writes make 46 accesses, so nothing
    // is read back during a load.
    EXPECT_EQ(board.log.size(), 6u + 2 * 20u);
}

TEST_F(DunlinRegs, FailedLoadLeavesTheSlotUnloaded)
{
    std::vector<uint16_t> pts(16, 500);
    ASSERT_EQ(dunlinRampLoad(3, 1.0, 16, 7, pts.data()), DUNLIN_ST_OK);
    // Loading the slot again fails at its last point: the slot now holds a broken ramp.
    board.fail_from(true, 31, 1);
    EXPECT_EQ(dunlinRampLoad(3, 1.0, 16, 7, pts.data()), DUNLIN_ST_REG_FAIL);
    board.fail = nullptr;
    board.clear_log();
    // The first, good load no longer counts: a slot is loaded again only after a load has gone
    // through to its end.
    EXPECT_EQ(dunlinRampStart(3), DUNLIN_ST_SLOT_NOT_LOADED);
    EXPECT_TRUE(board.log.empty());
}

TEST_F(DunlinRegs, RampStart)
{
    EXPECT_EQ(dunlinRampStart(2), DUNLIN_ST_SLOT_NOT_LOADED);
    EXPECT_EQ(dunlinRampStart(4), DUNLIN_ST_BAD_SLOT);

    std::vector<uint16_t> pts = {0, 100, 200, 300};
    ASSERT_EQ(dunlinRampLoad(2, 1.0, 4, 0x0305, pts.data()), DUNLIN_ST_OK);
    board.clear_log();

    board.rampStatus = 0x40;  // high voltage off
    // The board's status is read before the start. With the high voltage off the ramp is refused,
    // and the start bit in register 1 is not written.
    EXPECT_EQ(dunlinRampStart(2), DUNLIN_ST_RAMP_FAULT);
    EXPECT_TRUE(board.writes_to(1).empty()) << "not started";

    board.rampStatus = 0x00;
    board.clear_log();
    ASSERT_EQ(dunlinRampStart(2), DUNLIN_ST_OK);
    // Start 32768 = 0x8000, end 0x8003, rate 0x0305, each low byte first; then the start bit.
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    // Starting also reads the status, so the writes are picked out to compare their order. The
    // start bit has to come last, when addresses and rate are in place.
    for (const auto &a : board.log)
        if (a.write)
            writes.push_back({a.reg, a.value});
    std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {2, 0x00}, {3, 0x80}, {6, 0x03}, {7, 0x80}, {8, 0x05}, {9, 0x03}, {1, 0x01},
    };
    EXPECT_EQ(writes, expected);

    // The output now follows the ramp memory at the board's current address.
    board.rampAddress = 0x8002;
    int16_t pzt = 0;
    EXPECT_EQ(dunlinReadPzt(&pzt), DUNLIN_ST_OK);
    EXPECT_EQ(pzt, 200 - 7692);
    board.fail_from(false, 4);
    EXPECT_EQ(dunlinReadPzt(&pzt), DUNLIN_ST_REG_FAIL) << "a failed address read is no position";
    board.fail = nullptr;
    // Output ramps start from where the ramp left the output.
    board.clear_log();
    EXPECT_EQ(dunlinPztDacRamp(200 - 7692 + 2), DUNLIN_ST_OK);
    // The ramp left the output at -7492. Going to -7490 writes -7492, -7491 and -7490; a start
    // from the older remembered output would take hundreds of steps.
    EXPECT_EQ(board.pzt_outputs().size(), 3u);
}

TEST(DunlinRegsLife, ShutDownClosesTheBoardEvenAfterAFailedStep)
{
    scratch::CapturePrint print;
    {
        // The inner scope ends this board before the cases below make theirs.
        DunlinBoardDouble board;
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        board.clear_log();
        CaptureStdout();
        EXPECT_EQ(dunlinHwDone(), DUNLIN_ST_OK);
        EXPECT_EQ(GetCapturedStdout(), "");
        // Output at its lowest already (one write), enables and high voltage off, light level 0.
        EXPECT_EQ(board.pzt_outputs(), (std::vector<uint16_t>{0xE000}));
        // The same two steps as a power-off, enables first and then high voltage. Both bytes are
        // 0x00 because neither was on.
        EXPECT_EQ(board.writes_to(1), (std::vector<uint8_t>{0x00, 0x00}));
        EXPECT_EQ(board.writes_to(12), (std::vector<uint8_t>{0x00}));
        EXPECT_FALSE(dunlinBoardOpen());
        EXPECT_FALSE(dunlinIsInit());
    }
    struct Case {
        uint32_t reg;
        const char *line;
    } cases[] = {
        {15, "dunlinHwDone: dunlinPztPower(0) failed\n"},
        {13, "dunlinHwDone: dunlinWriteLLC(0) failed\n"},
    };
    for (const Case &c : cases) {
        DunlinBoardDouble board;
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        // Register 15 breaks the power-off of the output and register 13 the light level. One line
        // in each case shows that the other step still ran without failing.
        board.fail_from(true, c.reg);
        CaptureStdout();
        // A failed step gives the not-initialised code and not the register failure. The board is
        // closed and the layer is down either way, so a new start-up can follow.
        EXPECT_EQ(dunlinHwDone(), DUNLIN_ST_NOT_INIT);
        EXPECT_EQ(GetCapturedStdout(), c.line);
        EXPECT_FALSE(dunlinBoardOpen()) << c.line;
        EXPECT_FALSE(dunlinIsInit());
        board.fail = nullptr;
        // A new start-up begins from a closed board.
        EXPECT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        EXPECT_EQ(dunlinZoomState(), DUNLIN_ZOOM_UNKNOWN);
        EXPECT_EQ(dunlinHwDone(), DUNLIN_ST_OK);
    }
}

}  // namespace
