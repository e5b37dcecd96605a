// The Tessil backend's operations on the simulated controller and stage, where no console function
// reaches them: Z homing by stage family, tilt and all-axis homing, the smart Z home, adjustments,
// registers, position reads and stalls, the step cache after relative moves and failed waits,
// limit switches, status dumps, the controller's own lines as events, and the faults of the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/err.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_record.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"
#include "motion/motion_world.h"
#include "motion/tessil/mc_tessil.h"
#include "platform/clock.h"
#include "support/world_speed.h"

namespace {

using motiontest::codes;
using motiontest::config;
using motiontest::logged;
using motiontest::scenario;

class TessilBackend : public motiontest::MotionWorld {
protected:
    std::vector<std::string> log() { return sim_log_lines("COM5"); }
    bool logged_frame(const std::string &text)
    {
        for (const std::string &entry : log())
            if (entry == logged(text))
                return true;
        return false;
    }
    double state(const char *name) { return sim_state_value("COM5", name); }
};

// Serial 59500 (series 59, Z up 50 mm): Z runs into its upper limit switch and is told its count
// there, 0x7FFFFF + 50 mm x 3200 steps.
TEST_F(TessilBackend, ZHomeOfASeries59StageRunsToItsLimitSwitch)
{
    ready();
    ASSERT_EQ(mc_dispatch.z_home(mci(), 59500), 0) << print.text();
    EXPECT_TRUE(logged_frame("MV 2 16777215")) << sim_log_text("COM5");
    EXPECT_TRUE(logged_frame("ZH 8548607"));
    EXPECT_EQ(state("count2"), 160000.0) << "the upper limit (10 mm) counts 50 mm";
    EXPECT_EQ(state("position2"), 10.0);
    EXPECT_EQ(mci()->axis[2].home, 1);
    EXPECT_EQ(mci()->axis[2].moved, 0);
    EXPECT_EQ(mci()->joy_mask, MC_JOY_ALL) << "joysticks restored";
    float z = 0;
    ASSERT_EQ(mc_get_z_pos(mci(), &z), 0);
    EXPECT_FLOAT_EQ(z, float(160000 / 81280.0));
}

TEST_F(TessilBackend, ZHomeByStageFamily)
{
    ready();
    sim().log_clear("COM5");
    EXPECT_EQ(mc_dispatch.z_home(mci(), 999999), 0) << "no family: the home switch";
    EXPECT_EQ(codes(), (std::vector<std::string>{"JD", "RS", "FH", "JE", "RS"}));
    sim().log_clear("COM5");
    EXPECT_EQ(mc_dispatch.z_home(mci(), 65500), 0) << "series 65 needs home type 1: else the home switch";
    EXPECT_EQ(codes()[2], "FH");
    mci()->axis[2].home_type = 1;
    sim().log_clear("COM5");
    print.clear();
    EXPECT_EQ(mc_dispatch.z_home(mci(), 52000), ERR_MC_INVALID_CONFIG) << "series 50 needs home type 5";
    EXPECT_EQ(sim_log_text("COM5"), "");
    EXPECT_EQ(print.text(), "mc_z_home_tessil failed: ERR_MC_INVALID_CONFIG\n");
}

// A home limit position whose count no 32 bits hold is a configuration fault, never a wrapped count.
TEST_F(TessilBackend, AHomeLimitBeyondThirtyTwoBitsIsRefused)
{
    ready(scenario(), config("HOME_LIMIT_POS 1e30\n"));
    EXPECT_EQ(mc_dispatch.z_home(mci(), 59500), ERR_MC_INVALID_CONFIG);
    EXPECT_EQ(sim_log_text("COM5"), "");
}

TEST_F(TessilBackend, ZHomeWithoutALimitSwitchFails)
{
    ready(scenario("", "", "home = 0.0\n"));
    EXPECT_EQ(mc_dispatch.z_home(mci(), 59500), ERR_MC_CANT_FIND_Z_HOME);
    EXPECT_TRUE(logged_frame("ST 2 ")) << "the axis is stopped";
    EXPECT_EQ(mci()->joy_mask, MC_JOY_ALL);
}

TEST_F(TessilBackend, FirmwareBefore2HomesZOnItsSwitch)
{
    ready(scenario("firmware = [1, 5]\n"));
    EXPECT_EQ(mc_dispatch.z_home(mci(), 59500), 0);
    EXPECT_FALSE(logged_frame("MV 2 16777215"));
    EXPECT_EQ(codes(), (std::vector<std::string>{"JD", "RS", "FH", "JE"}))
        << "firmware 1.x has no per-axis joystick: nothing is checked";
}

TEST_F(TessilBackend, StageTiltAndAllAxisHoming)
{
    ready();
    ASSERT_EQ(mc_home_stage(mci()), 0) << print.text();
    EXPECT_EQ(mci()->axis[0].home, 1);
    EXPECT_EQ(state("count0"), 0.0) << "X stands on its home switch";
    EXPECT_EQ(state("position0"), 0.0);
    std::vector<std::string> fh;
    for (const std::string &entry : log())
        if (entry.substr(0, 2) == "FH")
            fh.push_back(entry);
    EXPECT_EQ(fh, (std::vector<std::string>{logged("FH 0 "), logged("FH 1 ")}));
    sim().log_clear("COM5");
    ASSERT_EQ(mc_home_tilt_axes(mci()), 0);
    EXPECT_TRUE(logged_frame("FH 3 "));
    EXPECT_TRUE(logged_frame("FH 4 "));
    sim().log_clear("COM5");
    ASSERT_EQ(mc_home_all_axes(mci(), 999999), 0);
    const std::vector<std::string> sent = codes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FH"), 5);
    EXPECT_EQ(mc_all_axes_homed(mci()), 1u);
}

TEST_F(TessilBackend, SmartZHomeSetsTheFocusZeroOfAHomedZ)
{
    ready();
    si().systemType = SYSTEM_DUNLIN;
    ASSERT_EQ(mc_move_z_abs(mci(), 0.1, 1), 0) << print.text();
    ASSERT_EQ(mc_smart_z_home(&si(), mci()), 0) << print.text();
    float z = 1;
    ASSERT_EQ(mc_get_z_pos(mci(), &z), 0);
    EXPECT_EQ(z, 0.0f);
    mci()->axis[2].home = 0;
    ASSERT_EQ(mc_smart_z_home(&si(), mci()), 0);
    EXPECT_EQ(state("position2"), 0.0) << "a Z without its home goes to its switch";
    si().systemType = SYSTEM_BOREL_XR;
    ASSERT_EQ(mc_smart_z_home(&si(), mci()), 0) << "the stage homes Z by its family (none here: its switch)";
    EXPECT_EQ(mc_smart_z_home(nullptr, mci()), ERR_INVALID_PARAM);
}

TEST_F(TessilBackend, AdjustmentsMoveTheStage)
{
    ready();
    ASSERT_EQ(mc_adjust_roll(mci(), 0.5, 0.0, 1), 0) << print.text();
    EXPECT_NEAR(state("position3"), 0.5, 1e-9);
    ASSERT_EQ(mc_adjust_tilt(mci(), -0.25, 0.75, 0.1, 0.1, 1), 0) << print.text();
    EXPECT_NEAR(state("position3"), 0.25, 1e-9);
    EXPECT_NEAR(state("position4"), 0.75, 1e-9) << "the backlash taken up";
    ASSERT_EQ(mc_adjust_focus(mci(), 1000.0), 0);
    EXPECT_NEAR(state("position2"), 81 / 3200.0, 1e-9) << "1000 micro-inches: 81.28 steps, 81 taken";
    EXPECT_EQ(state("mode3"), 0.0) << "relative moves";
}

TEST_F(TessilBackend, RegistersAndTheirRecords)
{
    ready();
    ASSERT_EQ(mc_dispatch.set_accel(mci(), 8, 100), 0);
    EXPECT_EQ(log().back(), logged("AA 6 100 "));
    EXPECT_EQ(log().back(), "AA 6 100 i\\n");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mci()->axis[i].accel, 100) << i;
    EXPECT_EQ(mc_dispatch.set_accel(mci(), 0, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_dispatch.set_velocity(mci(), 0, 16384), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_dispatch.set_ss_vel(mci(), 0, 5001), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_dispatch.set_accel(mci(), 7, 10), ERR_MC_INVALID_AXIS);
    sim().log_clear("COM5");
    mci()->axis[2].mode = MC_MODE_ABSOLUTE;
    EXPECT_EQ(mc_dispatch.set_mode(mci(), 2, MC_MODE_ABSOLUTE), 0);
    EXPECT_EQ(sim_log_text("COM5"), "") << "already in that mode: nothing sent";
    ASSERT_EQ(mc_dispatch.set_velocity(mci(), 0, 533), 0);
    EXPECT_EQ(state("velocity0"), 533.0);
    uint16_t config_value = 0;
    ASSERT_EQ(mc_dispatch.get_axis_config(mci(), 1, &config_value), 0);
    EXPECT_EQ(config_value, 1);
    ASSERT_EQ(mc_dispatch.fkey_label(mci(), "AB"), 0);
    EXPECT_EQ(log().back(), logged("FK   AB "));
}

// The velocity register sets the stage's speed: register x 8e6 / (mult x 32768) steps a second.
TEST_F(TessilBackend, TheVelocityRegisterSetsTheSpeed)
{
    ready();
    ASSERT_EQ(mc_home_stage(mci()), 0);
    ASSERT_EQ(mc_set_lin_velocity(mci(), 1, 2.54f / 25.4f, nullptr), 0);   // 2.54 mm/s: register 533
    const double speed = 533 * 8e6 / (16 * 32768.0) / 3200.0, distance = 2.54;
    const int64_t before = sim().world_us();
    ASSERT_EQ(mc_move_xy_abs(mci(), MC_NO_POS, 0.1, 0), 0);
    const int64_t after = sim().world_us();
    pl_sleep_ms(500);
    const int64_t t0 = sim().world_us();
    const double here = state("position1");
    const int64_t t1 = sim().world_us();
    EXPECT_GE(here, std::min(distance, speed * double(t0 - after) / 1e6) - 0.01);
    EXPECT_LE(here, std::min(distance, speed * double(t1 - before) / 1e6) + 0.01);
    ASSERT_EQ(mc_wait_xy(mci()), 0);
    EXPECT_NEAR(state("position1"), distance, 1e-3);
}

TEST_F(TessilBackend, StepPositions)
{
    ready();
    int32_t count = 0;
    sim().log_clear("COM5");
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 0, &count), ERR_MC_NO_HOME) << "X has not found its home";
    EXPECT_EQ(count, MC_EMPTY_STEPS);
    EXPECT_EQ(sim_log_text("COM5"), "") << "no RP sent";
    int32_t all[8];
    ASSERT_EQ(mc_dispatch.get_ipos(mci(), 8, all), 0);
    EXPECT_EQ(all[0], 0) << "X where it stood at power-on";
    EXPECT_EQ(all[6], MC_EMPTY_STEPS);
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 6, all), 0) << "6 is all";
}

