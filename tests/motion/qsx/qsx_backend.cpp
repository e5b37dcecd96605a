// The QSX backend on the simulated controller behind the motion wrapper library: the set-up and
// the axes it asks of the library, the open's failures and its mapping, the close, the MAC address
// it passes, rates and their registers, status and errors of an axis without a node, step
// positions, moves and targets beyond 32 bits, relative travel past 32 bits, axes without a pitch, homing and its rounds,
// joysticks, the closed loop, and the error mapping.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "config/si_subrec.h"
#include "core/err.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/mc_stacks.h"
#include "motion/mc_status.h"
#include "motion/qsx/mc_qsx.h"
#include "motion/qsx/qsx_entries.h"
#include "platform/clock.h"
#include "motion/qsx/qsx_world.h"
#include "support/text_find.h"

namespace {

using qsxtest::calls;
using qsxtest::calls_of;
using qsxtest::kDevice;
using qsxtest::QsxWorld;

TEST_F(QsxWorld, SetUpAsksTheLibraryForTheAxes)
{
    start();
    ASSERT_EQ(setup(), 0) << print.text();
    EXPECT_TRUE(has(print.text(), "  Effective motion config file: " + cfg_path + "\n")) << print.text();
    motionCtrlInfo *m = mci();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MC_KIND_QSX);
    EXPECT_EQ(m->axis[0].label, 'X');
    EXPECT_EQ(m->axis[0].motor_num, 2);   // node id + 1
    EXPECT_EQ(m->axis[0].mult, 16);
    EXPECT_EQ(m->axis[0].accel, 100);
    EXPECT_EQ(m->axis[0].velocity, 2097);  // 32000 x 16 x 32768 / 8e6
    EXPECT_FLOAT_EQ(m->axis[1].max, 1.5f);
    EXPECT_EQ(m->axis[2].home_type, 5);
    // Axes the library does not know stay inactive, labelled by their number.
    EXPECT_EQ(m->axis[5].exists, 0);
    EXPECT_EQ(m->axis[5].label, '6');
    EXPECT_EQ(m->axis[7].label, '8');
    // Z, R and P homed at set-up; X and Y wait for their homing.
    EXPECT_EQ(m->axis[2].home, 1);
    EXPECT_EQ(m->axis[3].home, 1);
    EXPECT_EQ(m->axis[0].home, 0);
    EXPECT_EQ(m->z_axis, 2);
    EXPECT_EQ(sim_state_value(kDevice, "open"), 1.0);
}

TEST_F(QsxWorld, TheWrapperLoadClampsItsRegisters)
{
    start(qsxtest::scenario(), qsxtest::config("axis 2 Z 3 81280 5 0 -0.35 0.35 0 0\n"));
    ASSERT_EQ(setup(), 0) << print.text();
    EXPECT_EQ(mci()->axis[2].accel, 32767);   // an acceleration of 0 is no division by zero
    EXPECT_EQ(mci()->axis[2].velocity, 1);
    struct Case {
        double rate;
        uint16_t accel, velocity;
    } cases[] = {
        {-5.0, 1, 1}, {1e-9, 32767, 1}, {1e12, 1, 16383}, {INFINITY, 1, 16383}, {NAN, 32767, 16383},
        {610625.0, 100, 16383},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mc_qsx_accel_register(c.rate, 16), c.accel) << c.rate;
        EXPECT_EQ(mc_qsx_velocity_register(c.rate, 16), c.velocity) << c.rate;
    }
}

