// The PMAC backend's operations on the simulated board, read from the board's log: the action
// protocol and its time-outs, stops, moves (targets beyond 32 bits, a move the board did not make,
// the in-position band, relative travel past 32 bits, move tables, a waited move under a joystick the
// board has on behind the record), homing (the board's joysticks left as the record has them) and
// runs ended early, positions, status words of axes without a motor,
// registers, joysticks and their queue, labels, events (repeats, settled position reports),
// clamping and focus (the last ones have no console caller).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/dev_events.h"
#include "core/err.h"
#include "core/hooks.h"
#include "core/matrix.h"
#include "core/util_time.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_status.h"
#include "motion/pmac/pmac_world.h"
#include "platform/event.h"

namespace {

using PmacController = pmactest::Controller;
using pmactest::count_logged;
using pmactest::board_logged;
using pmactest::board_scenario;

std::string with(std::string text, const std::string &from, const std::string &to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::string firmware(int major, int minor)
{
    return with(board_scenario(), "firmware = [3, 2]", "firmware = [" + std::to_string(major) + ", " + std::to_string(minor) + "]");
}

std::string fast(const std::string &text)
{
    return with(text, "time_scale = 5.0", "time_scale = 100.0");
}

std::string name(int32_t st)
{
    return err_name(st);
}

class PmacBackend : public pmactest::PmacWorld {
protected:
    bool has(const std::string &text) { return print.text().find(text) != std::string::npos; }
};

TEST_F(PmacBackend, ABusyBoardTimesTheActionOut)
{
    ready_pmac(fast(board_scenario()));
    sim().device_set("PMAC0", "busy_forever", 1);
    EXPECT_EQ(mc_pmac_run_action(mci(), PMAC_ACT_JOYSTICK, 1, 1, 5000), ERR_MC_RECV_TIMEOUT);
    EXPECT_EQ(print.text(), "mc_pmac_wait_for_action() failed - " + name(ERR_MC_RECV_TIMEOUT) + "\n\t5000 msec\n" +
                                "mc_pmac_run_action(9) failed - " + name(ERR_MC_RECV_TIMEOUT) + "\n\t5000 msec\n");
    EXPECT_EQ(count_logged("PmacGetVariableLong P31"), 20u) << "5000 ms in polls of 250 ms";
    EXPECT_TRUE(board_logged("PmacSetVariableLong P952 1"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong P951 1"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong P950 9"));
}

// A toggle at 0 before the request: nothing is asked of the board, and the action has failed.
TEST_F(PmacBackend, AToggleAtZeroAsksNothing)
{
    ready_pmac();
    sim().device_set("PMAC0", "toggle_zero", 1);
    EXPECT_EQ(mc_pmac_run_action(mci(), PMAC_ACT_STOP, 1, 0, 5000), ERR_MC_RECV_TIMEOUT);
    EXPECT_EQ(print.text(), "mc_pmac_run_action(6) failed - " + name(ERR_MC_RECV_TIMEOUT) +
                                "\n\t5000 msec\nmc_pmac_run_action(6) failed - Toggle Flag 0, 0\n");
    EXPECT_EQ(count_logged("PmacSetVariableLong"), 0u);
}

TEST_F(PmacBackend, AToggleThatNeverChangesIsATimeOut)
{
    ready_pmac(fast(board_scenario()));
    sim().device_set("PMAC0", "toggle_stuck", 1);
    const int toggle = int(pmactest::state("toggle"));
    EXPECT_EQ(mc_pmac_run_action(mci(), PMAC_ACT_STOP, 1, 1, 1000), ERR_MC_RECV_TIMEOUT);
    const std::string flags = std::to_string(toggle) + ", " + std::to_string(toggle);
    EXPECT_TRUE(has("mc_pmac_run_action(6) failed - Toggle Flag " + flags + "\n")) << print.text();
    EXPECT_EQ(count_logged("PmacGetVariableLong P953"), 1u + 4u) << "the old value, then 1000 / 250 reads";
}

TEST_F(PmacBackend, StopsByCoordinateSystem)
{
    ready_pmac();
    ASSERT_EQ(mc_pmac_put_motor_var_long(mci(), PM_COORD, 2, 2), 0);
    ASSERT_EQ(mc_stop_pmac(mci(), 1), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacGetResponseA &2 A"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong P950 6"));
    sim().log_clear("PMAC0");
    ASSERT_EQ(mc_stop_pmac(mci(), 0), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacGetResponseA \\x01")) << sim_log_text("PMAC0");
    EXPECT_EQ(count_logged("PmacGetResponseA &"), 0u);
    EXPECT_EQ(mc_stop_pmac(mci(), 9), ERR_MC_INVALID_AXIS);
    EXPECT_TRUE(has("mc_stop_pmac() failed - " + name(ERR_MC_INVALID_AXIS) + "\n"));
}

TEST_F(PmacBackend, MovesWriteTheTargetAndTheRequest)
{
    ready_pmac();
    ASSERT_EQ(mc_disable_joy_pmac(mci(), 0), 0);
    ASSERT_EQ(mc_set_mode_pmac(mci(), 0, MC_MODE_ABSOLUTE), 0);
    ASSERT_EQ(mc_move_pmac(mci(), 0, 0.5f), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacSetVariableLong P152 1"));
    // Half an inch of 200 steps x 16 microsteps x 25.4 revolutions per inch.
    EXPECT_TRUE(board_logged("PmacSetVariableDouble P150 40640")) << sim_log_text("PMAC0");
    EXPECT_TRUE(board_logged("PmacSetVariableLong P163 1"));
    EXPECT_EQ(mci()->axis[0].position, 40640);
    EXPECT_EQ(mci()->axis[0].moved, 1);
    mci()->axis[0].joy_on = 1;
    EXPECT_EQ(mc_move_pmac(mci(), 0, 0.1f), ERR_MC_MISC);
    EXPECT_TRUE(has("mc_move_pmac failed: joy_on\n"));
}

// A target whose count does not fit 32 bits is refused before the board is given anything.
TEST_F(PmacBackend, ATargetBeyondThirtyTwoBitsIsRefused)
{
    ready_pmac();
    ASSERT_EQ(mc_disable_joy_pmac(mci(), 0), 0);
    ASSERT_EQ(mc_set_mode_pmac(mci(), 0, MC_MODE_ABSOLUTE), 0);
    ASSERT_EQ(mc_move_pmac(mci(), 0, 0.5f), 0) << print.text();
    sim().log_clear("PMAC0");
    for (float target : {1e6f, -1e6f, 26500.0f}) {   // 26500 inches is 2,153,920,000 steps
        EXPECT_EQ(mc_move_pmac(mci(), 0, target), ERR_MC_RANGE) << target;
        EXPECT_EQ(mci()->axis[0].position, 40640) << "the cache keeps the last target given";
    }
    EXPECT_EQ(count_logged("PmacSetVariable"), 0u) << sim_log_text("PMAC0");
    EXPECT_TRUE(has("mc_move_pmac() failed - " + name(ERR_MC_RANGE) + "\n")) << print.text();
}

// The board's in-position band: an axis that a move leaves 10 counts short of its target or beyond
// it has arrived; one left 11 counts off, either way, has not (its axis and counts named).
TEST_F(PmacBackend, AnAxisWithinTenCountsOfItsTargetHasArrived)
{
    ready_pmac();
    ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), MC_ALL_AXES), 0);
    const struct {
        int32_t miss;   // counts the board ends off the target: below it (short, the moves go up) or above
        int32_t result;
    } cases[] = {{-10, 0}, {10, 0}, {-11, ERR_MC_MISC}, {11, ERR_MC_MISC}};
    int32_t target = 0;   // counts: 3200 a millimetre
    for (const auto &c : cases) {
        sim().device_set("PMAC0", "miss", c.miss);
        target += 3200;
        print.clear();
        EXPECT_EQ(mc_move_xy_abs(mci(), target / 81280.0, MC_NO_POS, 1), c.result) << c.miss << "\n" << print.text();
        EXPECT_EQ(pmactest::state("count1"), double(target + c.miss)) << c.miss;
        if (c.result != 0) {
            EXPECT_TRUE(has("mc_wait_for_stop: axis 0 (X) stopped at " + std::to_string(target + c.miss) +
                            " steps, not at its target " + std::to_string(target) + "\n"))
                << print.text();
        }
    }
}

