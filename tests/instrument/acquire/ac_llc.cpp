// Light-level control against recording doubles of the serial-board and CAN light calls: clamping,
// percent, modes, the board table, and the waits (the ND wheel's stopped event through the
// process's named events).
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_events.h"
#include "hw/serial_board/qb_cmds.h"
#include "instrument/acquire/ac_llc.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "support/scratch.h"

namespace {

// One recorder behind all the doubled hardware calls. A test scripts the answers and statuses
// before it runs the light control, then compares the recorded calls, whose order, arguments and
// number show which board path was taken.
struct Doubles {
    std::vector<std::string> calls;
    // Keyed by the bare call name, without arguments. An entry stays in force until the next
    // reset, so every later call of that name returns it.
    std::map<std::string, int32_t> result;
    std::deque<uint16_t> levels;   // answers of the level reads (the last one repeats)
    std::deque<uint8_t> stable;    // answers of qb_llc_stable (0 when none is left)
    int32_t board_mode = 0;
    int events = 0;                // can_process_events calls
    int32_t call(const std::string &name, const std::string &args = "")
    {
        // The text is the name, then a space and the arguments if there are any, as in
        // "qb_write_llcMode 2 120". The expected strings in the tests must follow this form
        // exactly.
        calls.push_back(args.empty() ? name : name + " " + args);
        auto it = result.find(name);
        return it == result.end() ? 0 : it->second;
    }
    uint16_t next_level()
    {
        uint16_t v = levels.empty() ? 0 : levels.front();
        // The last answer is kept, so a single scripted level reads as a light that has settled,
        // and a wait that polls longer than the script does not run dry.
        if (levels.size() > 1)
            levels.pop_front();
        return v;
    }
};
// Global because the doubled functions are free functions that get only the system record. SetUp
// replaces it, so nothing carries over between tests.
Doubles doubles;

}  // namespace

int32_t qb_write_llc(sysInfo *, uint16_t level)
{
    return doubles.call("qb_write_llc", std::to_string(level));
}

// The level is filled in even when a failure is scripted, so a test can tell whether the caller
// discards a value that came with an error.
int32_t qb_read_llc(sysInfo *, uint16_t *level)
{
    *level = doubles.next_level();
    return doubles.call("qb_read_llc");
}

int32_t qb_write_llcMode(sysInfo *, int32_t mode, uint16_t level)
{
    return doubles.call("qb_write_llcMode", std::to_string(mode) + " " + std::to_string(level));
}

int32_t qb_read_llcMode(sysInfo *, int32_t *mode)
{
    *mode = doubles.board_mode;
    return doubles.call("qb_read_llcMode");
}

int32_t qb_llc_stable(sysInfo *, uint8_t *stable)
{
    *stable = doubles.stable.empty() ? 0 : doubles.stable.front();
    // Used-up answers are removed, unlike the levels, and an empty queue reads as unstable. The
    // position of the 1 in the queue thus fixes the poll at which the wait may end.
    if (!doubles.stable.empty())
        doubles.stable.pop_front();
    return doubles.call("qb_llc_stable");
}

int32_t can_write_llc(sysInfo *, uint16_t level, uint8_t inverted)
{
    return doubles.call("can_write_llc", std::to_string(level) + " " + std::to_string(inverted));
}

// The last argument is dropped here, so the tests check the inverted flag on writes only.
int32_t can_read_llc(sysInfo *, uint16_t *level, uint8_t)
{
    *level = doubles.next_level();
    return doubles.call("can_read_llc");
}

int32_t can_write_ndw_llcLevel(sysInfo *, uint16_t level, uint8_t wait)
{
    return doubles.call("can_write_ndw_llcLevel", std::to_string(level) + " " + std::to_string(wait));
}

int32_t can_read_ndw_llcLevel(sysInfo *, uint16_t *level, uint8_t)
{
    *level = doubles.next_level();
    return doubles.call("can_read_ndw_llcLevel");
}