TEST_F(QsxWorld, OpenFailuresAreMapped)
{
    struct Case {
        int number;
        int32_t code;
    } cases[] = {
        {21, ERR_MC_KILL_SWITCH_DURING_INIT}, {277, ERR_MC_CONFIRM_INIT}, {278, ERR_MC_CONFIG_MISSING},
        {279, ERR_MC_CONFIG_CORRUPT},         {300, ERR_MC_COMM},        {256, ERR_MC_COMM},
    };
    start();
    for (const Case &c : cases) {
        sim().fault_call(kDevice, "OpenComm_BHW", "code", 1, 1, c.number, -1);
        EXPECT_EQ(setup(), c.code) << c.number;
        EXPECT_TRUE(has(print.text(), "mc_open_comm_qsx() error opening " + cfg_path + " err=" +
                                          std::to_string(mc_qsx_map_error(c.number)) +
                                          "\nmc_open_comm_qsx() error message\n"))
            << print.text();
        EXPECT_EQ(mci(), nullptr);
    }
}

// An axis the library gives no pitch (it refuses the call, or its file says 0) has no steps per
// unit: the set-up names the call and leaves no record.
TEST_F(QsxWorld, AnAxisWithoutAPitchIsRefused)
{
    const struct {
        const char *z_line;
        bool refuse;
        const char *line;
    } cases[] = {{"axis 2 Z 3 81280 5 0 -0.35 0.35 610625 6400\n", true,
                  "mc_load_config_bhw: GetPitch_BHW(2) failed for axis Z: "},
                 {"axis 2 Z 3 0 5 0 -0.35 0.35 610625 6400\n", false,
                  "mc_load_config_bhw: GetPitch_BHW(2) gave axis Z no steps per unit (pitch 0)\n"}};
    start();
    for (const auto &c : cases) {
        scratch::write_file(cfg_path, qsxtest::config(c.z_line));
        if (c.refuse)
            sim().fault_call(kDevice, "GetPitch_BHW", "code", 3, 1, 256, -1);   // the third axis
        EXPECT_EQ(setup(), ERR_MC_CONFIG) << c.z_line;
        EXPECT_TRUE(has(print.text(), c.line)) << print.text();
        EXPECT_TRUE(has(print.text(), "mc_init failed: ERR_MC_CONFIG\nmc_setup failed: ERR_MC_CONFIG\n"))
            << print.text();
        EXPECT_EQ(mci(), nullptr);
        EXPECT_EQ(sim_state_value(kDevice, "open"), 0.0) << "the connection closed again";
    }
}

TEST_F(QsxWorld, TheLibraryAnswersAMissingOrBrokenFile)
{
    start();
    si_set_text(&si().motionCtrlConfig, cfg_path.c_str());
    scratch::write_file(cfg_path, "axis 0 X one 81280 1 0 -2 2 1 1\n");
    EXPECT_EQ(setup(), ERR_MC_CONFIG_CORRUPT);
    EXPECT_TRUE(has(print.text(), "Motion configuration file is corrupt\n")) << print.text();
}

TEST_F(QsxWorld, AnOpenConnectionIsClosedBeforeTheNextOpen)
{
    ready();
    const int64_t old = mci()->handle;
    EXPECT_EQ(mc_open_comm_thread_qsx(&si(), cfg_path.c_str(), 1, 0), 0);
    const std::vector<std::string> c = calls();
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], "InitBrenhollow_BHW()");
    EXPECT_EQ(c[1], "UnregisterCanEvents_BHW()");
    EXPECT_EQ(c[2], "CloseComm_BHW()");
    EXPECT_NE(mci()->handle, old);
}

TEST_F(QsxWorld, TheCallerWaitsInWholePauses)
{
    ready();
    // The open takes 1.5 s of library time: the caller sees it done after its second pause.
    sim().fault_call(kDevice, "OpenComm_BHW", "late", 1, 1, 1500, -1);
    const int64_t began = pl_clock_ms();
    EXPECT_EQ(mc_open_comm_thread_qsx(&si(), cfg_path.c_str(), 1, 0), 0);
    const int64_t waited = pl_clock_ms() - began;
    EXPECT_GE(waited, 2000);
}