// Relative moves add to the step cache; travel that takes the sum past 32 bits empties it, and the
// read asks the board where the axis stands.
TEST_F(PmacBackend, RelativeTravelPastThirtyTwoBitsReadsTheBoard)
{
    ready_pmac();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), MC_ALL_AXES), 0);
    ASSERT_EQ(mc_set_mode_pmac(mci(), 2, MC_MODE_RELATIVE), 0);
    mci()->axis[2].position = INT32_MAX - 100;   // as a long way of relative moves would have summed it
    ASSERT_EQ(mc_move_pmac(mci(), 2, 0.01f), 0) << print.text();   // 813 counts up
    ASSERT_EQ(mc_wait_z(mci()), 0) << print.text();
    float z = 0;
    ASSERT_EQ(mc_get_z_pos(mci(), &z), 0);
    EXPECT_NEAR(z * 81280.0, pmactest::state("count3"), 0.5);
}

// The board's variable calls report nothing: a refused target write (X goes to its old target) is
// found when the waited move compares each axis with its target; the axis is named, and the step
// cache is left to the board. The same move without the fault arrives.
TEST_F(PmacBackend, AMoveTheBoardDidNotMakeIsFound)
{
    ready_pmac();
    ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), MC_ALL_AXES), 0);
    ASSERT_EQ(mc_move_xy_abs(mci(), 0.0, 0.0, 1), 0) << print.text();
    sim().fault_call("PMAC0", "PmacSetVariableDouble", "code", 1, 1, 0, -1);   // X's target
    print.clear();
    EXPECT_EQ(mc_move_xy_abs(mci(), 10 / 25.4, 5 / 25.4, 1), ERR_MC_MISC);
    EXPECT_NE(print.text().find("mc_wait_for_stop: axis 0 (X) stopped at 0 steps, not at its target 32000\n"),
              std::string::npos)
        << print.text();
    float x = 1, y = 0;
    ASSERT_EQ(mc_get_x_pos(mci(), &x), 0);
    EXPECT_FLOAT_EQ(x, 0.0f) << "where X stands, not its target";
    ASSERT_EQ(mc_wait_xy(mci()), 0);
    ASSERT_EQ(mc_get_y_pos(mci(), &y), 0);
    EXPECT_NEAR(y * 25.4, 5.0, 1e-3) << "Y's move was made";
    ASSERT_EQ(mc_move_xy_abs(mci(), 10 / 25.4, 5 / 25.4, 1), 0) << print.text();
    ASSERT_EQ(mc_get_x_pos(mci(), &x), 0);
    EXPECT_NEAR(x * 25.4, 10.0, 1e-3);
}