// The rest of the LED's and the ND wheel's calls, which the CAN power-on of the console (linked whole)
// makes: doubled as well, so the real files of these nodes stay out of this program.
int32_t can_write_led_setup(sysInfo *, uint8_t) { return doubles.call("can_write_led_setup"); }
int32_t can_write_llc_pwmfreq(sysInfo *, uint32_t) { return doubles.call("can_write_llc_pwmfreq"); }
int32_t can_set_llc_range(sysInfo *, int32_t) { return doubles.call("can_set_llc_range"); }
int32_t can_home_ndw(sysInfo *, uint8_t, int32_t) { return doubles.call("can_home_ndw"); }
int32_t can_read_focus_keypress_mode(sysInfo *, uint8_t *) { return doubles.call("can_read_focus_keypress_mode"); }
int32_t can_write_focus_keypress_mode(sysInfo *, uint8_t) { return doubles.call("can_write_focus_keypress_mode"); }

// Counts the call and signals nothing. A wait for the ND wheel can therefore succeed only if the
// test sets the event itself.
bool can_process_events(sysInfo *)
{
    ++doubles.events;
    return false;
}

namespace {

class Llc : public ::testing::Test {
protected:
    void SetUp() override
    {
        doubles = Doubles{};
        si_clear(&si);
        si.instrBdType = IB_TFX;
        si.systemType = SYSTEM_TFX;
        si.llc[0].llcMin = 0;
        si.llc[0].llcMax = 255;
        si.llc[0].curLightLevel = 100;
        pl_set_time_scale(1000.0);  // the waits
    }
    // The time scale set in SetUp is not part of the fixture, so it has to be put back for
    // whatever runs next in this process.
    void TearDown() override { pl_set_time_scale(1.0); }