TEST_F(QsxWorld, CloseKeepsTheHandleWhenTheLibraryRefuses)
{
    ready();
    const int64_t h = mci()->handle;
    sim().fault_call(kDevice, "CloseComm_BHW", "code", 1, 1, 275, -1);
    EXPECT_EQ(mc_close_comm_qsx(&si(), mci()), ERR_MC_COMM);
    EXPECT_EQ(mci()->handle, h);
    EXPECT_EQ(mc_close_comm_qsx(&si(), mci()), 0);
    EXPECT_EQ(mci()->handle, MC_CLOSED);
    sim().log_clear(kDevice);
    EXPECT_EQ(mc_close_comm_qsx(&si(), mci()), 0);   // closed: nothing is called
    EXPECT_TRUE(calls().empty());
}

TEST_F(QsxWorld, TheBridgeAddressOrNone)
{
    start();
    ASSERT_EQ(setup(), 0);
    ASSERT_EQ(calls_of("OpenComm_BHW").size(), 1u);
    EXPECT_EQ(calls_of("OpenComm_BHW")[0], "OpenComm_BHW(" + cfg_path + ", ff:00:00:00:00:00, 1, 1)");
    take_down();
    si().canInfo = static_cast<canInfo *>(calloc(1, sizeof(canInfo)));
    const uint8_t mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    for (int i = 0; i < 6; ++i)
        si().canInfo->mac[i] = mac[i];
    sim().log_clear(kDevice);
    ASSERT_EQ(setup(), 0);
    EXPECT_EQ(calls_of("OpenComm_BHW")[0], "OpenComm_BHW(" + cfg_path + ", 00:1b:2c:3d:4e:5f, 1, 1)");
}

TEST_F(QsxWorld, RatesAndTheirRegisters)
{
    ready();
    EXPECT_EQ(mc_dispatch.set_accel(mci(), 8, 100), 0);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back("SetAcceleration_BHW(" + std::to_string(i) + ", 610625)");
    EXPECT_EQ(calls_of("SetAcceleration_BHW"), expected);
    EXPECT_EQ(mc_dispatch.set_velocity(mci(), 1, 1000), 0);
    EXPECT_EQ(calls_of("SetVelocity_BHW"), std::vector<std::string>{"SetVelocity_BHW(1, 15258.7890625)"});
    EXPECT_EQ(mci()->axis[1].velocity, 1000);
    sim().log_clear(kDevice);
    EXPECT_EQ(mc_dispatch.set_accel(mci(), 0, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_dispatch.set_accel(mci(), 0, 32768), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_dispatch.set_velocity(mci(), 0, 16384), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(mc_dispatch.set_accel(mci(), 5, 10), ERR_MC_AXIS_INACTIVE);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(has(print.text(), "mc_set_accel_qsx failed: ERR_PARAM_OUT_OF_RANGE; ")) << print.text();
}

TEST_F(QsxWorld, AnAxisWithoutANode)
{
    ready();
    mci()->axis[1].motor_num = 0;
    uint16_t out[8] = {};
    EXPECT_EQ(mc_dispatch.get_status(mci(), 1, out), 0);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(mc_dispatch.get_error(mci(), 1, out), 0);
    EXPECT_EQ(out[0], 267);
    EXPECT_EQ(mc_dispatch.get_status(mci(), 5, out), 0);
    EXPECT_EQ(out[0], 254);   // no such axis
    EXPECT_EQ(mc_dispatch.get_error(mci(), 8, out), 0);
    EXPECT_EQ(out[1], 267);
    EXPECT_EQ(out[6], 255);
    EXPECT_EQ(out[7], 255);
    EXPECT_EQ(mc_dispatch.get_status(mci(), 9, out), 0);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(calls_of("GetAxisStatus_BHW").size(), 0u);
}

TEST_F(QsxWorld, StepPositions)
{
    ready();
    int32_t out[8];
    out[0] = 7;
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 0, out), ERR_MC_NO_HOME);   // X is not homed
    EXPECT_EQ(out[0], MC_EMPTY_STEPS);
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 2, out), 0);
    EXPECT_EQ(out[0], 0);
    // Reads go to the commanded position when the library has it.
    EXPECT_EQ(calls_of("GetCommandedPosition_BHW").size(), 1u);
    EXPECT_EQ(calls_of("GetPosition_BHW").size(), 0u);
    sim().device_set(kDevice, "extra_steps", 3e9);
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 2, out), ERR_MC_GET_POS);
    EXPECT_EQ(out[0], MC_EMPTY_STEPS);
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 8, out), ERR_MC_GET_POS);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], MC_EMPTY_STEPS) << i;
    sim().device_set(kDevice, "extra_steps", 0);
    sim().device_set(kDevice, "no_value", 1);
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 8, out), 0);
    EXPECT_EQ(out[2], MC_EMPTY_STEPS);
}