TEST_F(PmacBackend, RegistersKeepTheirRanges)
{
    ready_pmac();
    struct Case {
        bool accel;
        uint16_t value;
        int32_t st;
    } cases[] = {{true, 0, ERR_PARAM_OUT_OF_RANGE}, {true, 32768, ERR_PARAM_OUT_OF_RANGE}, {true, 100, 0},
                 {false, 16384, ERR_PARAM_OUT_OF_RANGE}, {false, 0, ERR_PARAM_OUT_OF_RANGE}, {false, 16383, 0}};
    for (const Case &c : cases) {
        const int32_t st = c.accel ? mc_set_accel_pmac(mci(), 0, c.value) : mc_set_velocity_pmac(mci(), 0, c.value);
        EXPECT_EQ(st, c.st) << c.accel << " " << c.value;
    }
    char accel[64];
    std::snprintf(accel, sizeof accel, "PmacSetVariableDouble I117 %.17g", 977.0 / (16.0 * 100));
    EXPECT_TRUE(board_logged(accel)) << sim_log_text("PMAC0");
    EXPECT_EQ(mci()->axis[0].accel, 100);
    EXPECT_EQ(mci()->axis[0].velocity, 16383);
    EXPECT_TRUE(has("mc_set_accel_pmac() failed - " + name(ERR_PARAM_OUT_OF_RANGE) + "\n"));
    EXPECT_TRUE(has("mc_set_velocity_pmac() failed - " + name(ERR_PARAM_OUT_OF_RANGE) + "\n"));
}

TEST_F(PmacBackend, HomingTakesTheBoardsMasks)
{
    ready_pmac();
    ASSERT_EQ(mc_find_home_pmac(mci(), 0), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacSetVariableLong P21 1"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong P950 14"));
    EXPECT_EQ(mci()->axis[0].home, 1);
    EXPECT_EQ(pmactest::state("homed1"), 1.0);
    EXPECT_TRUE(board_logged("PmacSetVariableLong P72 1")) << "the joystick queue switched off and on again";
    EXPECT_EQ(pmactest::state("joystick1"), 2.0);
}

