// Motion set-up against the simulated Tessil controller: the exchanges of a set-up, the axes found
// and homed, what the record holds afterwards, and every way it fails: missing names, a wrong file,
// the kill switch, another configuration, a homing that fails, controllers that cannot be reached; a failed
// set-up leaves no record, no open port and no row of the device poller, and a second one starts
// clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dirs.h"
#include "core/err.h"
#include "core/serial_port.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/mc_stacks.h"
#include "motion/motion_world.h"

namespace {

using motiontest::codes;
using motiontest::config;
using motiontest::logged;
using motiontest::scenario;

class Setup : public motiontest::MotionWorld {};

TEST_F(Setup, BringsTheControllerUpAndHomesTheAxesThatNeedIt)
{
    start(scenario());
    ASSERT_EQ(setup(), 0) << print.text();
    EXPECT_EQ(print.text(), "Initializing motion controller\n"
                            "\tConfig file: " + (world.dir() / "motion.cfg") + "\n"
                            "\tDevice file: COM5\n"
                            "Motion Controller Firmware version: major = 2\tminor = 3\n");
    // Each homing switches the axis's joystick off around it (and checks it).
    const std::vector<std::string> expected = {"RE", "JE", "RC", "RR", "JE", "RS", "FD", "PD", "HS", "HS", "HS",
                                               "HS", "HS", "MM", "MM", "MM", "MM", "MM", "JD", "RS", "FH", "JE",
                                               "RS", "JD", "RS", "FH", "JE", "RS", "JD", "RS", "FH", "JE", "RS"};
    EXPECT_EQ(codes(), expected);
    const std::vector<std::string> log = sim_log_lines("COM5");
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_EQ(log[0], logged("RE "));
    EXPECT_EQ(log[1], logged("JE 6 "));
    EXPECT_EQ(log[13], logged("MM 0 0 "));
    EXPECT_EQ(log[18], logged("JD 2 "));
    EXPECT_EQ(log[20], logged("FH 2 ")) << "Z, then R and P: home type 5";
    EXPECT_EQ(log[30], logged("FH 4 "));
    motionCtrlInfo *m = mci();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, MC_KIND_TESSIL);
    EXPECT_STREQ(m->name, "test");
    EXPECT_EQ(m->fw_major, 2);
    EXPECT_EQ(m->x_axis, 0);
    EXPECT_EQ(m->p_axis, 4);
    EXPECT_EQ(m->t_axis, MC_AXIS_NOT_FOUND);
    EXPECT_EQ(m->settle_ms, 5);
    EXPECT_EQ(m->joy_mask, MC_JOY_ALL);
    EXPECT_EQ(m->axis[0].home, 0) << "X waits for homestage";
    EXPECT_EQ(m->axis[2].home, 1);
    EXPECT_EQ(m->axis[0].mode, MC_MODE_RELATIVE);
    EXPECT_EQ(si().zExternalClosedLoop, 0);
    EXPECT_TRUE(poller_has_motion_row());
}

TEST_F(Setup, TheZPitchTakesTheCalibrationsFactor)
{
    si().zAxisCal = 0.5f;
    start(scenario());
    ASSERT_EQ(setup(), 0) << print.text();
    EXPECT_FLOAT_EQ(mci()->axis[2].pitch, 50.8f);
    EXPECT_FLOAT_EQ(mci()->axis[0].pitch, 25.4f);
}

TEST_F(Setup, MissingNamesAndFiles)
{
    start(scenario());
    si_free_text(&si().motionCtrlDevice);
    EXPECT_EQ(setup(), ERR_INVALID_PARAM);
    EXPECT_EQ(print.text(), "Missing motion controller config file or device file specification\n");
    si_set_text(&si().motionCtrlDevice, "COM5");
    si_set_text(&si().motionCtrlConfig, (world.dir() / "none.cfg").c_str());
    EXPECT_EQ(setup(), ERR_CANT_READ_FILE);
    EXPECT_EQ(print.text(), "Cannot access motion controller config file " + (world.dir() / "none.cfg") + "\n");
    EXPECT_EQ(mci(), nullptr);
}

// A wrong file is reported line by line and nothing reaches the controller.
TEST_F(Setup, AWrongFileSendsNothing)
{
    start(scenario(), "AXIS 0\nMULT 70000\n");
    EXPECT_EQ(setup(), ERR_MC_CONFIG);
    EXPECT_EQ(print.text(), "Initializing motion controller\n"
                            "\tConfig file: " + (world.dir() / "motion.cfg") + "\n"
                            "\tDevice file: COM5\n"
                            "-***- ERR_PARAM_OUT_OF_RANGE in Line 2 of configuration file -***-\n"
                            "mc_init failed: ERR_MC_CONFIG\n"
                            "mc_setup failed: ERR_MC_CONFIG\n");
    EXPECT_EQ(sim_log_text("COM5"), "");
    EXPECT_EQ(mci(), nullptr);
}