// A target whose count no 32 bits hold is refused before anything is sent (Z has home type 5,
// which is never range-checked).
TEST_F(TessilBackend, AHugeMoveIsRefused)
{
    ready();
    EXPECT_EQ(mc_move_z_abs(mci(), 1e30, 1), ERR_MC_RANGE);
    EXPECT_FALSE(logged_frame("MV 2 0"));
    for (const std::string &code : codes())
        EXPECT_NE(code, "MV");
    EXPECT_NE(print.text().find("mc_move_tessil() failed - ERR_MC_RANGE\n"), std::string::npos) << print.text();
    EXPECT_EQ(mci()->joy_mask, MC_JOY_ALL);
}

TEST_F(TessilBackend, LimitSwitchesAndStalls)
{
    ready();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    ASSERT_EQ(mc_adjust_axis(mci(), 2, 0.5, 0.0, 1), ERR_MC_AXIS_AT_LIMIT) << "12.7 mm up: the switch at 10";
    EXPECT_EQ(state("position2"), 10.0);
    ASSERT_EQ(mc_adjust_axis(mci(), 2, -0.1, 0.0, 1), 0) << "away from the switch";
    ASSERT_EQ(sim().device_set("COM5", "stall", 2), SIM_OK);
    print.clear();
    EXPECT_EQ(mc_adjust_axis(mci(), 2, -0.1, 0.0, 1), ERR_MC_MISC);
    EXPECT_EQ(print.text(), "mc_wait_for_stop: axis 2  err = 99\nstatus = Axis not moving error\n");
    std::FILE *out = std::tmpfile();
    ASSERT_EQ(mc_show_status(mci(), out), 0);
    EXPECT_EQ(scratch::stream_text(out), "Axis X   2 Not Moving      \n"
                                         "Axis Y   2 Not Moving      \n"
                                         "Axis Z   3 Not Moving Errorerr=99\n"
                                         "Axis R   2 Not Moving      \n"
                                         "Axis P   2 Not Moving      \n");
    std::fclose(out);
    print.clear();
    mc_print_axis_config(mci());
    EXPECT_NE(print.text().find("axis 2\n     label: Z\n     steps: 200\nmicrosteps: 16\n     pitch: 25.400000\n"),
              std::string::npos)
        << print.text();
    EXPECT_NE(print.text().find("axis 5\n not active\n"), std::string::npos);
}