    // Always light 0, whatever llcSel says; a test that selects another light has to address it
    // through si.llc.
    llcInfo &llc() { return si.llc[0]; }
    sysInfo si{};
    scratch::CapturePrint print;
};

// The record holds what was sent, not what was asked for: 500 becomes 200 and 3 becomes 10, so the
// previous level ends as 200. A successful set also leaves automatic mode.
TEST_F(Llc, LevelsOutsideTheRangeAreClampedAndRecorded)
{
    llc().llcMin = 10;
    llc().llcMax = 200;
    llc().llcMode = LLC_AUTO;
    EXPECT_EQ(ac_llc_set(&si, 500), NO_ERROR);
    EXPECT_EQ(ac_llc_set(&si, 3), NO_ERROR);
    EXPECT_EQ(doubles.calls, (std::vector<std::string>{"qb_write_llc 200", "qb_write_llc 10"}));
    EXPECT_EQ(llc().curLightLevel, 10);
    EXPECT_EQ(llc().prevLightLevel, 200);
    EXPECT_EQ(llc().llcMode, LLC_MANUAL);

    doubles.result["qb_write_llc"] = ERR_QB_RECV_TIMEOUT;
    EXPECT_EQ(ac_llc_set(&si, 50), ERR_QB_RECV_TIMEOUT);
    EXPECT_EQ(llc().curLightLevel, 10) << "a failed set leaves the record";
    EXPECT_EQ(llc().prevLightLevel, 200);
}

// The percentage is counted down from the top level and the result is cut to a whole number: 25 %
// of 255 is 63.75, and 255 - 63.75 = 191.25 gives 191. Percentages beyond 0 to 100 end at the
// nearer limit.
TEST_F(Llc, PercentRunsAgainstTheLevel)
{
    struct Case {
        float percent;
        uint8_t absolute;
        int16_t level;
    } cases[] = {
        {100.0f, 1, 0}, {0.0f, 1, 255}, {50.0f, 1, 127}, {25.0f, 1, 191}, {-200.0f, 0, 255}, {250.0f, 1, 0},
    };
    for (const Case &c : cases) {
        // Set anew for each case because the relative one starts from it: level 60 is about 76.5
        // %, and 200 less falls below 0 %, hence level 255.
        llc().curLightLevel = 60;
        EXPECT_EQ(ac_llc_set_pcnt(&si, c.percent, c.absolute), NO_ERROR);
        EXPECT_EQ(llc().curLightLevel, c.level) << c.percent;
    }
    // Relative: 25 % more than the level 191 (25 %) is 50 %.
    llc().curLightLevel = 191;
    EXPECT_EQ(ac_llc_set_pcnt(&si, 25.0f, 0), NO_ERROR);
    EXPECT_EQ(llc().curLightLevel, 127);

    float percent = 0;
    llc().curLightLevel = 51;
    ac_llc_get_pcnt(&si, &percent);
    EXPECT_FLOAT_EQ(percent, 80.0f);
    // The step is the percentage that one level makes up, here 1 of 255, or about 0.39 %.
    ac_llc_step_pcnt(&si, &percent);
    EXPECT_FLOAT_EQ(percent, 100.0f / 255.0f);

    // The minimum is 0 as well, so the range has no width to divide by.
    llc().llcMax = 0;
    ac_llc_get_pcnt(&si, &percent);
    EXPECT_EQ(percent, 0.0f) << "a light without a range reads 0 %";
}

// A light whose range is the full 16 bits (a CAN light): levels above 32767 are percents like any other.
TEST_F(Llc, PercentOverASixteenBitRange)
{
    llc().llcMin = 0;
    llc().llcMax = 65535;
    EXPECT_EQ(ac_llc_set_pcnt(&si, 25.0f, 1), NO_ERROR);
    // 65535 - 16383.75 = 49151.25 is cut to 49151. That is above the largest signed 16-bit value,
    // so the stored level is compared as unsigned.
    EXPECT_EQ(uint16_t(llc().curLightLevel), 49151);
    float percent = 0;
    ac_llc_get_pcnt(&si, &percent);
    EXPECT_NEAR(percent, 25.0f, 0.01f);
    EXPECT_EQ(ac_llc_set_pcnt(&si, 25.0f, 0), NO_ERROR);   // 25 % more
    EXPECT_EQ(uint16_t(llc().curLightLevel), 32767);
}

// Each row gives the call a board and system pair leads to, and its status. A pair may succeed
// without any call (SYSTEM_HVT_CAN without the ND wheel node), and some boards refuse the write
// but allow the read.
TEST_F(Llc, TheBoardTableOfWritesAndReads)
{
    struct Case {
        int32_t board;
        int32_t system;
        uint8_t ndw;           // focus and ND wheel node configured
        const char *write;     // the call of a set to 42 ("" none)
        int32_t write_status;
        const char *read;
        int32_t read_status;
    } cases[] = {
        {IB_VOVE, SYSTEM_BOREL_GP, 0, "qb_write_llc 42", 0, "qb_read_llc", 0},
        {IB_TRU, SYSTEM_TRU, 0, "qb_write_llc 42", 0, "qb_read_llc", 0},
        {IB_TFX, SYSTEM_TFX, 0, "qb_write_llc 42", 0, "qb_read_llc", 0},
        {IB_CAN, SYSTEM_CRESTA_6000, 0, "can_write_llc 42 1", 0, "can_read_llc", 0},
        {IB_CAN, SYSTEM_HVT_CAN, 1, "can_write_ndw_llcLevel 42 1", 0, "can_read_ndw_llcLevel", 0},
        {IB_CAN, SYSTEM_HVT_CAN, 0, "", 0, "", 0},
        {IB_NOTNEEDED, SYSTEM_ARDEN, 0, "", ERR_WRONG_SYSTEM_TYPE, "", ERR_WRONG_SYSTEM_TYPE},
        {IB_XP, SYSTEM_ARDEN, 0, "", ERR_WRONG_INSTR_BOARD, "qb_read_llc", 0},
        {IB_PALLAS, SYSTEM_ARDEN, 0, "", ERR_WRONG_INSTR_BOARD, "qb_read_llc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.board) + "/" + std::to_string(c.system));
        doubles.calls.clear();
        si.instrBdType = c.board;
        si.systemType = c.system;
        si.focusNdwEnable = c.ndw;
        // Differs from 42, so the check below tells a recorded set from a refused one. The row
        // that sends nothing but succeeds still records 42.
        llc().curLightLevel = 7;
        EXPECT_EQ(ac_llc_set(&si, 42), c.write_status);
        EXPECT_EQ(llc().curLightLevel, c.write_status == 0 ? 42 : 7);
        doubles.levels = {99};
        // Starts at a value that no row expects, so a read that succeeds without a hardware call
        // must really have written the 0.
        uint16_t level = 1;
        EXPECT_EQ(ac_llc_read(&si, &level), c.read_status);
        std::vector<std::string> expected;
        if (*c.write)
            expected.push_back(c.write);
        if (*c.read)
            expected.push_back(c.read);
        EXPECT_EQ(doubles.calls, expected);
        if (c.read_status == 0) {
            EXPECT_EQ(level, *c.read ? 99 : 0);
        }
    }
}

// With the second light selected, a set reports success but sends nothing, and the record keeps 5
// instead of taking 100.
TEST_F(Llc, TheVoveBoardLeavesItsSecondLightAlone)
{
    si.instrBdType = IB_VOVE;
    si.llcSel = 1;
    si.llc[1].llcMax = 255;
    si.llc[1].curLightLevel = 5;
    EXPECT_EQ(ac_llc_set(&si, 100), NO_ERROR);
    EXPECT_EQ(si.llc[1].curLightLevel, 5);
    EXPECT_TRUE(doubles.calls.empty());
}

// The plain level write is not used here. One command carries both the manual mode (0) and the
// level 80.
TEST_F(Llc, AnHvtBoardOutOfManualModeIsSetThroughItsModeCommand)
{
    si.instrBdType = IB_HVT;
    llc().llcMode = LLC_AUTO;
    EXPECT_EQ(ac_llc_set(&si, 80), NO_ERROR);
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"qb_write_llcMode 0 80"});
}

