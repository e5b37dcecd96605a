// The generic motion layer over a scripted backend: position reads and the step cache, the
// joystick and report stacks, the velocity register, point moves, absolute moves and adjustments
// with their frames, backlash take-up, waiting for a stop (what a failed wait leaves in the cache,
// the named waits), user zeros and the homing lists handed to the backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "core/hooks.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"
#include "motion/scripted_backend.h"
#include "support/scratch.h"

namespace {

class Moves : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted::make_record(&mci, "XYZRP");
        scripted::install(&script);
        saved_abort = u_abort_hook;
    }
    void TearDown() override
    {
        u_abort_hook = saved_abort;
        mc_release_record(&mci);
        mc_reset_backend(nullptr, nullptr);
    }
    std::string calls() { return scripted::take(script); }

    motionCtrlInfo mci{};
    scripted::Script script;
    scratch::CapturePrint print;
    u_abort_fn saved_abort = nullptr;
};

// ---- positions ----

TEST_F(Moves, AFilledCacheAnswersAndAnEmptyOneIsRead)
{
    float x = 0;
    mci.axis[0].position = 1500;
    ASSERT_EQ(mc_get_x_pos(&mci, &x), 0);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_EQ(calls(), "") << "the cache answered";
    script.counts[1] = -250;
    float y = 0;
    ASSERT_EQ(mc_get_y_pos(&mci, &y), 0);
    EXPECT_FLOAT_EQ(y, -0.25f);
    EXPECT_EQ(calls(), "ipos 1\n");
    EXPECT_EQ(mci.axis[1].position, -250) << "the count read is cached";
}

// An axis under joystick control may move: its count is read and converted every time, but never
// kept in the cache.
TEST_F(Moves, AnAxisUnderTheJoystickIsReadEveryTime)
{
    mci.axis[0].joy_on = 1;
    script.counts[0] = 2000;
    float x = 0;
    ASSERT_EQ(mc_get_x_pos(&mci, &x), 0);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_EQ(mci.axis[0].position, MC_EMPTY_STEPS);
    script.counts[0] = 3000;
    ASSERT_EQ(mc_get_x_pos(&mci, &x), 0);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_EQ(calls(), "ipos 0\nipos 0\n");
}

TEST_F(Moves, AllAxesAtOnce)
{
    mci.axis[2].exists = 0;
    for (int i = 0; i < 8; ++i)
        script.counts[i] = (i + 1) * 1000;
    script.counts[4] = MC_EMPTY_STEPS;
    float all[8];
    ASSERT_EQ(mc_get_pos(&mci, MC_ALL_AXES, all), 0);
    EXPECT_FLOAT_EQ(all[0], 1.0f);
    EXPECT_FLOAT_EQ(all[1], 2.0f);
    EXPECT_EQ(all[2], MC_NO_POS) << "an inactive axis";
    EXPECT_FLOAT_EQ(all[3], 4.0f * 360.0f) << "R reads degrees";
    EXPECT_EQ(all[4], MC_NO_POS) << "a count that stays empty";
    EXPECT_EQ(all[6], MC_NO_POS);
    EXPECT_EQ(calls(), "ipos 8\n");
}

TEST_F(Moves, NamedReadersCheckTheirAxis)
{
    float v = 0;
    mci.axis[0].home = 0;
    EXPECT_EQ(mc_get_x_pos(&mci, &v), ERR_MC_NO_HOME);
    EXPECT_EQ(v, MC_NO_POS);
    mci.axis[1].exists = 0;
    EXPECT_EQ(mc_get_y_pos(&mci, &v), ERR_MC_AXIS_INACTIVE);
    mci.z_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_get_z_pos(&mci, &v), ERR_MC_INVALID_AXIS);
    mci.p_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_get_pitch_pos(&mci, &v), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(print.text(), "mc_get_x_pos: X axis does not have a home position\n"
                            "mc_get_x_pos() failed: ERR_MC_NO_HOME\n"
                            "mc_get_y_pos: Y axis is inactive\n"
                            "mc_get_y_pos() failed: ERR_MC_AXIS_INACTIVE\n"
                            "mc_get_z_pos: Z axis does not exist\n"
                            "mc_get_z_pos() failed: ERR_MC_INVALID_AXIS\n"
                            "mc_get_pitch_pos() failed: ERR_MC_INVALID_AXIS\n");
    script.fail["ipos"] = ERR_MC_RECV_TIMEOUT;
    EXPECT_EQ(mc_get_roll_pos(&mci, &v), ERR_MC_RECV_TIMEOUT);
}

// ---- stacks ----