// A homing switches back on the joysticks the record has on, and only them: after it the board's
// joystick of every axis is as the record says, whatever the record held (all off as a move without
// waiting leaves them, one on, all on). A joystick the board has on behind the record's back shows
// only in a later wait, which takes an axis standing at its target as arrived: the board itself is
// compared here.
TEST_F(PmacBackend, AHomingLeavesTheBoardsJoysticksAsTheRecordHasThem)
{
    ready_pmac();
    ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
    const struct {
        const char *what;
        std::function<int32_t()> set;
    } cases[] = {
        {"all off by a move without waiting",
         [&] {
             int32_t st = mc_move_xy_abs(mci(), 2 / 25.4, 1 / 25.4, 0);
             return st != 0 ? st : mc_wait_xy(mci());
         }},
        {"X alone on",
         [&] {
             int32_t st = mc_dispatch.disable_joystick(mci(), MC_ALL_AXES);
             return st != 0 ? st : mc_dispatch.enable_joystick(mci(), 0);
         }},
        {"all on", [&] { return mc_dispatch.enable_joystick(mci(), MC_ALL_AXES); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.set(), 0) << print.text();
        uint8_t before[5];
        for (uint16_t axis = 0; axis < 5; ++axis)
            before[axis] = mci()->axis[axis].joy_on;
        ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
        for (uint16_t axis = 0; axis < 5; ++axis) {
            const std::string joystick = "joystick" + std::to_string(mci()->axis[axis].motor_num);
            EXPECT_EQ(mci()->axis[axis].joy_on, before[axis]) << "axis " << axis << ": the record changed";
            EXPECT_EQ(pmactest::state(joystick.c_str()) >= 2, mci()->axis[axis].joy_on != 0)
                << "axis " << axis << ": the board's joystick is not the record's";
        }
    }
}

// The board has X's joystick on while the record has it off (switched on behind the record's back,
// through the board's queue): a waited move whose X stands at its target has arrived and says
// nothing; one whose X stops away from its target (the board ends 50 counts past it) was moved by
// the joystick, and the wait says so.
TEST_F(PmacBackend, AWaitedMoveWithTheBoardsJoystickOnBehindTheRecord)
{
    ready_pmac();
    ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), MC_ALL_AXES), 0) << print.text();
    const struct {
        int32_t miss;   // counts the board ends past each target
        double x_mm;
        int32_t result;
    } cases[] = {{0, 10.0, 0}, {50, 20.0, ERR_MC_MISC}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.miss);
        ASSERT_EQ(mc_dispatch.queue_joystick(mci(), 0, 0), 0);
        ASSERT_EQ(mc_dispatch.queue_joystick(mci(), 0, 2), 0) << print.text();
        ASSERT_EQ(pmactest::state("joystick1"), 2.0) << "X's joystick on at the board";
        ASSERT_EQ(mci()->axis[0].joy_on, 0) << "and off in the record";
        sim().device_set("PMAC0", "miss", c.miss);
        print.clear();
        EXPECT_EQ(mc_move_xy_abs(mci(), c.x_mm / 25.4, 5 / 25.4, 1), c.result) << print.text();
        EXPECT_EQ(pmactest::state("count1"), c.x_mm * 3200 + c.miss);
        if (c.result == 0) {
            EXPECT_EQ(print.text(), "");
            float x = 0;
            ASSERT_EQ(mc_get_x_pos(mci(), &x), 0);
            EXPECT_NEAR(x * 25.4, c.x_mm, 1e-3);
        } else {
            EXPECT_NE(print.text().find("status = Axis under joystick control\n"), std::string::npos) << print.text();
        }
    }
}

// P23 lacks motor 1 on both reads; its home-complete bit saves the run on the third try.
TEST_F(PmacBackend, HomingSucceedsOnTheThirdTry)
{
    ready_pmac();
    sim().device_set("PMAC0", "home_ok_lacks", 1);
    ASSERT_EQ(mc_find_home_pmac(mci(), 0), 0) << print.text();
    EXPECT_TRUE(has("mc_find_home_pmac after try #1: find_home_bits 0x00000001, home_ok_bits 0x00000000\n"));
    EXPECT_TRUE(has("mc_find_home_pmac after try #2: find_home_bits 0x00000001, home_ok_bits 0x00000000\n"));
    EXPECT_TRUE(has("\tAxis X status: "));
    EXPECT_TRUE(has("mc_find_home_pmac after try #3: find_home_bits 0x00000001, home_ok_bits 0x00000001\n"));
    EXPECT_EQ(mci()->axis[0].home, 1);
}

TEST_F(PmacBackend, HomingThatNeverEndsRunsOutAtTheHundredthPoll)
{
    ready_pmac(fast(board_scenario()));
    sim().device_set("PMAC0", "home_never_done", 1);
    EXPECT_EQ(mc_find_home_pmac(mci(), 0), ERR_MC_CANT_FIND_HOME);
    EXPECT_EQ(count_logged("PmacGetVariableLong P22"), 100u);
    EXPECT_TRUE(board_logged("PmacGetResponseA \\x01")) << "every axis stopped";
    EXPECT_TRUE(has("mc_home_multiple_axes_pmac() failed - " + name(ERR_MC_CANT_FIND_HOME) + "\n"));
    EXPECT_TRUE(has("mc_find_home_pmac failed: " + name(ERR_MC_CANT_FIND_HOME) + "\n"));
    EXPECT_EQ(mci()->axis[0].home, 0);
}

