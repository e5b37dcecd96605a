// The Dunlin-board functions of BASIC against the board double: the operation each calls, the
// widths its arguments are passed at, its result, and the errors of the board check and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/functions/inst_func_ids.h"
#include "basic/host.h"
#include "console/system/select_system.h"
#include "core/err.h"
#include "hw/dunlin/dunlin_regs.h"
#include "platform/clock.h"
#include "console_fixture.h"
#include "support/dunlin_board_double.h"

namespace {

// Runs console function ids straight through ApplyInstFunc0 and ApplyInstFunc1, with a register
// double in place of the hardware. A test sets the double's status bytes or passes an argument,
// then checks the value left in result_, the last byte written to a register, the printed text or
// the error raised. SetUp has to select a system and mark it as Dunlin before dunlinHwInit, and it
// empties the log afterwards so that start-up traffic is not counted. TearDown lifts an injected
// failure first, so that dunlinHwDone runs against a working double.
class DunlinFuncs : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        pl_set_time_scale(1000.0);
        SelectFirstSystem(0);
        sip->instrBdType = IB_DUNLIN;
        sip->systemType = SYSTEM_DUNLIN;
        sip->llcInstrType = 3;
        testing::internal::CaptureStdout();
        ASSERT_EQ(dunlinHwInit(), DUNLIN_ST_OK);
        testing::internal::GetCapturedStdout();
        board.clear_log();
    }
    void TearDown() override
    {
        board.fail = nullptr;
        dunlinHwDone();
        pl_set_time_scale(1.0);
        ConsoleFixture::TearDown();
    }

    // The dispatcher's return of 1 is checked apart from the function's own value, which it leaves
    // in result_. When the call raises an error, neither the check nor the return is reached.
    int32_t int0(int32_t id)
    {
        EXPECT_EQ(ApplyInstFunc0(id, &result_), 1) << id;
        return result_.i;
    }
    void call1(int32_t id, int32_t a) { EXPECT_EQ(ApplyInstFunc1(id, &result_, &a), 1) << id; }

    // Both members share storage, so read only the one the last function set: s after the EEPROM
    // text, i after a numeric result.
    union {
        int32_t i;
        char *s;
    } result_{};
    DunlinBoardDouble board;
};

TEST_F(DunlinFuncs, ReadEepromGivesTheThreeNumbersAsText)
{
    board.boardType = 3;
    // One byte carries two numbers: 0x15 gives fpga 5 from the low four bits and hw 1 from the
    // high four.
    board.versions = 0x15;
    ASSERT_EQ(ApplyInstFunc0(FN_DUNLIN_READ_EEPROM, &result_), 1);
    EXPECT_STREQ(result_.s, "instr = 3  fpga = 5  hw = 1");
}

TEST_F(DunlinFuncs, ArgumentsArePassedAtTheirWidths)
{
    // The PZT power is a byte: 1 on, 0 off; 257 and 256 are refused (error 104) and nothing is sent,
    // where their low bits would have switched it on and off.
    call1(FN_DUNLIN_PZT_POWER, 1);
    EXPECT_EQ(board.last_write(1), 0x54);
    // 256 is tried while the power is on and 257 while it is off, because their low bytes are 0
    // and 1. A narrowed value would therefore change the register from what the previous call left
    // there.
    EXPECT_TRUE(raises([&] { call1(FN_DUNLIN_PZT_POWER, 256); }, 104,
                       "Integer overflow: 256 is out of range 0 to 255."));
    EXPECT_EQ(board.last_write(1), 0x54) << "256 sends nothing";
    call1(FN_DUNLIN_PZT_POWER, 0);
    EXPECT_EQ(board.last_write(1), 0x00);
    EXPECT_TRUE(raises([&] { call1(FN_DUNLIN_PZT_POWER, 257); }, 104,
                       "Integer overflow: 257 is out of range 0 to 255."));
    EXPECT_EQ(board.last_write(1), 0x00) << "257 sends nothing";

    // The shutter takes the whole 32-bit value: 256 is not 0, so it opens.
    call1(FN_DUNLIN_CHANGE_SHUTTER, 256);
    EXPECT_EQ(board.last_write(0), 0x18);
    call1(FN_DUNLIN_WRITE_LLC, 1000);
    EXPECT_EQ(int0(FN_DUNLIN_READ_LLC), 1000);
    EXPECT_TRUE(raises([&] { call1(FN_DUNLIN_WRITE_LLC, 4096 + 65536); }, 114, "Wexhaven: ERR_PARAM_OUT_OF_RANGE"))
        << "not narrowed to 16 bits";
    // A negative value must come back with its sign intact.
    call1(FN_DUNLIN_WRITE_PZT, -8000);
    EXPECT_EQ(int0(FN_DUNLIN_READ_PZT), -8000);
    call1(FN_DUNLIN_WRITE_LLC_RANGE, 1);
    // Only bit 0x80 is compared, as this register also holds the PZT power bits checked above.
    EXPECT_EQ(board.last_write(1) & 0x80, 0x80);
}