TEST_F(Moves, JoystickStackAppliesOnlyWhatChanges)
{
    mci.joy_mask = 0;
    ASSERT_EQ(mc_push_joystick(&mci, 0), 0);
    EXPECT_EQ(calls(), "") << "already off: only recorded";
    ASSERT_EQ(mc_push_joystick(&mci, MC_JOY_ALL), 0);
    EXPECT_EQ(calls(), "joy_on 8\n");
    ASSERT_EQ(mc_pop_joystick(&mci), 0);
    EXPECT_EQ(calls(), "joy_off 8\n") << "the pop restores the entry on top";
    ASSERT_EQ(mc_pop_joystick(&mci), 0);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(mc_pop_joystick(&mci), 0);
    EXPECT_EQ(print.text(), "mc_pop_joystick: invalid stack index -1\n");

    mci.joy_mask = 0x01;
    mci.axis[0].joy_on = 1;
    ASSERT_EQ(mc_push_joystick(&mci, 0x05), 0);
    EXPECT_EQ(calls(), "queue 2 0\nqueue 0 2\n") << "axis 2 on, then the queue executed";
    EXPECT_EQ(mci.joy_mask, 0x05);
    ASSERT_EQ(mc_pop_joystick(&mci), 0);
    EXPECT_EQ(calls(), "queue 2 1\nqueue 0 2\n");
}

TEST_F(Moves, ElevenPushesGrowTheStackOnce)
{
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(mc_push_joystick(&mci, 0), 0);
    EXPECT_EQ(mci.joy_stack_size, 20);
    EXPECT_EQ(print.text(), "mc_push_joystick: stack size has increased to 20\n");
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(mc_pop_joystick(&mci), 0);
    EXPECT_EQ(mci.joy_stack_index, -1);
}

TEST_F(Moves, AFailingQueueIsCleared)
{
    mci.joy_mask = 0x01;
    script.fail["queue"] = ERR_MC_NAK;
    EXPECT_EQ(mc_push_joystick(&mci, 0x03), ERR_MC_NAK);
    EXPECT_EQ(mci.joy_stack_index, -1) << "a failed push leaves the stack as it was";
    EXPECT_EQ(calls(), "queue 1 0\nqueue 0 3\n");
    EXPECT_EQ(print.text(), "mc_push_joystick: error queuing joysticks, axis 1\n"
                            "mc_push_joystick() failed - ERR_MC_NAK\n"
                            "mc_push_joystick() failed clearing joystick queue - ERR_MC_NAK\n");
}

TEST_F(Moves, ReportStackSwitchesEveryTime)
{
    mci.pos_report = 1;
    ASSERT_EQ(mc_push_pos_report(&mci, 0), 0);
    ASSERT_EQ(mc_push_pos_report(&mci, 0), 0);
    ASSERT_EQ(mc_pop_pos_report(&mci), 0);
    ASSERT_EQ(mc_pop_pos_report(&mci), 0);
    EXPECT_EQ(calls(), "report_off\nreport_off\nreport_off\nreport_on\n");
    EXPECT_EQ(mc_pop_pos_report(&mci), 0);
    EXPECT_EQ(print.text(), "mc_pop_pos_report: invalid stack index -1\n");
}

// ---- velocity ----