// A homing run that ends early: the user's abort and a one-axis stop end it on the board (the
// stopped axes counted done, their home-limit flag, bit 17, cleared and nothing else of the word);
// the kill switch ends the wait with its own code.
TEST_F(PmacBackend, AHomingRunEndedEarly)
{
    const int32_t flags = 0x30001, cleared = 0x10001;   // bits 16 and 17 set; bit 17 cleared
    const struct {
        const char *what;
        bool abort, kill, one_axis;
        int32_t result;
        int32_t flags1, flags2;   // motors 1 and 2 afterwards
        bool ended;               // the board was asked to end the run (action 5)
    } cases[] = {{"a user abort", true, false, false, ERR_WEXHAVEN_ABORTED, cleared, cleared, true},
                 {"the kill switch", false, true, false, ERR_MC_KILL_SWITCH, flags, flags, false},
                 {"a stop of X alone", false, false, true, 0, cleared, flags, false}};
    const u_abort_fn saved = u_abort_hook;
    auto limit_flags = [](uint16_t motor) {
        char letter = 0;
        uint16_t number = 0;
        mc_pmac_lookup_motor_var(PM_LIMIT_FLAGS, motor, 3, 2, &letter, &number, nullptr);
        return std::string(1, letter) + std::to_string(number);
    };
    // For the stop of X alone, X and Y slow and far from their homes: Y is still homing when X stops.
    std::string slow = with(with(board_scenario(), "position = 1.0", "position = 50.0"), "name = \"y\"\n",
                            "name = \"y\"\nposition = -30.0\n");
    for (size_t at; (at = slow.find("speed = 100.0")) != std::string::npos;)
        slow.replace(at, 13, "speed = 2.0");
    for (const auto &c : cases) {
        ready_pmac(c.one_axis ? slow : fast(board_scenario()));
        sim().device_set("PMAC0", "home_never_done", 1);
        ASSERT_EQ(mc_pmac_put_motor_var_long(mci(), PM_LIMIT_FLAGS, 1, flags), 0);
        ASSERT_EQ(mc_pmac_put_motor_var_long(mci(), PM_LIMIT_FLAGS, 2, flags), 0);
        ASSERT_EQ(mc_pmac_put_motor_var_long(mci(), PM_COORD, 1, 1), 0);
        sim().log_clear("PMAC0");
        int32_t st = 0;
        if (c.one_axis) {
            ASSERT_EQ(mc_pmac_put_general_var_long(mci(), PG_FIND_HOME, 3), 0);
            ASSERT_EQ(mc_pmac_run_action(mci(), PMAC_ACT_HOME, 1, 0, PMAC_ACTION_TIMEOUT_MS), 0);
            st = mc_stop_pmac(mci(), 0);
        } else {
            if (c.kill)
                sim().device_set("PMAC0", "kill_switch", 1);
            if (c.abort)
                u_abort_hook = [](void *) { return 1; };
            const uint16_t axes[] = {0, 1};
            st = mc_home_multiple_axes_pmac(mci(), axes, 2, 0);
            u_abort_hook = saved;
            sim().device_set("PMAC0", "kill_switch", 0);
        }
        EXPECT_EQ(st, c.result) << c.what << "\n" << print.text();
        EXPECT_EQ(board_logged("PmacSetVariableLong " + limit_flags(1) + " " + std::to_string(cleared)), c.flags1 == cleared)
            << c.what << "\n" << sim_log_text("PMAC0");
        EXPECT_EQ(board_logged("PmacSetVariableLong " + limit_flags(2) + " " + std::to_string(cleared)), c.flags2 == cleared)
            << c.what;
        int32_t value = 0;
        ASSERT_EQ(mc_pmac_get_motor_var_long(mci(), PM_LIMIT_FLAGS, 1, &value), 0);
        EXPECT_EQ(value, c.flags1) << c.what;
        ASSERT_EQ(mc_pmac_get_motor_var_long(mci(), PM_LIMIT_FLAGS, 2, &value), 0);
        EXPECT_EQ(value, c.flags2) << c.what;
        EXPECT_EQ(board_logged("PmacSetVariableLong P950 5"), c.ended) << c.what;
        if (c.one_axis) {
            EXPECT_TRUE(board_logged("PmacGetResponseA &1 A")) << "X's coordinate system stopped";
            ASSERT_EQ(mc_pmac_get_general_var_long(mci(), PG_HOME_DONE, &value), 0);
            EXPECT_EQ(value, 1) << "X counted done, Y still homing";
        }
        take_down();
    }
}

// A move table corrects the target of an absolute move and the distance of a relative one (the
// table at where the axis stands plus the distance, less the table there); outside the table the
// move is refused and the board is given nothing.
TEST_F(PmacBackend, MoveTablesCorrectTargetsAndDistances)
{
    ready_pmac();
    ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), MC_ALL_AXES), 0);
    auto *table = static_cast<mt_vector_t *>(u_calloc_hook(1, sizeof(mt_vector_t)));
    mt_init_pairs(table);
    mt_resize_pairs(table, 2, 0);
    static_cast<mt_pair_t *>(table->data)[0] = {-1.5f, -1.515f};   // 1 % more than asked
    static_cast<mt_pair_t *>(table->data)[1] = {1.5f, 1.515f};
    mci()->axis[0].move_table = table;
    const struct {
        uint16_t mode;
        float value;
        const char *target;   // what the board is given, steps of 81280 an inch
        int32_t status;
    } cases[] = {{MC_MODE_ABSOLUTE, 0.5f, "41046", 0},     // 0.505 inch
                 {MC_MODE_RELATIVE, 1.0f, "82093", 0},     // from 0: 1.01 inch
                 {MC_MODE_ABSOLUTE, 1.6f, nullptr, ERR_MC_RANGE},
                 {MC_MODE_RELATIVE, 1.6f, nullptr, ERR_MC_RANGE}};
    for (const auto &c : cases) {
        ASSERT_EQ(mc_move_xy_abs(mci(), 0.0, MC_NO_POS, 1), 0) << print.text();   // from 0 each time
        ASSERT_EQ(mc_set_mode_pmac(mci(), 0, c.mode), 0);
        sim().log_clear("PMAC0");
        EXPECT_EQ(mc_move_pmac(mci(), 0, c.value), c.status) << c.mode << " " << c.value;
        if (c.target) {
            EXPECT_TRUE(board_logged(std::string("PmacSetVariableDouble P150 ") + c.target)) << sim_log_text("PMAC0");
        } else {
            EXPECT_EQ(count_logged("PmacSetVariableDouble P150"), 0u);
        }
        if (c.status == 0) {
            ASSERT_EQ(mc_wait_xy(mci()), 0) << print.text();
        }
    }
}