TEST_F(QsxWorld, EventsReportPositions)
{
    ready();
    mc_pos_report_time_ms = pl_clock_ms() - 10000;
    uint32_t state = 9, value = 9;
    sim().device_set(kDevice, "extra_steps", 3e9);
    sim().device_set(kDevice, "event", 1);
    EXPECT_EQ(mc_dispatch.get_event(mci(), &state, &value), 0);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(mci()->axis[2].pos_rep, MC_NO_POS);   // no count holds 3e9 steps
    sim().device_set(kDevice, "extra_steps", 3200);
    sim().device_set(kDevice, "event", 1);
    EXPECT_EQ(mc_dispatch.get_event(mci(), &state, &value), 0);
    EXPECT_NEAR(mci()->axis[2].pos_rep, 3200.0 / 81280.0, 1e-6);
    EXPECT_EQ(mci()->axis[6].pos_rep, MC_NO_POS);
    EXPECT_EQ(mc_dispatch.get_event(mci(), &state, &value), 0);
    EXPECT_EQ(state, 0u);   // none
    sim().device_set(kDevice, "event", 5);
    EXPECT_EQ(mc_dispatch.get_event(mci(), &state, &value), 0);
    EXPECT_EQ(state, 5u);
    EXPECT_EQ(mci()->mcState, MC_STATE_ESTOP);
}

TEST_F(QsxWorld, MovesAndHoming)
{
    ready();
    EXPECT_EQ(mc_home_stage(mci()), 0) << print.text();
    EXPECT_EQ(mci()->axis[0].home, 1);
    EXPECT_EQ(mci()->axis[0].joy_on, 1);   // joysticks back on after the homing
    EXPECT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    EXPECT_EQ(mc_dispatch.set_mode(mci(), 0, MC_MODE_ABSOLUTE), 0);
    sim().log_clear(kDevice);
    EXPECT_EQ(mc_dispatch.move(mci(), 0, 0.5f), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"Move_BHW(0, 40640)"});
    EXPECT_EQ(mci()->axis[0].position, 40640);
    for (int i = 0; i < 200 && sim_state_value(kDevice, "moving0") != 0; ++i)
        pl_sleep_ms(50);
    int32_t steps = 0;
    EXPECT_EQ(mc_dispatch.get_ipos(mci(), 0, &steps), 0);
    EXPECT_EQ(steps, 40640);
    // A refusal prints the library's text.
    sim().fault_call(kDevice, "Move_BHW", "code", 1, 1, 18, -1);
    EXPECT_EQ(mc_dispatch.move(mci(), 0, 0.25f), ERR_MC_AXIS_AT_LIMIT);
    EXPECT_TRUE(has(print.text(), "mc_move_qsx failed: ERR_MC_AXIS_AT_LIMIT; Axis stopped at a limit switch\n"))
        << print.text();
    // Under joystick control nothing is sent.
    EXPECT_EQ(mc_dispatch.enable_joystick(mci(), 0), 0);
    sim().log_clear(kDevice);
    EXPECT_EQ(mc_dispatch.move(mci(), 0, 0.25f), ERR_MC_MISC);
    EXPECT_TRUE(calls().empty());
}