TEST_F(Llc, AFailedReadGivesZeroAndKeepsTheRecord)
{
    doubles.result["qb_read_llc"] = ERR_QB_COMM;
    // The doubled read hands over 33 together with the error, so the 0 below shows that the value
    // is thrown away.
    doubles.levels = {33};
    uint16_t level = 9;
    EXPECT_EQ(ac_llc_read(&si, &level), ERR_QB_COMM);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(llc().curLightLevel, 100);
}

// The steps build on each other: the level 77 read in manual mode becomes the previous level once
// the HVT board switches to automatic high.
TEST_F(Llc, ModesOnSystemsWithAndWithoutAutomaticControl)
{
    // Without automatic control a non-zero mode does nothing.
    EXPECT_EQ(ac_llc_mode(&si, LLC_AUTO), NO_ERROR);
    EXPECT_EQ(ac_llc_mode(&si, LLC_KNOB), NO_ERROR);
    EXPECT_TRUE(doubles.calls.empty());
    // Manual reads the level and keeps it.
    doubles.levels = {77};
    EXPECT_EQ(ac_llc_mode(&si, LLC_MANUAL), NO_ERROR);
    EXPECT_EQ(llc().curLightLevel, 77);
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"qb_read_llc"});

    si.instrBdType = IB_HVT;
    // Automatic modes send the target, not the current level, and a success records it as current:
    // 120 replaces 77.
    llc().llcTarget = 120;
    doubles.calls.clear();
    EXPECT_EQ(ac_llc_mode(&si, LLC_AUTO_HI), NO_ERROR);
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"qb_write_llcMode 2 120"});
    EXPECT_EQ(llc().llcMode, LLC_AUTO_HI);
    EXPECT_EQ(llc().curLightLevel, 120);
    EXPECT_EQ(llc().prevLightLevel, 77);
    // The same mode that was silently accepted on the TFX board is an error on a board with
    // automatic control.
    EXPECT_EQ(ac_llc_mode(&si, LLC_KNOB), ERR_INVALID_PARAM);

    // A failed mode command must leave the recorded mode alone. The failure stays scripted below,
    // but reading the mode uses other calls.
    doubles.result["qb_write_llcMode"] = ERR_QB_COMM;
    EXPECT_EQ(ac_llc_mode(&si, LLC_AUTO), ERR_QB_COMM);
    EXPECT_EQ(print.text(), "ac_llc_mode: qb_write_llcMode failed\n");
    EXPECT_EQ(llc().llcMode, LLC_AUTO_HI);

    doubles.board_mode = 2;
    doubles.levels = {64};
    uint16_t level = 0;
    uint32_t mode = 9;
    EXPECT_EQ(ac_llc_read_mode(&si, &level, &mode), NO_ERROR);
    EXPECT_EQ(level, 64);
    EXPECT_EQ(mode, 2u);
    // The doubled board would still answer mode 2, so the 0 shows that a board without automatic
    // control does not take the mode from there.
    si.instrBdType = IB_TFX;
    EXPECT_EQ(ac_llc_read_mode(&si, &level, &mode), NO_ERROR);
    EXPECT_EQ(mode, 0u);
}