TEST_F(DunlinFuncs, ResultsComeFromTheOutValues)
{
    board.motorStatus = 0xC0;  // between zoom positions
    EXPECT_EQ(int0(FN_DUNLIN_READ_ZOOM), -1);
    board.motorStatus = 0xE8;
    EXPECT_EQ(int0(FN_DUNLIN_READ_ZOOM), 1);
    EXPECT_EQ(int0(FN_DUNLIN_READ_COHERENCE_MODE), 1);
    board.opticsStatus = 0x06;
    EXPECT_EQ(int0(FN_DUNLIN_READ_SHUTTER), 1);
    EXPECT_EQ(int0(FN_DUNLIN_READ_SURFACE_FILTER), 2);
    // One status byte feeds three results: the ramp is not idle, the fault check gives 3 for two
    // faults together, and the power reads as on.
    board.rampStatus = 0x16;
    EXPECT_EQ(int0(FN_DUNLIN_RAMP_IDLE), 0);
    EXPECT_EQ(int0(FN_DUNLIN_PZT_FAULT_CHECK), 3);
    EXPECT_EQ(int0(FN_DUNLIN_READ_PZT_POWER), 1);
    board.motorStatus = 0x40;
    EXPECT_EQ(int0(FN_DUNLIN_INSTR_POWER_CHECK), 1);
    board.motorStatus = 0xD0;
    EXPECT_EQ(int0(FN_DUNLIN_ZOOM_CHECK), 1);
    // The text has built up over the calls above, in call order. An exact match also shows that
    // the plain reads printed nothing.
    EXPECT_EQ(print.text(), "Dunlin pzt stack fault\nDunlin pzt ground fault\n"
                            "Instrument board power supply fault\nDunlin zoom motor over current trip\n");
    EXPECT_EQ(ApplyInstFunc0(FN_DUNLIN_ZOOM_FAULT_RESET, &result_), 1);
    EXPECT_EQ(ApplyInstFunc0(FN_DUNLIN_PZT_FAULT_RESET, &result_), 1);
}

TEST_F(DunlinFuncs, FailuresAndTheBoardCheck)
{
    // Ramp 0 is refused only because of the busy bit 0x02; with the status cleared, 9 is refused
    // for its own value.
    board.rampStatus = 0x02;
    EXPECT_TRUE(raises([&] { call1(FN_DUNLIN_RAMP_START, 0); }, 114, "Wexhaven: ERR_RAMP_BUSY"));
    board.rampStatus = 0x00;
    EXPECT_TRUE(raises([&] { call1(FN_DUNLIN_RAMP_START, 9); }, 114, "Wexhaven: ERR_INVALID_PARAM"));
    board.fail_from(false, 0);
    EXPECT_TRUE(raises([&] { int0(FN_DUNLIN_READ_ZOOM); }, 114, "Wexhaven: ERR_HW_FAIL"));
    board.fail = nullptr;

    // The log is emptied so that the final check covers the loop alone.
    board.clear_log();
    sip->instrBdType = IB_TRU;
    for (int32_t id = FN_DUNLIN_FIRST; id <= FN_DUNLIN_LAST; ++id) {
        int32_t a = 1;
        // Ids of either arity go through one expression: if the first dispatcher returns 0, the
        // second is tried with an argument.
        EXPECT_TRUE(raises([&] { ApplyInstFunc0(id, &result_) || ApplyInstFunc1(id, &result_, &a); }, 106,
                           "Not a Dunlin instrument board"))
            << id;
    }
    EXPECT_TRUE(board.log.empty());
}

}  // namespace