TEST_F(Setup, TheKillSwitchStopsTheSetUp)
{
    start(scenario());
    ASSERT_EQ(sim().device_set("COM5", "kill_switch", 1), SIM_OK);
    EXPECT_EQ(setup(), ERR_MC_KILL_SWITCH);
    EXPECT_EQ(codes(), std::vector<std::string>{"RE"});
    EXPECT_EQ(mci(), nullptr);
    EXPECT_FALSE(poller_has_motion_row());
    ASSERT_EQ(sim().device_set("COM5", "kill_switch", 0), SIM_OK);
    EXPECT_EQ(setup(), 0) << "the port was closed: it opens again\n" << print.text();
}

TEST_F(Setup, AnotherConfigurationInTheController)
{
    start(scenario("firmware = [2, 2]\n"));
    ASSERT_EQ(sim().device_set("COM5", "config_minor", 4), SIM_OK);
    EXPECT_EQ(setup(), ERR_MC_CONFIG);
    EXPECT_NE(print.text().find("vers number\nmc_init failed: ERR_MC_CONFIG\n"), std::string::npos) << print.text();
    scratch::write_file(world.dir() / "motion.cfg", "AXIS 0\nCONFIG other 1 0\nNAME X\nGOT_AXIS 1\nSTEPS_PER_REV 200\nMICROSTEP 16\n"
                                                    "PITCH_GEARRATIO 25.4 REVS_PER_IN\n");
    ASSERT_EQ(sim().device_set("COM5", "config_minor", 0), SIM_OK);
    EXPECT_EQ(setup(), ERR_MC_CONFIG);
    EXPECT_NE(print.text().find("file name\nmc_init failed: ERR_MC_CONFIG\n"), std::string::npos) << print.text();
    EXPECT_EQ(mci(), nullptr);
}

// A failure after the controller was opened (a homing that fails) takes everything down: the port
// is closed, the device poller forgets the controller, and the next set-up opens the port again.
TEST_F(Setup, AFailedHomingLeavesNothingOpen)
{
    start(scenario("", "", "limits = true\n"));   // Z has no home switch
    EXPECT_EQ(setup(), ERR_MC_CANT_FIND_HOME);
    EXPECT_NE(print.text().find("mc_setup failed: ERR_MC_CANT_FIND_HOME\n"), std::string::npos) << print.text();
    EXPECT_EQ(mci(), nullptr);
    EXPECT_FALSE(poller_has_motion_row());
    EXPECT_EQ(mc_dispatch.get_type(), 0u) << "the function table is back in its reset state";
    int64_t handle = SIO_CLOSED;
    EXPECT_EQ(sio_open_port("COM5", &handle), 0) << "the line is free";
    sio_close_port(&handle);
}

// A second set-up disconnects the first controller and starts from a clean record (the first
// one's stacks released: the leak check of the build sees them otherwise).
TEST_F(Setup, ASecondSetUpStartsClean)
{
    start(scenario());
    ASSERT_EQ(setup(), 0) << print.text();
    motionCtrlInfo *first = mci();
    for (int i = 0; i < 12; ++i)
        mc_push_joystick(first, 0);
    ASSERT_EQ(setup(), 0) << print.text();
    EXPECT_EQ(mci(), first) << "the record is used again";
    EXPECT_EQ(mci()->joy_stack_index, -1);
    EXPECT_EQ(mci()->joy_stack_size, 10) << "a stack of its own (the focus zero of the homed Z), not the first one's 20";
    int rows = 0;
    for (const dev_info_t &row : gl_DevInfo)
        rows += row.state == 1 && row.dev_type == DEV_TYPE_MOTION;
    EXPECT_EQ(rows, 1);
}

// Controllers that cannot be reached (a CAN closed-loop axis without its bridge, a board the world
// lacks, a wrapper library given a file it cannot read) leave no record and no row of the poller.
TEST_F(Setup, AControllerThatCannotBeReachedLeavesNoRecord)
{
    start(scenario(), config("CAN_CLOSED_LOOP 1\n"));
    EXPECT_EQ(setup(), ERR_CAN_NOT_CONNECTED) << "a CAN closed-loop axis with no bridge connected";
    EXPECT_NE(print.text().find("can_sdo_read2 called by can_dmi_read_all_status: err=ERR_CAN_NOT_CONNECTED\n"
                                "mc_ccl_init failed: ERR_CAN_NOT_CONNECTED\n"),
              std::string::npos)
        << print.text();
    EXPECT_EQ(mci(), nullptr);
    EXPECT_FALSE(poller_has_motion_row());
    // A PMAC board the world does not have: its open fails.
    si_set_text(&si().motionCtrlDevice, "pmac0");
    EXPECT_EQ(setup(), ERR_MC_COMM);
    EXPECT_NE(print.text().find("Failed to open PMAC Device 0\n"), std::string::npos) << print.text();
    // The motion wrapper library reads its own file, which a file of this format is not.
    si_set_text(&si().motionCtrlDevice, "QuanstelX");
    EXPECT_EQ(setup(), ERR_MC_CONFIG_CORRUPT);
    EXPECT_EQ(mci(), nullptr);
}

}  // namespace