// A target whose count does not fit 32 bits is refused before the library is given anything.
TEST_F(QsxWorld, ATargetBeyondThirtyTwoBitsIsRefused)
{
    ready();
    EXPECT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    EXPECT_EQ(mc_dispatch.set_mode(mci(), 2, MC_MODE_ABSOLUTE), 0);
    EXPECT_EQ(mc_dispatch.move(mci(), 2, 0.2f), 0) << print.text();
    EXPECT_EQ(mci()->axis[2].position, 16256);   // 0.2 inch of 81280 steps
    sim().log_clear(kDevice);
    for (float target : {1e6f, -1e6f, 26500.0f}) {   // 26500 inches is 2,153,920,000 steps
        EXPECT_EQ(mc_dispatch.move(mci(), 2, target), ERR_MC_RANGE) << target;
        EXPECT_EQ(mci()->axis[2].position, 16256);
    }
    EXPECT_TRUE(calls_of("Move_BHW").empty()) << "never a step 0 in its place";
    EXPECT_TRUE(has(print.text(), "mc_move_qsx failed: ERR_MC_RANGE\n")) << print.text();
}

// Relative moves add to the step cache; travel that takes the sum past 32 bits empties it, and the
// read asks the controller where the axis stands.
TEST_F(QsxWorld, RelativeTravelPastThirtyTwoBitsReadsTheController)
{
    ready();
    EXPECT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    EXPECT_EQ(mc_dispatch.set_mode(mci(), 2, MC_MODE_RELATIVE), 0);
    mci()->axis[2].position = INT32_MAX - 100;   // as a long way of relative moves would have summed it
    ASSERT_EQ(mc_dispatch.move(mci(), 2, 0.01f), 0) << print.text();   // 813 counts up
    ASSERT_EQ(mc_wait_z(mci()), 0) << print.text();
    float z = 0;
    ASSERT_EQ(mc_get_z_pos(mci(), &z), 0);
    EXPECT_NEAR(z * 81280.0, sim_state_value(kDevice, "position2"), 0.5);
}

TEST_F(QsxWorld, HomingGivesUpAfterItsRounds)
{
    ready(qsxtest::scenario("", 5000.0));
    sim().device_set(kDevice, "home_never_ends", 1);
    struct Case {
        uint16_t axis;
        size_t rounds;
    } cases[] = {{0, 100}, {2, 240}};
    for (const Case &c : cases) {
        sim().log_clear(kDevice);
        EXPECT_EQ(mc_dispatch.find_home(mci(), c.axis), ERR_MC_CANT_FIND_HOME);
        EXPECT_EQ(calls_of("GetAxisStatus_BHW").size(), c.rounds) << c.axis;
        EXPECT_EQ(calls_of("Stop_BHW").size(), 2u);   // after the rounds and with the failure
        EXPECT_EQ(mci()->axis[c.axis].home, 0);
    }
}

// A homing that fails at its end stops every axis through the library: a move another statement set
// going is cut short, and its wait says so instead of succeeding short of the target.
TEST_F(QsxWorld, AHomingThatFailsCutsShortAnotherStatementsMove)
{
    // X's homing never finds its home and gives up after its rounds. (A joystick that does not come
    // back on can no longer fail it here: the move without waiting has switched every joystick off,
    // and the homing leaves them as it found them.)
    // Its 50 s of rounds are library time, as Z's crawl is: the world runs fast.
    ready(qsxtest::scenario("", 10.0));
    ASSERT_EQ(mc_dispatch.set_velocity(mci(), 2, 1), 0);   // Z crawls: still under way when X's homing ends
    ASSERT_EQ(mc_move_z_abs(mci(), 2.0, 0), 0) << print.text();
    sim().device_set(kDevice, "home_never_ends", 1);
    EXPECT_EQ(mc_dispatch.find_home(mci(), 0), ERR_MC_CANT_FIND_HOME) << print.text();
    ASSERT_NE(sim_state_value(kDevice, "position2"), 2.0 * 81280.0) << "Z was stopped before its target";
    print.clear();
    EXPECT_EQ(mc_wait_z(mci()), ERR_MC_MISC);
    EXPECT_TRUE(has(print.text(), "mc_wait_for_stop: axis 2 (Z) was stopped before it reached its target\n"))
        << print.text();
}