// A wait that ends in an error or an abort leaves no target in the step cache: the next read asks
// the controller where the axis stands (joysticks off, so the cache would answer otherwise).
TEST_F(TessilBackend, AFailedWaitLeavesNoTargetInTheCache)
{
    // The abort's move is slow (a minute of world time to its end): however long a busy machine holds
    // the wait back, the abort is seen while the axis is on its way.
    const struct {
        const char *what;
        const char *setting;   // a model setting given before the move, or none
        bool abort;
        int32_t status;
        double stands_mm;      // where Z stands afterwards (the cache would say 12.7 mm)
        float inch_per_s;      // Z's speed for the move; 0: as set up
    } cases[] = {{"a limit switch at 10 mm", nullptr, false, ERR_MC_AXIS_AT_LIMIT, 10.0, 0.0f},
                 {"a stalled axis", "stall", false, ERR_MC_MISC, 0.0, 0.0f},
                 {"a user abort", nullptr, true, ERR_WEXHAVEN_ABORTED, -1.0, 0.5f / 60.0f}};
    const u_abort_fn saved = u_abort_hook;
    ready();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    for (const auto &c : cases) {
        ASSERT_EQ(mc_move_z_abs(mci(), 0.0, 1), 0) << c.what << ": Z back at 0 first\n" << print.text();
        if (c.setting) {
            ASSERT_EQ(sim().device_set("COM5", c.setting, 2), SIM_OK);
        }
        if (c.inch_per_s > 0) {
            ASSERT_EQ(mc_set_lin_velocity(mci(), 2, c.inch_per_s, nullptr), 0) << c.what;
        }
        if (c.abort)
            u_abort_hook = [](void *) { return 1; };
        EXPECT_EQ(mc_move_z_abs(mci(), 0.5, 1), c.status) << c.what;
        u_abort_hook = saved;
        float z = 0;
        ASSERT_EQ(mc_get_z_pos(mci(), &z), 0) << c.what;
        if (c.stands_mm >= 0) {
            EXPECT_NEAR(z * 25.4, c.stands_mm, 1e-3) << c.what;
        } else {
            EXPECT_LT(z * 25.4, 12.7 - 1e-3) << c.what << ": stopped on its way";
        }
        EXPECT_NEAR(z * 25.4, state("position2"), 1e-3) << c.what;
    }
}