// The status and error words of axes the board cannot tell of: an axis that does not exist (254),
// an existing axis without a motor (255 asked alone; in the eight-axis query status 4, error 255).
TEST_F(PmacBackend, StatusCodesOfAxesWithoutAMotor)
{
    ready_pmac();
    mci()->axis[4].motor_num = 0;   // pitch loses its motor
    uint16_t one = 0, all[8] = {};
    const struct {
        bool status;
        uint16_t axis;
        uint16_t code;
    } cases[] = {{true, 6, 254}, {false, 6, 254}, {true, 4, 255}, {false, 4, 255}};
    for (const auto &c : cases) {
        auto query = c.status ? mc_get_status_pmac : mc_get_error_pmac;
        ASSERT_EQ(query(mci(), c.axis, &one), 0) << c.axis;
        EXPECT_EQ(one, c.code) << (c.status ? "status " : "error ") << c.axis;
    }
    ASSERT_EQ(mc_get_status_pmac(mci(), MC_ALL_AXES, all), 0);
    for (uint16_t i : {4, 5, 6, 7})
        EXPECT_EQ(all[i], 4) << "status of axis " << i;
    ASSERT_EQ(mc_get_error_pmac(mci(), MC_ALL_AXES, all), 0);
    for (uint16_t i : {4, 5, 6, 7})
        EXPECT_EQ(all[i], 255) << "error of axis " << i;
    EXPECT_EQ(all[0], 0);
    mci()->axis[4].motor_num = 5;
}

TEST_F(PmacBackend, StepPositionsFromTheBoard)
{
    ready_pmac();
    mci()->axis[4].motor_num = 0;
    int32_t out[8];
    ASSERT_EQ(mc_get_ipos_pmac(mci(), MC_ALL_AXES, out), 0) << print.text();
    EXPECT_EQ(out[4], MC_EMPTY_STEPS);
    EXPECT_EQ(out[5], MC_EMPTY_STEPS);
    EXPECT_EQ(count_logged("PmacGetVariableDouble P567"), 0u) << "a motor-less axis is not read";
    EXPECT_EQ(out[0], int32_t(pmactest::state("count1")));
    // 3e9 steps is no 32-bit count: the read fails and says so.
    ASSERT_EQ(sim().fault_call("PMAC0", "PmacGetVariableDouble", "code", 1, 1, 3000000000LL, -1), SIM_OK);
    print.clear();
    mci()->axis[0].home = 1;
    int32_t one = 7;
    EXPECT_EQ(mc_get_ipos_pmac(mci(), 0, &one), ERR_MC_GET_POS);
    EXPECT_EQ(one, MC_EMPTY_STEPS);
    EXPECT_EQ(print.text(), "mc_get_ipos_pmac() failed: " + name(ERR_MC_GET_POS) + "\n");
}

TEST_F(PmacBackend, LabelsAreLaidOutOnTwoLines)
{
    auto label = [](const char *text) {
        char *l = mc_pmac_format_label(text);
        std::string s(l);
        std::free(l);
        return s;
    };
    const std::string fifty = std::string(30, 'a') + " " + std::string(19, 'b');
    const std::string l1 = label(fifty.c_str());
    ASSERT_EQ(l1.size(), 80u);
    EXPECT_EQ(l1.substr(5, 30), std::string(30, 'a'));
    EXPECT_EQ(l1.substr(40 + 10, 19), std::string(19, 'b'));
    EXPECT_EQ(l1.find_first_not_of(' '), 5u);
    const std::string l2 = label("HELLO");
    EXPECT_EQ(l2, std::string(17, ' ') + "HELLO" + std::string(58, ' ')) << "columns 17 to 21";
    const std::string eighty(80, 'x');
    EXPECT_EQ(label(eighty.c_str()), eighty);
    EXPECT_EQ(label("ONE\nTWO"), std::string(18, ' ') + "ONE" + std::string(19, ' ') + std::string(18, ' ') + "TWO" +
                                     std::string(19, ' '));
    EXPECT_EQ(label(nullptr), std::string(80, ' '));
}