TEST_F(QsxWorld, AJoystickThatDoesNotFollow)
{
    ready();
    EXPECT_EQ(mc_dispatch.disable_joystick(mci(), 8), 0);
    sim().device_set(kDevice, "joystick_stuck", 1);
    EXPECT_EQ(mc_dispatch.enable_joystick(mci(), 8), ERR_MC_JOYSTICK_ENABLE);
    for (char c : std::string("XYZRP"))
        EXPECT_TRUE(has(print.text(), std::string("Axis ") + c + " failed to enable joystick\n")) << print.text();
    EXPECT_EQ(mci()->axis[0].joy_on, 0);   // the record stays as it was
    EXPECT_EQ(mci()->joy_mask, 0);
}

TEST_F(QsxWorld, ClosedLoopAndAlignView)
{
    ready();
    uint8_t out = 9;
    EXPECT_EQ(mc_dispatch.get_supports_external_closed_loop(mci(), 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(mc_dispatch.set_external_closed_loop_enabled(mci(), 1, 1), 0);
    EXPECT_EQ(sim_state_value(kDevice, "closed_loop1"), 1.0);
    EXPECT_EQ(mc_dispatch.get_external_closed_loop_enabled(mci(), 1, &out), 0);
    EXPECT_EQ(out, 1);
    sim().device_set(kDevice, "amp_fault", 1);
    EXPECT_EQ(mc_dispatch.get_external_closed_loop_amp_fault(mci(), 1, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(mc_dispatch.set_align_view_indicator(mci(), 1), 0);
    EXPECT_EQ(sim_state_value(kDevice, "align_view"), 1.0);
    // No axis with a node: nothing is called.
    for (int i = 0; i < 6; ++i)
        mci()->axis[i].motor_num = 0;
    sim().log_clear(kDevice);
    EXPECT_EQ(mc_dispatch.set_align_view_indicator(mci(), 0), 0);
    EXPECT_TRUE(calls().empty());
}

TEST(QsxMapping, LibraryNumbersAsCodes)
{
    struct Case {
        int32_t number, code;
    } cases[] = {
        {0, 0}, {12, ERR_MC_AXIS_BUSY}, {17, ERR_MC_NO_HOME}, {18, ERR_MC_AXIS_AT_LIMIT},
        {19, ERR_MC_AXIS_AT_LIMIT}, {21, ERR_MC_KILL_SWITCH}, {22, ERR_MC_JOYSTICK_ENABLE}, {256, ERR_MC_COMM},
        {275, ERR_MC_COMM}, {267, ERR_MC_AXIS_INACTIVE}, {268, ERR_MC_CONFIG}, {270, ERR_MC_CONFIG},
        {271, ERR_MC_NEEDS_RESET}, {274, ERR_MC_NEEDS_RESET}, {276, ERR_CAN_NODE_NOT_AVAIL},
        {277, ERR_MC_CONFIRM_INIT}, {278, ERR_MC_CONFIG_MISSING}, {279, ERR_MC_CONFIG_CORRUPT},
        {272, ERR_MC_MISC}, {300, ERR_MC_MISC}, {-1, ERR_MC_MISC},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mc_qsx_map_error(c.number), c.code) << c.number;
}

TEST(QsxSteps, OnlyCountsThatFit)
{
    struct Case {
        double position;
        bool ok;
        int32_t count;
    } cases[] = {
        {0.0, true, 0}, {-1.9, true, -1}, {2147483647.9, true, 2147483647}, {-2147483648.5, true, INT32_MIN},
        {2147483648.0, false, 0}, {3e9, false, 0}, {-3e9, false, 0}, {INFINITY, false, 0}, {NAN, false, 0},
    };
    for (const Case &c : cases) {
        int32_t count = 0;
        EXPECT_EQ(mc_qsx_steps(c.position, &count), c.ok) << c.position;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.position;
        }
    }
}

}  // namespace