TEST_F(Moves, VelocityRegister)
{
    // 25.4 revolutions an inch, 200 steps, 16 microsteps, rate divisor 16.
    mc_axis_t &x = mci.axis[0];
    x.pitch = 25.4f;
    x.steps = 200;
    x.microsteps = 16;
    float actual = 0;
    ASSERT_EQ(mc_set_lin_velocity(&mci, 0, 0.1f, &actual), 0);
    EXPECT_EQ(calls(), "velocity 0 533\n");
    EXPECT_NEAR(actual, 533 / (25.4 * 200 * 16 * 16 * 32768 / 8e6), 1e-6);
    // A speed whose register 16 bits cannot hold is refused and nothing is sent (it used to keep the
    // low 16 bits: 70000 ran at 4464).
    const float register_70000 = float(70000 / (25.4 * 200 * 16 * 16 * 32768 / 8e6));
    EXPECT_EQ(mc_set_lin_velocity(&mci, 0, register_70000, &actual), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_set_lin_velocity(&mci, 0, -1.0f, &actual), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(actual, 0.0f);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(print.text(), "mc_set_lin_velocity() failed - ERR_PARAM_OUT_OF_RANGE\n"
                            "mc_set_lin_velocity() failed - ERR_PARAM_OUT_OF_RANGE\n");
    EXPECT_EQ(mc_set_lin_velocity(&mci, 8, 0.1f, nullptr), ERR_MC_INVALID_AXIS);
}

// ---- moves ----

TEST_F(Moves, PointMovesAreHeldUntilAllAreQueued)
{
    float coords[8];
    for (float &c : coords)
        c = MC_NO_POS;
    coords[0] = 1.0f;
    coords[2] = -0.5f;
    mci.axis[0].mode = MC_MODE_ABSOLUTE;
    mci.axis[0].zero = 0.25f;
    mci.axis[0].user_zero = 0.125f;
    ASSERT_EQ(mc_points(&mci, coords), 0);
    EXPECT_EQ(calls(), "delay 1\nmove 0 1.375\nmove 2 -0.5\ndelay 0\n")
        << "absolute: zero and user zero added; relative: the distance as it is";
}

// With backlash, a point move overshoots by it and the final approach comes back: to the target in
// absolute mode, by the backlash in relative mode; the stage ends where it was sent.
TEST_F(Moves, APointMoveTakesUpItsBacklashBackwards)
{
    const struct {
        uint16_t mode;
        float coordinate;
        const char *calls;
        double ends;   // where the axis stands, from 0
    } cases[] = {{MC_MODE_ABSOLUTE, 1.0f, "delay 1\nmove 0 1.001\ndelay 0\nerror 9\nstatus 8\nsupports 0\nmove 0 1\n", 1.0},
                 {MC_MODE_RELATIVE, 0.5f, "delay 1\nmove 0 0.501\ndelay 0\nerror 9\nstatus 8\nsupports 0\nmove 0 -0.001\n", 0.5}};
    for (const auto &c : cases) {
        mci.axis[0].mode = c.mode;
        mci.axis[0].backlash = 25.4f;   // micrometres: 0.001 inch
        float coords[8];
        for (float &v : coords)
            v = MC_NO_POS;
        coords[0] = c.coordinate;
        ASSERT_EQ(mc_points(&mci, coords), 0) << c.mode;
        // Where the moves take the axis: absolute targets replace the position, distances add to it.
        double at = 0;
        std::string text = calls();
        EXPECT_EQ(text, c.calls) << c.mode;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string call = text.substr(start, end - start);
            if (call.rfind("move 0 ", 0) == 0)
                at = c.mode == MC_MODE_ABSOLUTE ? std::stod(call.substr(7)) : at + std::stod(call.substr(7));
        }
        EXPECT_NEAR(at, c.ends, 1e-6) << c.mode;
    }
}

TEST_F(Moves, AbsoluteTargetsAreCheckedAgainstTheTravel)
{
    mci.axis[0].mode = MC_MODE_ABSOLUTE;
    EXPECT_EQ(mc_point(&mci, 0, 2.000001f), 0) << "max + 1e-6 is taken";
    EXPECT_EQ(mc_point(&mci, 0, 2.00001f), ERR_MC_RANGE);
    EXPECT_EQ(calls(), "delay 1\nmove 0 2\ndelay 0\n");
    EXPECT_EQ(print.text(), "mc_points: axis 0 (X) coord=2.00001 out of range [-2,2]\n"
                            "mc_points: ERR_MC_RANGE\n"
                            "mc_point() failed - ERR_MC_RANGE\n");
    mci.axis[0].home_type = 5;
    EXPECT_EQ(mc_point(&mci, 0, 9.0f), 0) << "home type 5 is never range-checked";
    mci.axis[0].home = 0;
    EXPECT_EQ(mc_point(&mci, 0, 1.0f), ERR_MC_NO_HOME);
    mci.axis[1].joy_on = 1;
    EXPECT_EQ(mc_point(&mci, 1, 1.0f), ERR_MC_MISC);
    EXPECT_EQ(mc_point(&mci, 8, 1.0f), ERR_MC_INVALID_AXIS);
}

TEST_F(Moves, AFailingMoveCancelsTheHeldMoves)
{
    script.fail["move"] = ERR_MC_NAK;
    EXPECT_EQ(mc_coordinate(&mci, 0, 1, 0.5f, 0.5f), ERR_MC_NAK);
    EXPECT_EQ(calls(), "delay 1\nmove 0 0.5\ncancel\n");
    EXPECT_EQ(mc_coordinate(&mci, 0, 9, 0.5f, 0.5f), ERR_MC_INVALID_AXIS);
    EXPECT_NE(print.text().find("mc_coordinate: axis2=9 does not exist\n"), std::string::npos);
}