TEST_F(PmacBackend, JoysticksByMotor)
{
    ready_pmac();
    ASSERT_EQ(mc_disable_joy_pmac(mci(), MC_ALL_AXES), 0) << print.text();
    EXPECT_EQ(mci()->joy_mask, 0);
    sim().log_clear("PMAC0");
    mci()->axis[2].motor_num = 5;
    ASSERT_EQ(mc_enable_joy_pmac(mci(), 2), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacSetVariableLong P71 16"));
    EXPECT_TRUE(board_logged("PmacSetVariableLong P72 16"));
    EXPECT_EQ(mci()->joy_mask, 4);
    EXPECT_EQ(mci()->axis[2].position, MC_EMPTY_STEPS);
    sim().log_clear("PMAC0");
    EXPECT_EQ(mc_queue_joystick_pmac(mci(), 0, 2), 0) << "an empty queue";
    EXPECT_EQ(count_logged("PmacSetVariable"), 0u);
    sim().device_set("PMAC0", "joystick_stuck", 1);
    EXPECT_EQ(mc_enable_joy_pmac(mci(), 0), ERR_MC_JOYSTICK_ENABLE);
    EXPECT_TRUE(has("Axis X failed to enable joystick\n")) << print.text();
}

TEST_F(PmacBackend, SwitchingJoysticksOffShowsHostControl)
{
    ready_pmac();
    ASSERT_EQ(mc_disable_joy_pmac(mci(), MC_ALL_AXES), 0) << print.text();
    EXPECT_TRUE(board_logged("PmacGetResponseA DISPLAY \"************* HOST CONTROL ************************** HOST CONTROL "
                       "*************\""));
    sim().device_set("PMAC0", "kill_switch", 1);
    sim().log_clear("PMAC0");
    EXPECT_EQ(mc_fkey_label_pmac(mci(), "X"), 0);
    EXPECT_EQ(count_logged("PmacGetResponseA"), 0u) << "nothing is shown under the kill switch";
}

TEST_F(PmacBackend, FunctionKeyNumbersOutsideOneToSixAreRefused)
{
    ready_pmac();
    ASSERT_EQ(pmac_set_variable_long(0, 'P', 996, 7, nullptr), 0);
    sim().device_set("PMAC0", "send", 14);
    uint32_t event = 0, value = 0;
    EXPECT_EQ(mc_get_event_pmac(mci(), &event, &value), ERR_MC_RECV_FAILED);
    EXPECT_EQ(event, 2u);
    EXPECT_EQ(value, 7u);
    sim().device_set("PMAC0", "send", 5);
    EXPECT_EQ(mc_get_event_pmac(mci(), &event, &value), 0);
    EXPECT_EQ(event, 5u);
    EXPECT_EQ(mci()->mcState, MC_STATE_ESTOP);
}

// Without state reporting the board's event word is polled; a repeat within 0.5 s is not reported.
TEST_F(PmacBackend, TheRepeatFilterWithoutStateReporting)
{
    start_pmac(firmware(1, 5));
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0);
    ASSERT_EQ(pmac_set_variable_long(0, 'P', 995, 4, nullptr), 0);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(mc_pmac_poll_event(&ctl.mci, &first), 0);
    ASSERT_EQ(mc_pmac_poll_event(&ctl.mci, &second), 0);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(second, 0u);
}

// The same event is reported again once half a second of library time has passed since it was
// last reported (a lower bound taken from the library's clock).
TEST_F(PmacBackend, AnEventIsReportedAgainAfterHalfASecond)
{
    start_pmac(firmware(1, 5));
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0);
    ASSERT_EQ(pmac_set_variable_long(0, 'P', 995, 4, nullptr), 0);
    uint32_t event = 0;
    ASSERT_EQ(mc_pmac_poll_event(&ctl.mci, &event), 0);
    const double reported = u_time_sec();
    EXPECT_EQ(event, 4u);
    while (u_time_sec() - reported <= 0.5)
        u_sleep_ms(50);
    ASSERT_EQ(mc_pmac_poll_event(&ctl.mci, &event), 0);
    EXPECT_EQ(event, 4u) << "repeated after 0.5 s";
}

// A position event is answered with the axes' positions only once the reports have been on for
// three seconds of library time; before, the last reported positions stay.
TEST_F(PmacBackend, PositionsAreReportedOnceTheReportsHaveSettled)
{
    ready_pmac();
    ASSERT_EQ(mc_enable_pos_report_pmac(mci()), 0) << print.text();
    const double on = u_time_sec();
    uint32_t event = 0, value = 0;
    sim().device_set("PMAC0", "send", 1);
    ASSERT_EQ(mc_get_event_pmac(mci(), &event, &value), 0);
    EXPECT_EQ(event, 1u);
    if (u_time_sec() - on < 3.0) {
        EXPECT_EQ(mci()->axis[0].pos_rep, MC_NO_POS) << "the reports are still settling";
    }
    while (u_time_sec() - on <= 3.0)
        u_sleep_ms(100);
    sim().device_set("PMAC0", "send", 1);
    ASSERT_EQ(mc_get_event_pmac(mci(), &event, &value), 0);
    EXPECT_EQ(event, 1u);
    EXPECT_EQ(mci()->axis[0].pos_rep, 0.0f) << "X at the count it had at power-on";
    EXPECT_EQ(mci()->axis[5].pos_rep, MC_NO_POS) << "an axis without a motor";
}

