// A motion controller on the simulated world in the test's process: a stage of five axes (x, y, z,
// roll, pitch) driven by the Tessil model on COM5, a configuration file for them, the system
// record that names both, and the set-up and take-down of the controller; with the frames the
// controller received as its log shows them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/lib_init.h"
#include "core/dev_events.h"
#include "core/dirs.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/logged_frame.h"
#include "motion/system_records.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace motiontest {

// The world's speed. The controller's replies are read within a time-out of 2 s of library time, and
// its model answers on a thread of its own: at this speed the time-out is 2 s of real time, which a
// busy machine gives that thread to answer. A faster world makes it a few hundred ms, which a busy
// machine can hold the thread back beyond, and the exchange then rightly fails.
constexpr double kSpeed = 1.0;

// The world's clock line at kSpeed, as scenario() begins.
inline std::string clock_line()
{
    return "time_scale = " + std::to_string(kSpeed) + "\n";
}

// The stage and the controller; `extra` goes after them (faults, more settings).
inline std::string scenario(const std::string &tessil_keys = "", const std::string &extra = "",
                            const std::string &z_keys = "home = 0.0\nlimits = true\n")
{
    return clock_line() +
           "[instrument]\n"
           "[stage]\n"
           "[[stage.axes]]\nname = \"x\"\nmin = -55.0\nmax = 55.0\nspeed = 100.0\nsteps = 3200.0\nhome = 0.0\n"
           "limits = true\nposition = 1.0\n"
           "[[stage.axes]]\nname = \"y\"\nmin = -40.0\nmax = 40.0\nspeed = 100.0\nsteps = 3200.0\nhome = 0.0\n"
           "limits = true\n"
           "[[stage.axes]]\nname = \"z\"\nmin = -10.0\nmax = 10.0\nspeed = 40.0\nsteps = 3200.0\n" +
           z_keys +
           "[[stage.axes]]\nname = \"roll\"\nmin = -5.0\nmax = 5.0\nspeed = 20.0\nsteps = 800.0\nhome = 0.0\n"
           "[[stage.axes]]\nname = \"pitch\"\nmin = -5.0\nmax = 5.0\nspeed = 20.0\nsteps = 800.0\nhome = 0.0\n"
           "[[devices]]\nmodel = \"Tessil\"\ncom = 5\nconfig = { name = \"test\", version = [1, 0] }\n"
           "axes = [{ name = \"x\" }, { name = \"y\" }, { name = \"z\" }, { name = \"roll\" }, { name = \"pitch\" }]\n" +
           tessil_keys + extra;
}

// X and Y on limit switches (home type 1), Z, R and P homed at set-up (home type 5): all linear axes
// 200 steps, 16 microsteps, 25.4 revolutions an inch; the rotary ones 800 steps a degree.
inline std::string config(const std::string &z_extra = "")
{
    return "AXIS 0\nCONFIG test 1 0\nNAME X\nGOT_AXIS 1\nGOT_LIMITS 1\nHOME_TYPE 1\nSTEPS_PER_REV 200\nMICROSTEP 16\n"
           "PITCH_GEARRATIO 25.4 REVS_PER_IN\nTRAVEL 0 -2 2\n"
           "AXIS 1\nCOPY 0\nNAME Y\nTRAVEL 0 -1.5 1.5\n"
           "AXIS 2\nNAME Z\nGOT_AXIS 1\nHOME_TYPE 5\nSTEPS_PER_REV 200\nMICROSTEP 16\nPITCH_GEARRATIO 25.4 REVS_PER_IN\n" +
           z_extra +
           "AXIS 3\nNAME R\nGOT_AXIS 1\nHOME_TYPE 5\nSTEPS_PER_REV 200\nMICROSTEP 16\nPITCH_GEARRATIO 90 RATIO\n"
           "AXIS 4\nCOPY 3\nNAME P\n";
}

// The codes of the frames the controller received, one per entry ("RS", "MV"...).
inline std::vector<std::string> codes()
{
    std::vector<std::string> out;
    for (const std::string &entry : sim_log_lines("COM5"))
        out.push_back(entry.substr(0, 2));
    return out;
}

class MotionWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        motion_test_records_fresh();
        print.clear();
    }
    void TearDown() override
    {
        take_down();
        motion_test_records_free();
    }
    static sysInfo &si() { return si_records[0]; }
    static motionCtrlInfo *mci() { return static_cast<motionCtrlInfo *>(si().motionCtrlInfo); }

    // Starts the world and writes the configuration beside its scenario.
    void start(const std::string &scenario_text, const std::string &config_text = config())
    {
        ASSERT_TRUE(world.start(scenario_text)) << world.error();
        scratch::write_file(world.dir() / "motion.cfg", config_text);
        si_set_text(&si().motionCtrlConfig, (world.dir() / "motion.cfg").c_str());
        si_set_text(&si().motionCtrlDevice, "COM5");
    }
    int32_t setup()
    {
        print.clear();
        return mc_setup(&si(), 1);
    }
    // Starts the world and sets the controller up; the log starts empty after it.
    void ready(const std::string &scenario_text = scenario(), const std::string &config_text = config())
    {
        start(scenario_text, config_text);
        ASSERT_EQ(setup(), 0) << print.text();
        sim().log_clear("COM5");
        print.clear();
    }
    void take_down()
    {
        if (motionCtrlInfo *m = mci()) {
            mc_disconnect(&si(), m);
            mc_release_record(m);
            u_free_hook(m);
            si().motionCtrlInfo = nullptr;
        }
    }
    // Whether the device poller has a row for a motion controller.
    static bool poller_has_motion_row()
    {
        for (const dev_info_t &row : gl_DevInfo) {
            if (row.state == 1 && row.dev_type == DEV_TYPE_MOTION)
                return true;
        }
        return false;
    }

    SimWorld world;
    scratch::CapturePrint print;
};

}  // namespace motiontest
