// The Ostrel encoder on the simulated HVT board through the position-instrument controller: its
// flag statuses, the 31-bit counter's wrap in both directions, the check of a suspect reading, the
// conversion of its counts and the refusal on another board.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/si_enums.h"
#include "core/err.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"
#include "posinstr_world.h"
#include "support/board_world.h"

namespace {

class Ostrel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(boards.start()) << boards.error();
        si = boards.record(IB_HVT);
        posinstr::set_instrument(si, 1, "");
    }
    void TearDown() override { posinstr::set_instrument(si, 0, ""); }

    // Places the encoder at a count and reads it through the controller.
    int32_t read_at(int32_t count)
    {
        EXPECT_TRUE(boards.set(IB_HVT, "ostrel_position", count));
        double mm = 0;
        return pi_dmiCtrl_readPos(si, PI_UNIT_MM, &mm);
    }

    BoardWorld boards;
    scratch::CapturePrint print;
    sysInfo *si = nullptr;
};

TEST_F(Ostrel, FlagsGiveTheStatus)
{
    struct Case {
        int stable, error;
        uint32_t status;
    };
    for (const Case &c : {Case{1, 0, 0}, Case{0, 0, 1}, Case{0, 1, 1}, Case{1, 1, 2}, Case{1, 2, 0}}) {
        ASSERT_TRUE(boards.set(IB_HVT, "ostrel_stable", c.stable));
        ASSERT_TRUE(boards.set(IB_HVT, "ostrel_error", c.error));
        ASSERT_TRUE(boards.set(IB_HVT, "ostrel_position", 1234));
        int32_t count = 0;
        uint32_t status = 9;
        ASSERT_EQ(pi_ostrel_pos(si, &count, &status), NO_ERROR);
        EXPECT_EQ(count, 1234);
        EXPECT_EQ(status, c.status) << c.stable << ", " << c.error;
    }
}

TEST_F(Ostrel, TheCounterWrapsTheShortWay)
{
    ASSERT_EQ(read_at(0), NO_ERROR) << print.text();
    for (uint8_t dir : {uint8_t(24), uint8_t(25)}) {
        si->posInstrDir = dir;
        const double sign = dir == 24 ? -1.0 : 1.0;
        ASSERT_EQ(read_at(2147483640), NO_ERROR);
        ASSERT_EQ(read_at(2147483000), NO_ERROR);
        const double at = si->posInstrPos;
        ASSERT_EQ(read_at(2147483640), NO_ERROR);
        ASSERT_EQ(read_at(5), NO_ERROR);
        EXPECT_EQ(si->posInstrPos - at, sign * (640 + 13)) << int(dir);
        ASSERT_EQ(read_at(2147483640), NO_ERROR);
        EXPECT_EQ(si->posInstrPos - at, sign * 640) << "back 13";
        EXPECT_EQ(si->posInstrRaw, 2147483640);
        EXPECT_EQ(si->posInstrCheck, 1);
    }
}

// The 31-bit counter is unwrapped only beyond half its range: a step of exactly 2^30 counts either
// way is a step, one count more is the short way round.
TEST_F(Ostrel, OnlyAStepBeyondHalfTheCounterIsAWrap)
{
    const int32_t half = int32_t(1) << 30;
    const struct {
        int32_t from, to;
        double moved;
    } cases[] = {{0, half, double(half)},
                 {half, 0, -double(half)},
                 {0, half + 1, double(half + 1) - 2147483648.0},
                 {half + 1, 0, 2147483648.0 - double(half + 1)},
                 {5, half + 5, double(half)}};
    si->posInstrDir = 25;   // counts add as they come
    for (const auto &c : cases) {
        ASSERT_EQ(read_at(c.from), NO_ERROR) << print.text();
        const double at = si->posInstrPos;
        ASSERT_EQ(read_at(c.to), NO_ERROR) << print.text();
        EXPECT_EQ(si->posInstrPos - at, c.moved) << c.from << " to " << c.to;
        EXPECT_EQ(si->posInstrRaw, c.to);
    }
}

TEST_F(Ostrel, ASuspectReadingFailsWhileTheCheckIsArmed)
{
    ASSERT_EQ(read_at(100), NO_ERROR);
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_error", 1));
    print.clear();
    EXPECT_EQ(read_at(200), ERR_POS_INSTR_READ);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::readPosOstrel - Error reading the position instrument\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_READ\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_READ\n");
    EXPECT_EQ(si->posInstrRaw, 0) << "nothing stored";
    // The same count again changes nothing and is no failure.
    ASSERT_EQ(read_at(0), NO_ERROR);
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_stable", 0));
    ASSERT_EQ(read_at(0), NO_ERROR);
    EXPECT_EQ(si->posInstrOk, 0) << "status 1 clears the instrument's ok";
}

// A jump whose doubled counts lie more than the counter's range apart disarms the check: suspect
// readings are taken from then on.
TEST_F(Ostrel, AWildJumpDisarmsTheCheck)
{
    ASSERT_EQ(read_at(0), NO_ERROR);
    ASSERT_EQ(read_at(1 << 30), NO_ERROR);
    EXPECT_EQ(si->posInstrCheck, 0);
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_error", 1));
    EXPECT_EQ(read_at((1 << 30) + 10), NO_ERROR);
    EXPECT_EQ(si->posInstrRaw, (1 << 30) + 10);
}

TEST_F(Ostrel, CountsConvertAt254AWavelength)
{
    si->posInstrDir = 25;
    si->posInstrIndex = 1.0;
    ASSERT_EQ(read_at(0), NO_ERROR);
    double mm = 0;
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_position", 254));
    ASSERT_EQ(pi_dmiCtrl_readPos(si, PI_UNIT_MM, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 632.991501e-6, 1e-12);
}

TEST_F(Ostrel, TheInitialisationAnswer)
{
    ASSERT_TRUE(boards.set(IB_HVT, "ostrel_init", 1));
    double mm = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(si, PI_UNIT_MM, &mm), ERR_OSTREL_INIT);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::initOstrel - Error calling pi_ostrel_init: ERR_OSTREL_INIT\n"
                            "pi_dmiCtrl_initDmi: ERR_OSTREL_INIT\n"
                            "pi_dmiCtrl_readPos: ERR_OSTREL_INIT\n");
    EXPECT_EQ(si->posInstrInit, 0);
}

// Another board carries no encoder: nothing is read, and the controller says so instead of
// taking a count it never got.
TEST_F(Ostrel, AnotherBoardReadsNothing)
{
    sysInfo *vove = boards.record(IB_VOVE);
    posinstr::set_instrument(vove, 1, "");
    vove->posInstrRaw = 77;
    vove->posInstrPos = 5;
    vove->posInstrInit = 1;
    boards.forget();
    double mm = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(vove, PI_UNIT_MM, &mm), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(vove->posInstrPos, 5.0);
    EXPECT_EQ(vove->posInstrRaw, 77);
    EXPECT_TRUE(boards.sent(IB_VOVE).empty());
    EXPECT_NE(print.text().find("pi_dmiCtrl::readPosOstrel - Error calling pi_ostrel_pos: ERR_WRONG_INSTR_BOARD\n"),
              std::string::npos);
    posinstr::set_instrument(vove, 0, "");
}

}  // namespace