TEST_F(PmacBackend, ClampingNeedsItsFirmware)
{
    start_pmac(firmware(2, 1));
    PmacController ctl;
    ASSERT_EQ(ctl.open("pmac0"), 0);
    print.clear();
    EXPECT_EQ(mc_clamp_stage_pmac(&ctl.mci, MC_ALL_AXES), ERR_MC_WRONG_VERSION);
    EXPECT_EQ(print.text(), "mc_pmac_put_general_var_long() failed - " + name(ERR_MC_WRONG_VERSION) +
                                "\nmc_clamp_stage() failed - " + name(ERR_MC_WRONG_VERSION) + "\n");
}

TEST_F(PmacBackend, ClampsFocusAndDelayedMotion)
{
    ready_pmac();
    ASSERT_EQ(mc_clamp_stage_pmac(mci(), 0), 0) << print.text();
    EXPECT_EQ(pmactest::state("park1"), 0.0);
    uint8_t clamped = 0;
    ASSERT_EQ(mc_is_stage_clamped_pmac(mci(), 0, &clamped), 0);
    EXPECT_EQ(clamped, 1);
    ASSERT_EQ(mc_unclamp_stage_pmac(mci(), MC_ALL_AXES), 0) << print.text();
    EXPECT_EQ(pmactest::state("park2"), 2.0);
    sim().device_set("PMAC0", "clamp_stuck", 1);
    EXPECT_EQ(mc_clamp_stage_pmac(mci(), 1), ERR_MC_CLAMP_STAGE);
    EXPECT_TRUE(has("Axis Y failed to clamp\n"));

    uint8_t on = 9;
    ASSERT_EQ(mc_enable_auto_focus_pmac(mci()), 0);
    ASSERT_EQ(mc_is_auto_focus_enabled_pmac(mci(), &on), 0);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(mc_auto_focus_zero_set_pmac(mci()), 0);
    ASSERT_EQ(mc_is_auto_focus_zero_set_pmac(mci(), &on), 0);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(mc_auto_focus_zero_clear_pmac(mci()), 0);
    EXPECT_TRUE(board_logged("PmacSetVariableLong M987 -1"));
    ASSERT_EQ(mc_is_auto_focus_zero_set_pmac(mci(), &on), 0);
    EXPECT_EQ(on, 0);

    // A held move starts when delayed motion ends; a cancelled one never does.
    ASSERT_EQ(mc_disable_joy_pmac(mci(), 1), 0);
    ASSERT_EQ(mc_delay_motion_pmac(mci(), 1), 0);
    ASSERT_EQ(mc_set_mode_pmac(mci(), 1, MC_MODE_RELATIVE), 0);
    const double before = pmactest::state("position2");
    ASSERT_EQ(mc_move_pmac(mci(), 1, 0.01f), 0);
    EXPECT_EQ(pmactest::state("var:P263"), 1.0) << "held";
    ASSERT_EQ(mc_cancel_delayed_motion_pmac(mci()), 0);
    EXPECT_EQ(pmactest::state("var:P263"), 0.0);
    EXPECT_EQ(pmactest::state("position2"), before);
    ASSERT_EQ(mc_vect_motion_pmac(mci(), 1), 0);
    EXPECT_TRUE(board_logged("PmacSetVariableLong P950 4"));
    uint8_t vector = 0;
    ASSERT_EQ(mc_get_vect_motion_pmac(mci(), &vector), 0);
    EXPECT_EQ(vector, 1);
}

TEST_F(PmacBackend, ACharacterWakesThePoller)
{
    ready_pmac();
    ASSERT_EQ(mc_enable_pos_report_pmac(mci()), 0) << print.text();
    dev_info_t row{};
    EXPECT_EQ(dev_data_read(DEV_TYPE_MOTION, &row, 0), uint32_t(DEV_NOTHING_READY));
    sim().device_set("PMAC0", "send", 1);
    EXPECT_EQ(dev_data_read(DEV_TYPE_MOTION, &row, 0), uint32_t(DEV_TYPE_MOTION));
    EXPECT_EQ(row.info, mci());
    ASSERT_EQ(mc_disable_pos_report_pmac(mci()), 0);
    EXPECT_EQ(count_logged("PmacSetVariableLong P976 1"), 2u) << "switched off with the same value";
}

}  // namespace