// The requested level is clamped before it is compared: 300 becomes 255, which equals the current
// level, so the Dunlin board is left alone. A CAN light gets the write even when the level is
// unchanged.
TEST_F(Llc, SetAndWaitSkipsTheCurrentLevelOnlyWhereNothingNeedsRefreshing)
{
    si.instrBdType = IB_DUNLIN;
    si.systemType = SYSTEM_DUNLIN;
    llc().curLightLevel = 255;
    // The Dunlin register layer is not up: a write would fail, so success means nothing was sent.
    EXPECT_EQ(ac_llc_set_wait(&si, 300), NO_ERROR);

    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_CRESTA_6000;
    EXPECT_EQ(ac_llc_set_wait(&si, 255), NO_ERROR);
    EXPECT_EQ(doubles.calls, std::vector<std::string>{"can_write_llc 255 1"});
}

// The wait asks at most 80 times. In the first run the 80th answer is stable and counts; in the
// second the stable answer is the 81st and is never fetched.
TEST_F(Llc, AStableAnswerAtTheLastPollEndsTheWait)
{
    si.instrBdType = IB_HVT;
    doubles.stable.assign(79, 0);
    doubles.stable.push_back(1);
    EXPECT_EQ(ac_llc_wait(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls.size(), 80u);

    doubles.calls.clear();
    doubles.stable.assign(80, 0);
    doubles.stable.push_back(1);
    EXPECT_EQ(ac_llc_wait(&si), ERR_HW_FAIL);
    EXPECT_EQ(print.text(), "ac_llc_wait: LLC unstable\n");
    EXPECT_EQ(doubles.calls.size(), 80u);

    print.clear();
    // The stable answer left over from the run above is delivered along with this error, and the
    // error wins.
    doubles.result["qb_llc_stable"] = ERR_QB_COMM;
    EXPECT_EQ(ac_llc_wait(&si), ERR_QB_COMM);
    EXPECT_EQ(print.text(), "ac_llc_wait: qb_llc_stable failed\n");
}

TEST_F(Llc, OutOfManualModeTheReadingsMustSettle)
{
    si.instrBdType = IB_TRU;
    // Automatic: one reading first, then polls until two readings differ by less than 3.
    llc().llcMode = LLC_AUTO;
    // 10 is the first reading; 20 and 30 each differ by 10 from the one before, and 32 by 2, so
    // the wait ends after four reads.
    doubles.levels = {10, 20, 30, 32};
    EXPECT_EQ(ac_llc_wait(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls.size(), 4u);
    // Automatic high: the first poll only records.
    doubles.calls.clear();
    llc().llcMode = LLC_AUTO_HI;
    // A single reading cannot end the wait, as there is nothing to compare it with. The repeated
    // 50 makes the second poll settle with a difference of 0.
    doubles.levels = {50};
    EXPECT_EQ(ac_llc_wait(&si), NO_ERROR);
    EXPECT_EQ(doubles.calls.size(), 2u);
}

// These boards have no way to wait for an automatic level and refuse it. In manual mode the wait
// succeeds without asking the hardware anything.
TEST_F(Llc, WaitsByBoard)
{
    si.instrBdType = IB_DUNLIN;
    llc().llcMode = LLC_AUTO;
    EXPECT_EQ(ac_llc_wait(&si), ERR_INVALID_PARAM);
    si.instrBdType = IB_VOVE;
    EXPECT_EQ(ac_llc_wait(&si), ERR_INVALID_PARAM);
    si.instrBdType = IB_TFX;
    EXPECT_EQ(ac_llc_wait(&si), ERR_INVALID_PARAM);
    llc().llcMode = LLC_MANUAL;
    for (int32_t board : {IB_DUNLIN, IB_NOTNEEDED, IB_VOVE, IB_TFX}) {
        si.instrBdType = board;
        EXPECT_EQ(ac_llc_wait(&si), NO_ERROR) << board;
    }
    EXPECT_TRUE(doubles.calls.empty());
}

TEST_F(Llc, TheNdWheelIsAwaitedThroughItsStoppedEvent)
{
    si.instrBdType = IB_CAN;
    si.systemType = SYSTEM_HVT_CAN;
    si.focusNdwEnable = 1;
    // No event yet (no CAN power-on): a fixed pause.
    ASSERT_EQ(pl_event_find_named("CAN_NDWHEEL_STOPPED"), nullptr);
    EXPECT_EQ(ac_llc_wait(&si), NO_ERROR);
    EXPECT_EQ(doubles.events, 0);

    bool created = false;
    // From now on the wait finds the event by its name and waits for it instead of pausing. It has
    // not been set, so the first wait runs through all its slices and fails.
    PlEvent *stopped = pl_event_open_named("CAN_NDWHEEL_STOPPED", true, false, &created);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(ac_llc_wait(&si), ERR_HW_FAIL);
    EXPECT_EQ(doubles.events, 300) << "the CAN events run after every slice that timed out";

    doubles.events = 0;
    // Set before the wait starts, so the first slice already succeeds and no CAN events have to be
    // run.
    pl_event_set(stopped);
    EXPECT_EQ(ac_llc_wait(&si), NO_ERROR);
    EXPECT_EQ(doubles.events, 0);
    // The event is found by name throughout the process, so it is not left signalled. It also
    // makes the next check count: a wait on this event would now fail.
    pl_event_reset(stopped);

    // The LED light of the other CAN systems: a fixed pause.
    si.systemType = SYSTEM_CRESTA_6000;
    EXPECT_EQ(ac_llc_wait(&si), NO_ERROR);
    EXPECT_EQ(doubles.events, 0);
}

// The light's range 10 to 110 is mapped onto 0 to 1: 0.5 gives 10 + 50 = 60, and 0.125 gives 22.5,
// which rounds to 23. Values outside either range are held at its ends.
TEST_F(Llc, RangeMappingAndTheSystemScale)
{
    llc().llcMin = 10;
    llc().llcMax = 110;
    EXPECT_EQ(ac_llc_from_range(&si, 0.5, 0.0, 1.0), 60);
    EXPECT_EQ(ac_llc_from_range(&si, 0.125, 0.0, 1.0), 23);   // 22.5 away from zero
    EXPECT_EQ(ac_llc_from_range(&si, 7.0, 0.0, 1.0), 110);
    EXPECT_EQ(ac_llc_from_range(&si, -7.0, 0.0, 1.0), 10);
    EXPECT_DOUBLE_EQ(ac_llc_to_range(&si, 60, 0.0, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(ac_llc_to_range(&si, 500, 0.0, 1.0), 1.0);

    // Without a record the scale is neutral, so a caller may multiply by it in any case.
    EXPECT_FLOAT_EQ(ac_llc_scale_by_system(nullptr, 1), 1.0f);
    EXPECT_FLOAT_EQ(ac_llc_scale_by_system(&si, 0), 0.2f);
    si.systemType = SYSTEM_CRESTA_700P;
    EXPECT_FLOAT_EQ(ac_llc_scale_by_system(&si, 1), 0.5f);
    EXPECT_FLOAT_EQ(ac_llc_scale_by_system(&si, 0), 0.01f);

    // Restoring sends the previous level as a new set; 80 lies inside the range 10 to 110 and so
    // passes unclamped.
    llc().curLightLevel = 10;
    llc().prevLightLevel = 80;
    EXPECT_EQ(ac_llc_restore(&si), NO_ERROR);
    EXPECT_EQ(llc().curLightLevel, 80);
}

}  // namespace