// A move that waits saves and switches off the joystick and the reports, and restores them.
TEST_F(Moves, AbsoluteMoveWithItsFrame)
{
    mci.joy_mask = MC_JOY_ALL;
    mci.pos_report = 1;
    script.on_status = [this](scripted::Script &s) { s.status[0] = s.status[1] = 2; };
    ASSERT_EQ(mc_move_xy_abs(&mci, 1.0, 0.5, 1), 0);
    EXPECT_EQ(calls(), "joy_off 8\nreport_off\nmode 0 1\nmode 1 1\ndelay 1\nmove 0 1\nmove 1 0.5\ndelay 0\n"
                       "error 9\nstatus 8\nsupports 0\nerror 9\nstatus 8\nsupports 1\nreport_on\njoy_on 8\n")
        << "a standing axis is asked whether a closed loop still has to settle";
    ASSERT_EQ(mc_move_xy_abs(&mci, 1.0, MC_NO_POS, 0), 0);
    EXPECT_EQ(calls(), "joy_off 8\nreport_off\ndelay 1\nmove 0 1\ndelay 0\n") << "no wait: nothing restored";
    EXPECT_EQ(mc_move_xy_abs(&mci, MC_NO_POS, 1e39, 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(calls(), "");
}

TEST_F(Moves, AnXMoveWithoutAYAxisFailsInTheTwoAxisMove)
{
    mci.y_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_move_xy_abs(&mci, 1.0, MC_NO_POS, 0), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(print.text(), "mc_coordinate: axis2=65535 does not exist\n"
                            "mc_coordinate() failed - ERR_MC_INVALID_AXIS\n"
                            "mc_move_xy_abs failed: ERR_MC_INVALID_AXIS\n");
}

TEST_F(Moves, AnAxisNumberBeyondTheRecordIsRefusedFirst)
{
    EXPECT_EQ(mc_move_axis_abs(&mci, 8, 0, 1.0, 1), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(mc_move_axis_abs(&mci, -1, 0, 1.0, 1), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(calls(), "") << "nothing of the record or the controller was touched";
    mci.axis[2].mode = MC_MODE_ABSOLUTE;
    mci.axis[2].home_type = 5;
    ASSERT_EQ(mc_move_axis_abs(&mci, 2, -1, 1500.0, 0), 0);
    EXPECT_EQ(calls(), "joy_off 8\nreport_off\ndelay 1\nmove 2 1.5\ndelay 0\n") << "a step count as the target";
}

TEST_F(Moves, AdjustmentsTakeUpABacklashOfTheirSign)
{
    ASSERT_EQ(mc_adjust_axis(&mci, 3, 0.1, -0.05, 0), 0);
    EXPECT_EQ(calls(), "joy_off 8\nreport_off\nmove 3 0.1\n") << "signs differ: no backlash";
    ASSERT_EQ(mc_adjust_axis(&mci, 3, 0.1, 0.05, 0), 0);
    EXPECT_EQ(calls(), "joy_off 8\nreport_off\nmove 3 0.15\nerror 9\nstatus 8\nsupports 3\nmove 3 -0.05\n");
    ASSERT_EQ(mc_adjust_axis(&mci, 3, 0.0, 0.05, 1), 0);
    EXPECT_EQ(calls(), "") << "nothing to move";
    ASSERT_EQ(mc_adjust_focus(&mci, 250.0), 0);
    EXPECT_EQ(calls(), "report_off\nmove 2 0.00025\nerror 9\nstatus 8\nsupports 2\nreport_off\n");
}

TEST_F(Moves, TiltAdjustmentMovesBothAxesTogether)
{
    ASSERT_EQ(mc_adjust_tilt(&mci, 0.5, -0.25, 0.1, 0.1, 1), 0);
    EXPECT_EQ(calls(), "report_off\ndelay 1\nmove 3 0.6\nmove 4 -0.25\ndelay 0\nerror 9\nstatus 8\nsupports 3\n"
                       "error 9\nstatus 8\nsupports 4\ndelay 1\nmove 3 -0.1\ndelay 0\nerror 9\nstatus 8\nsupports 3\n"
                       "report_off\n");
    mci.r_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_adjust_tilt(&mci, 0.5, 0.0, 0.0, 0.0, 1), ERR_MC_INVALID_AXIS);
}

// ---- waiting ----

TEST_F(Moves, WaitingEndsWhenNoAxisMoves)
{
    ASSERT_EQ(mc_wait_for_stop(&mci, MC_ALL_AXES), 0);
    EXPECT_EQ(calls(), "error 9\nstatus 8\n") << "no axis was moved";
    mci.axis[0].moved = 1;
    script.status[0] = 1;
    int polls = 0;
    script.on_status = [&polls](scripted::Script &s) {
        if (++polls == 3)
            s.status[0] = 2;
    };
    ASSERT_EQ(mc_wait_for_stop(&mci, 0), 0);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(mci.axis[0].moved, 0);
}

TEST_F(Moves, WaitingEndsOnTheErrorsOfTheAxes)
{
    const struct {
        uint16_t error;
        int32_t status;
    } cases[] = {{18, ERR_MC_AXIS_AT_LIMIT}, {19, ERR_MC_Z_AXIS_HIT_Z_STOP}, {21, ERR_MC_KILL_SWITCH}, {99, ERR_MC_MISC}};
    for (const auto &c : cases) {
        mci.axis[1].moved = 1;
        script.status[1] = 3;
        script.error[1] = c.error;
        EXPECT_EQ(mc_wait_for_stop(&mci, MC_ALL_AXES), c.status) << c.error;
    }
    EXPECT_NE(print.text().find("mc_wait_for_stop: axis 1  err = 99\nstatus = Axis not moving error\n"),
              std::string::npos)
        << print.text();
    script.controller_error = 21;
    EXPECT_EQ(mc_wait_for_stop(&mci, MC_ALL_AXES), ERR_MC_KILL_SWITCH);
    mci.axis[0].joy_on = 1;
    EXPECT_EQ(mc_wait_for_stop(&mci, 0), ERR_MC_MISC);
    mci.axis[0].exists = 0;
    EXPECT_EQ(mc_wait_for_stop(&mci, 0), ERR_MC_AXIS_INACTIVE);
    EXPECT_EQ(mc_wait_for_stop(&mci, 9), ERR_MC_INVALID_AXIS);
}

// An axis that stops on an error ends the wait, and the other axes of its move are stopped where
// they are instead of running on unwatched (one that was not moved, or is under the joystick, is left
// alone); an axis an earlier move set going is none of this one's and runs on to its target. Every
// step cache is left to the controller.
TEST_F(Moves, AnAxisErrorStopsTheOtherAxesOfTheMove)
{
    for (uint16_t axis : {0, 1, 2, 3}) {
        mci.axis[axis].moved = 1;
        mci.axis[axis].move_id = 7;
    }
    mci.axis[2].move_id = 6;   // Z, from an earlier move
    mci.axis[3].joy_on = 1;
    script.status[0] = 3;   // X at its limit switch
    script.error[0] = 18;
    script.status[1] = 1;   // Y still running
    script.status[2] = 1;   // Z too
    mci.axis[1].position = 4000;
    EXPECT_EQ(mc_wait_xy(&mci), ERR_MC_AXIS_AT_LIMIT);
    EXPECT_EQ(calls(), "error 9\nstatus 8\nerror 0\nstop 1\n");
    EXPECT_EQ(mci.axis[1].position, MC_EMPTY_STEPS);
    EXPECT_EQ(mci.axis[1].halted, 1) << "Y was cut short";
    EXPECT_EQ(mci.axis[2].halted, 0) << "Z runs on";
    // A stopped axis found on an error stops the others of its move the same way.
    mci.axis[4].moved = 1;
    mci.axis[4].move_id = 7;
    script.status[4] = 1;
    script.status[1] = 3;
    script.error[1] = 99;
    EXPECT_EQ(mc_wait_for_stop(&mci, 1), ERR_MC_MISC);
    EXPECT_EQ(calls(), "error 9\nstatus 8\nerror 1\nsupports 1\nstop 0\nstop 4\n");
    // Z reaches its target and its wait succeeds.
    script.status[2] = 2;
    EXPECT_EQ(mc_wait_z(&mci), 0);
    EXPECT_EQ(mci.axis[2].moved, 0);
}

// A wait for an axis that a stop cut short, whatever stopped it, says so once the axis stands,
// instead of succeeding short of the target; an axis that had arrived when the stop came, one whose
// move its caller ended on purpose, one moved again since, and one another move's error did not
// concern, are waited for as ever. Z is set going by one move, the stop comes from elsewhere, and
// then Z stands.
TEST_F(Moves, AWaitForAnAxisAStopCutShortSaysSo)
{
    using Step = std::function<void(motionCtrlInfo *, scripted::Script &)>;
    const Step z_alone = [](motionCtrlInfo *m, scripted::Script &) { ASSERT_EQ(mc_move_z_abs(m, 1.0, 0), 0); };
    const Step x_alone = [](motionCtrlInfo *m, scripted::Script &) {
        ASSERT_EQ(mc_move_xy_abs(m, 1.5, double(MC_NO_POS), 0), 0);
    };
    const struct {
        const char *what;
        Step start;   // sets Z going (status 1 from then on)
        Step stop;
        int32_t result;
    } cases[] = {
        {"stopped by mc_stop_axis", z_alone,
         [](motionCtrlInfo *m, scripted::Script &) { mc_stop_axis(m, 2); }, ERR_MC_MISC},
        {"stopped by the abort of another move's wait", z_alone,
         [x_alone](motionCtrlInfo *m, scripted::Script &s) {
             x_alone(m, s);
             s.status[0] = 1;
             u_abort_hook = [](void *) { return 1; };
             EXPECT_EQ(mc_wait_xy(m), ERR_WEXHAVEN_ABORTED);
         },
         ERR_MC_MISC},
        {"stopped by the kill switch another wait saw", z_alone,
         [x_alone](motionCtrlInfo *m, scripted::Script &s) {
             x_alone(m, s);
             s.status[0] = 1;
             s.controller_error = 21;
             EXPECT_EQ(mc_wait_xy(m), ERR_MC_KILL_SWITCH);
             s.controller_error = 0;
             s.status[0] = 2;
         },
         ERR_MC_MISC},
        {"stopped by an axis error of its own move",
         [](motionCtrlInfo *m, scripted::Script &) {
             float coords[8];
             for (float &c : coords)
                 c = MC_NO_POS;
             coords[0] = 1.5f;
             coords[2] = 1.0f;
             ASSERT_EQ(mc_ensure_mode(m, 0, MC_MODE_ABSOLUTE), 0);
             ASSERT_EQ(mc_ensure_mode(m, 2, MC_MODE_ABSOLUTE), 0);
             ASSERT_EQ(mc_points(m, coords), 0);
         },
         [](motionCtrlInfo *m, scripted::Script &s) {
             s.status[0] = 3;
             s.error[0] = 18;
             EXPECT_EQ(mc_wait_for_stop(m, 0), ERR_MC_AXIS_AT_LIMIT);
         },
         ERR_MC_MISC},
        {"an axis error of another move", z_alone,
         [x_alone](motionCtrlInfo *m, scripted::Script &s) {
             x_alone(m, s);
             s.status[0] = 3;
             s.error[0] = 18;
             EXPECT_EQ(mc_wait_xy(m), ERR_MC_AXIS_AT_LIMIT);
             EXPECT_EQ(scripted::take(s).find("stop"), std::string::npos) << "Z runs on";
         },
         0},
        {"arrived before mc_stop_axis", z_alone,
         [](motionCtrlInfo *m, scripted::Script &s) {
             s.status[2] = 2;
             mc_stop_axis(m, 2);
         },
         0},
        {"ended there on purpose", z_alone, [](motionCtrlInfo *m, scripted::Script &) { mc_end_move_here(m, 2); }, 0},
        {"moved again after the stop", z_alone,
         [z_alone](motionCtrlInfo *m, scripted::Script &s) {
             mc_stop_axis(m, 2);
             z_alone(m, s);
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        motionCtrlInfo m{};
        scripted::make_record(&m, "XYZRP");
        script = scripted::Script{};
        c.start(&m, script);
        script.status[2] = 1;
        c.stop(&m, script);
        u_abort_hook = saved_abort;
        script.status[2] = 2;
        print.clear();
        EXPECT_EQ(mc_wait_z(&m), c.result);
        if (c.result != 0) {
            EXPECT_EQ(print.text(), "mc_wait_for_stop: axis 2 (Z) was stopped before it reached its target\n"
                                    "mc_wait_z failed: ERR_MC_MISC\n");
            // Said once: the axis stands, and the next wait has nothing to wait for.
            EXPECT_EQ(mc_wait_z(&m), 0);
        }
        mc_release_record(&m);
    }
}

TEST_F(Moves, AnAbortStopsEveryAxis)
{
    mci.axis[2].moved = 1;
    script.status[2] = 1;
    u_abort_hook = [](void *) { return 1; };
    EXPECT_EQ(mc_wait_z(&mci), ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(calls(), "error 9\nstatus 8\nstop 8\n");
    EXPECT_EQ(print.text(), "mc_wait_z failed: ERR_WEXHAVEN_ABORTED\n");
}

// A wait that ends in an error or an abort empties the step caches, so that the next read asks the
// controller instead of answering the target the axis never reached; a wait that ends well keeps
// them.
TEST_F(Moves, AWaitThatGivesUpEmptiesTheStepCaches)
{
    const struct {
        const char *what;
        uint16_t status, error, controller_error;
        bool abort;
        int32_t result;
    } cases[] = {{"at a limit", 3, 18, 0, false, ERR_MC_AXIS_AT_LIMIT},
                 {"an axis error", 3, 99, 0, false, ERR_MC_MISC},
                 {"the kill switch", 1, 0, 21, false, ERR_MC_KILL_SWITCH},
                 {"a user abort", 1, 0, 0, true, ERR_WEXHAVEN_ABORTED},
                 {"a stop", 2, 0, 0, false, 0}};
    for (const auto &c : cases) {
        for (int i = 0; i < 5; ++i)
            mci.axis[i].position = 11000 + i;   // the targets of a move
        mci.axis[2].moved = 1;
        mci.axis[2].halted = 0;   // each case a move of its own
        script.status[2] = c.status;
        script.error[2] = c.error;
        script.controller_error = c.controller_error;
        u_abort_hook = c.abort ? [](void *) { return 1; } : saved_abort;
        EXPECT_EQ(mc_wait_z(&mci), c.result) << c.what;
        u_abort_hook = saved_abort;
        calls();
        script.counts[2] = 10000;
        float z = 0;
        ASSERT_EQ(mc_get_z_pos(&mci, &z), 0) << c.what;
        EXPECT_FLOAT_EQ(z, c.result ? 10.0f : 11.002f) << c.what;
        EXPECT_EQ(calls(), c.result ? "ipos 2\n" : "") << c.what;
        for (int i = 0; i < 5; ++i) {
            if (i != 2) {
                EXPECT_EQ(mci.axis[i].position, c.result ? MC_EMPTY_STEPS : 11000 + i) << c.what << " axis " << i;
            }
        }
    }
}

// Each named wait waits for its own axes: each axis is stopped after a few polls, and the wait
// ends only when every one of them has.
TEST_F(Moves, NamedWaitsWaitForEachOfTheirAxes)
{
    const struct {
        const char *name;
        int32_t (*wait)(motionCtrlInfo *);
        std::vector<uint16_t> axes;
    } cases[] = {{"waitxy", mc_wait_xy, {0, 1}}, {"waitrp", mc_wait_rp, {3, 4}}, {"waitz", mc_wait_z, {2}}};
    for (const auto &c : cases) {
        for (uint16_t axis : c.axes) {
            mci.axis[axis].moved = 1;
            script.status[axis] = 1;
        }
        int polls = 0;
        script.on_status = [&polls, &c](scripted::Script &s) {
            ++polls;
            for (size_t k = 0; k < c.axes.size(); ++k) {
                if (polls > int(2 * (k + 1)))
                    s.status[c.axes[k]] = 2;   // the first stops after two polls, the next after four
            }
        };
        EXPECT_EQ(c.wait(&mci), 0) << c.name;
        script.on_status = nullptr;
        for (uint16_t axis : c.axes)
            EXPECT_EQ(mci.axis[axis].moved, 0) << c.name << " axis " << axis << " was waited for";
        EXPECT_GE(polls, int(2 * c.axes.size() + 1)) << c.name;
        for (uint16_t axis : c.axes)
            script.status[axis] = 2;
    }
}

TEST_F(Moves, NamedWaitsCheckTheirAxes)
{
    mci.x_axis = mci.y_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_wait_xy(&mci), ERR_MC_INVALID_AXIS);
    mci.r_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_wait_rp(&mci), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(mc_wait_t(&mci), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(print.text(), "mc_wait_xy: X or Y axes do not exist\nmc_wait_xy failed: ERR_MC_INVALID_AXIS\n"
                            "mc_wait_rp failed: ERR_MC_INVALID_AXIS\nmc_wait_t failed: ERR_MC_INVALID_AXIS\n");
}

// ---- user zeros and homing ----

TEST_F(Moves, UserZeros)
{
    mci.axis[0].home_type = 0;
    EXPECT_EQ(mc_set_user_zero(&mci, 0, 1.0f), ERR_MC_NO_HOME) << "an axis without a home, active or not";
    mci.axis[1].home = 0;
    EXPECT_EQ(mc_set_user_zero(&mci, 1, 1.0f), ERR_MC_AXIS_NOT_HOMED);
    EXPECT_EQ(mc_set_user_zero(&mci, 8, 1.0f), ERR_MC_INVALID_AXIS);
    ASSERT_EQ(mc_set_user_zero(&mci, 2, 0.5f), 0);
    EXPECT_EQ(mc_z_user_zero_is_set(&mci), 1);
    EXPECT_FLOAT_EQ(mc_get_z_user_zero(&mci), 0.5f);
    ASSERT_EQ(mc_clear_z_user_zero(&mci), 0);
    EXPECT_EQ(mc_z_user_zero_is_set(&mci), 0);

    // The focus zero makes the present Z read 0.
    script.counts[2] = 1234;
    ASSERT_EQ(mc_set_focus_zero(&mci), 0);
    float z = 1;
    ASSERT_EQ(mc_get_z_pos(&mci, &z), 0);
    EXPECT_EQ(z, 0.0f);
    ASSERT_EQ(mc_set_tilt_zero_to(&mci, 0.5f, -0.5f), 0);
    EXPECT_FLOAT_EQ(mci.axis[4].user_zero, 0.5f);
    EXPECT_FLOAT_EQ(mci.axis[3].user_zero, -0.5f);
    ASSERT_EQ(mc_unset_tilt_zero(&mci), 0);
    EXPECT_EQ(mc_roll_user_zero_is_set(&mci) + mc_pitch_user_zero_is_set(&mci), 0);
    mci.axis[3].home_type = 0;
    EXPECT_EQ(mc_set_tilt_zero(&mci), ERR_MC_SET_ZERO);
    EXPECT_NE(print.text().find("mc_set_tilt_zero: Roll axis does not have a home\n"), std::string::npos);
}

// A homing gives its axes new counts: whatever its result, the step caches of the axes it was given
// are emptied, so that the next read asks the controller (the backends put the joysticks back as they
// were, and off they empty nothing); the other axes keep theirs.
TEST_F(Moves, AHomingEmptiesTheStepCachesOfItsAxes)
{
    const struct {
        const char *what;
        int32_t (*home)(motionCtrlInfo *);
        std::vector<uint16_t> emptied;
    } cases[] = {{"the stage", mc_home_stage, {0, 1}},
                 {"the tilt axes", mc_home_tilt_axes, {3, 4}},
                 {"every axis", [](motionCtrlInfo *m) { return mc_home_all_axes(m, 0); }, {0, 1, 2, 3, 4}},
                 {"one axis", [](motionCtrlInfo *m) { return mc_find_home(m, 1); }, {1}},
                 {"Z", [](motionCtrlInfo *m) { return mc_z_home(m, 59500); }, {2}},
                 {"Z by the smart home's finding of the home",
                  [](motionCtrlInfo *m) {
                      static sysInfo si{};
                      si.systemType = SYSTEM_MICRO_FALLOWIN;
                      return mc_smart_z_home(&si, m);
                  },
                  {2}},
                 {"Z by the smart home of a stage family that homes Z its own way",
                  [](motionCtrlInfo *m) {
                      static sysInfo si{};
                      si.systemType = SYSTEM_HVT;
                      si.systemSerial = 59500;
                      return mc_smart_z_home(&si, m);
                  },
                  {2}}};
    for (int32_t result : {0, int32_t(ERR_MC_CANT_FIND_HOME)}) {
        for (const char *slot : {"home_list", "find_home", "z_home"})
            script.fail[slot] = result;
        for (const auto &c : cases) {
            for (uint16_t i = 0; i < 5; ++i)
                mci.axis[i].position = 1000 + i;
            EXPECT_EQ(c.home(&mci), result) << c.what;
            for (uint16_t i = 0; i < 5; ++i) {
                const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), i) != c.emptied.end();
                EXPECT_EQ(mci.axis[i].position, emptied ? MC_EMPTY_STEPS : 1000 + i) << c.what << " axis " << i;
            }
        }
    }
    const std::string once = "home_list 0,1,65535,65535,65535 0\nhome_list 3,4 0\n"
                             "home_list 2,0,1,65535,65535,65535,4,3 0\nfind_home 1\nz_home 59500\nfind_home 2\n"
                             "z_home 59500\n";
    EXPECT_EQ(calls(), once + once);
}

TEST_F(Moves, HomingListsInTheirOrder)
{
    ASSERT_EQ(mc_home_stage(&mci), 0);
    ASSERT_EQ(mc_home_tilt_axes(&mci), 0);
    ASSERT_EQ(mc_home_all_axes(&mci, 59500), 0);
    EXPECT_EQ(calls(), "home_list 0,1,65535,65535,65535 0\nhome_list 3,4 0\n"
                       "home_list 2,0,1,65535,65535,65535,4,3 59500\n");
    EXPECT_EQ(mc_all_axes_homed(&mci), 1u);
    mci.axis[3].home = 0;
    EXPECT_EQ(mc_all_axes_homed(&mci), 0u);
    motionCtrlInfo none{};
    EXPECT_EQ(mc_all_axes_homed(&none), 0u) << "no axis at all";
}

TEST_F(Moves, TheExternalZClosedLoopSwitch)
{
    ASSERT_EQ(mc_z_loop_switch(&mci, 0), 0);
    EXPECT_EQ(calls(), "closed_loop 2 0\n");
    mci.z_axis = MC_AXIS_NOT_FOUND;
    EXPECT_EQ(mc_set_z_external_closed_loop_enabled(&mci, 1), ERR_MC_INVALID_AXIS);
    EXPECT_EQ(print.text(), "mcinfo->z_axis == MC_AXIS_NOT_FOUND\n");
    print.clear();
    // Without a record the Z amplifier itself is written: here no bridge is connected.
    EXPECT_EQ(mc_z_loop_switch(nullptr, 1), ERR_CAN_NOT_CONNECTED) << "without a record: the amplifier itself";
    EXPECT_NE(print.text().find("can_sdo_write2 called by mc_set_z_external_closed_loop_enabled: err=ERR_CAN_NOT_CONNECTED\n"),
              std::string::npos)
        << print.text();
}

}  // namespace