// The step cache follows relative moves the way the controller counts them.
TEST_F(TessilBackend, RelativeMovesAddToTheCachedCount)
{
    ready();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    float start = 0, cached = 0, read = 0;
    ASSERT_EQ(mc_get_z_pos(mci(), &start), 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(mc_adjust_axis(mci(), 2, 0.1, 0.0, 1), 0) << print.text();
    ASSERT_EQ(mc_get_z_pos(mci(), &cached), 0);
    mci()->axis[2].position = MC_EMPTY_STEPS;
    ASSERT_EQ(mc_get_z_pos(mci(), &read), 0);
    EXPECT_NEAR(cached, start + 0.2f, 1e-6) << "two relative +0.1 inch moves";
    EXPECT_EQ(cached, read) << "as a fresh read of the controller";
}

TEST_F(TessilBackend, TheKillSwitchDuringAWait)
{
    ready();
    ASSERT_EQ(mc_move_z_abs(mci(), 0.3, 0), 0);
    ASSERT_EQ(sim().device_set("COM5", "kill_switch", 1), SIM_OK);
    EXPECT_EQ(mc_wait_z(mci()), ERR_MC_KILL_SWITCH);
}

// What the controller sends on its own: emergency stops, resets, function keys, position reports.
TEST_F(TessilBackend, TheControllersOwnLinesAreEvents)
{
    ready();
    uint32_t kind = 9, value = 9;
    ASSERT_EQ(sim().device_set("COM5", "send_ep", 1), SIM_OK);
    ASSERT_EQ(mc_dispatch.get_event(mci(), &kind, &value), 0);
    EXPECT_EQ(kind, 5u);
    EXPECT_EQ(mci()->mcState, MC_STATE_ESTOP);
    EXPECT_EQ(mc_check_status(mci()), ERR_MC_KILL_SWITCH) << "firmware 2.3 tracks the state";
    ASSERT_EQ(sim().device_set("COM5", "send_el", 1), SIM_OK);
    ASSERT_EQ(mc_dispatch.get_event(mci(), &kind, &value), 0);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(mc_check_status(mci()), ERR_MC_NEEDS_RESET);
    EXPECT_EQ(print.text(), "mc_get_event_tessil *mcState = MC_STATE_ESTOP\n"
                            "mc_get_event_tessil *mcState = MC_STATE_RESET\n");
    mci()->mcState = MC_STATE_NORMAL;
    ASSERT_EQ(sim().device_set("COM5", "send_rf", 2), SIM_OK);
    ASSERT_EQ(mc_dispatch.get_event(mci(), &kind, &value), 0);
    EXPECT_EQ(kind, 2u);
    EXPECT_EQ(value, 2u);
    ASSERT_EQ(sim().device_set("COM5", "send_rf", 4), SIM_OK);
    EXPECT_EQ(mc_dispatch.get_event(mci(), &kind, &value), ERR_MC_RECV_FAILED) << "keys are 1 to 3";
    mc_pos_report_time_ms = INT64_MIN / 2;   // reports were never switched on
    ASSERT_EQ(sim().device_set("COM5", "send_rp", 1), SIM_OK);
    ASSERT_EQ(mc_dispatch.get_event(mci(), &kind, &value), 0);
    EXPECT_EQ(kind, 1u);
    EXPECT_FLOAT_EQ(mci()->axis[2].pos_rep, 0.0f);
    EXPECT_EQ(mci()->axis[6].pos_rep, MC_NO_POS);
    ASSERT_EQ(mc_dispatch.enable_pos_report(mci()), 0);
    ASSERT_EQ(sim().device_set("COM5", "send_rp", 1), SIM_OK);
    mci()->axis[2].pos_rep = 7.0f;
    ASSERT_EQ(mc_dispatch.get_event(mci(), &kind, &value), 0);
    EXPECT_EQ(kind, 0u) << "a report just after switching reports on is passed over";
    EXPECT_EQ(mci()->axis[2].pos_rep, 7.0f);
    ASSERT_EQ(mc_dispatch.disable_pos_report(mci()), 0);
    ASSERT_EQ(sim().device_set("COM5", "send_ep", 3), SIM_OK);
    pl_sleep_ms(2000);   // the next tick of the model sends them
    EXPECT_EQ(mc_dispatch.drain_events(mci()), 0);
    EXPECT_EQ(mci()->mcState, MC_STATE_ESTOP);
}

TEST_F(TessilBackend, JoystickSwitches)
{
    ready();
    ASSERT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    EXPECT_EQ(state("joystick0"), 0.0);
    EXPECT_EQ(mci()->joy_mask, 0);
    ASSERT_EQ(mc_dispatch.queue_joystick(mci(), 1, 0), 0);
    EXPECT_EQ(state("joystick1"), 1.0);
    EXPECT_EQ(mci()->joy_mask, 0x02);
    EXPECT_EQ(mci()->axis[1].position, MC_EMPTY_STEPS);
    EXPECT_EQ(mc_dispatch.queue_joystick(mci(), 1, 2), 0) << "nothing to execute";
    ASSERT_EQ(mc_dispatch.enable_joystick(mci(), 8), 0);
    EXPECT_EQ(mci()->joy_mask, MC_JOY_ALL);
}

// The line's faults: refusals, spoilt answers, silence, cut lines.
TEST_F(TessilBackend, FaultsOfTheLine)
{
    ready();
    uint16_t status[8];
    ASSERT_EQ(sim().fault("COM5", "nak", 1, 4, 0, -1), SIM_OK);
    EXPECT_EQ(mc_dispatch.get_status(mci(), 8, status), 0) << "four refusals, then the fifth frame goes";
    ASSERT_EQ(sim().fault("COM5", "nak", 1, 5, 0, -1), SIM_OK);
    print.clear();
    EXPECT_EQ(mc_dispatch.disable_fkey(mci()), ERR_MC_RECV_FAILED);
    EXPECT_EQ(print.text(), "mc_disable_fkey_tessil() failed - ERR_MC_RECV_FAILED\n");
    // A read that nothing answers waits its time-out faster; bytes that do come (a line without its
    // end) come at the world's speed, so that the flush after it reads them away.
    const struct {
        const char *kind;
        int32_t status;
        double speed;
    } cases[] = {{"garble", ERR_MC_RECV_FAILED, motiontest::kSpeed},
                 {"drop", ERR_MC_RECV_TIMEOUT, 20.0},
                 {"noeol", ERR_MC_RECV_TIMEOUT, motiontest::kSpeed},
                 {"echo", ERR_MC_RECV_FAILED, motiontest::kSpeed}};
    for (const auto &c : cases) {
        ASSERT_EQ(sim().fault("COM5", c.kind, 1, 1, 0, -1), SIM_OK);
        {
            const WorldSpeed speed(c.speed);
            EXPECT_EQ(mc_dispatch.enable_fkey(mci()), c.status) << c.kind;
        }
        mc_flush_tessil(mci());   // at the world's speed: what a busy machine held back comes within it
        EXPECT_EQ(mc_dispatch.enable_fkey(mci()), 0) << "the next command works after " << c.kind;
    }
    ASSERT_EQ(sim().fault("COM5", "code", 1, 1, 21, -1), SIM_OK);
    uint16_t error = 0;
    ASSERT_EQ(mc_dispatch.get_error(mci(), 9, &error), 0);
    EXPECT_EQ(error, 21) << "the controller's error number";
    ASSERT_EQ(sim().device_set("COM5", "unexpected", 1), SIM_OK);
    EXPECT_EQ(mc_dispatch.get_status(mci(), 8, status), 0) << "a stray line is retried";
    EXPECT_NE(print.text().find("mc_get_status_tessil retry\n"), std::string::npos);
}

TEST_F(TessilBackend, AHomingAnsweredWithNoHome)
{
    ready();
    ASSERT_EQ(sim().fault("COM5", "code", 3, 1, 0, -1), SIM_OK);   // the third frame: JD, RS, FH
    sim().log_clear("COM5");
    EXPECT_EQ(mc_dispatch.find_home(mci(), 0), ERR_MC_CANT_FIND_HOME);
    EXPECT_EQ(codes(), (std::vector<std::string>{"JD", "RS", "FH", "ST", "JE", "RS"}));
    EXPECT_EQ(mci()->axis[0].home, 0);
}

}  // namespace
