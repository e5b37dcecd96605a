// The controller behind the motion wrapper library in the test's process: the stage of five axes
// (x, y, z, roll, pitch) of the simulated world, the library's substitute (libBrenhollow.so beside
// the test program) with a configuration file for them, the system record that names both, the
// set-up and take-down, and the library's calls as the world logged them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console/startup/lib_init.h"
#include "core/dirs.h"
#include "core/hooks.h"
#include "motion/mc_record.h"
#include "motion/mc_setup.h"
#include "motion/system_records.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace qsxtest {

// The stage, the clock sped up; `extra` goes after it (faults).
inline std::string scenario(const std::string &extra = "", double speed = 200.0)
{
    return "time_scale = " + std::to_string(speed) + "\n"
           "[instrument]\n"
           "[stage]\n"
           "[[stage.axes]]\nname = \"x\"\nmin = -55.0\nmax = 55.0\nspeed = 100.0\nsteps = 3200.0\nhome = 0.0\n"
           "limits = true\nposition = 1.0\n"
           "[[stage.axes]]\nname = \"y\"\nmin = -40.0\nmax = 40.0\nspeed = 100.0\nsteps = 3200.0\nhome = 0.0\n"
           "limits = true\n"
           "[[stage.axes]]\nname = \"z\"\nmin = -10.0\nmax = 10.0\nspeed = 40.0\nsteps = 3200.0\nhome = 0.0\n"
           "limits = true\n"
           "[[stage.axes]]\nname = \"roll\"\nmin = -5.0\nmax = 5.0\nspeed = 20.0\nsteps = 800.0\nhome = 0.0\n"
           "[[stage.axes]]\nname = \"pitch\"\nmin = -5.0\nmax = 5.0\nspeed = 20.0\nsteps = 800.0\nhome = 0.0\n" +
           extra;
}

// X and Y homed by `homestage` (home type 1), Z, R and P at set-up (home type 5); Y runs a closed
// loop. The wrapper's acceleration 610625 steps/s^2 and velocity 32000 steps/s.
inline std::string config(const std::string &z_line = "axis 2 Z 3 81280 5 0 -0.35 0.35 610625 6400\n")
{
    return "# test stage\n"
           "axis 0 X 1 81280 1 0 -2 2 610625 32000\n"
           "axis 1 Y 2 81280 1 0 -1.5 1.5 610625 32000 closed_loop\n" +
           z_line +
           "axis 3 R 4 288000 5 0 -4 4 610625 800\n"
           "axis 4 P 5 288000 5 0 -4 4 610625 800\n";
}

constexpr const char *kDevice = "Brenhollow";

// The library's calls as the world logged them, one a line ("Move_BHW(2, 3200)").
inline std::vector<std::string> calls()
{
    return sim_log_lines(kDevice);
}
// Those of one entry point.
inline std::vector<std::string> calls_of(const std::string &entry)
{
    std::vector<std::string> out;
    for (const std::string &c : calls()) {
        if (c.compare(0, entry.size() + 1, entry + "(") == 0)
            out.push_back(c);
    }
    return out;
}

class QsxWorld : public ::testing::Test {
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

    void start(const std::string &scenario_text = scenario(), const std::string &config_text = config())
    {
        ASSERT_TRUE(world.start(scenario_text)) << world.error();
        cfg_path = world.dir() / "qsx.cfg";
        scratch::write_file(cfg_path, config_text);
        si_set_text(&si().motionCtrlConfig, cfg_path.c_str());
        si_set_text(&si().motionCtrlDevice, "QuanstelX");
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
        sim().log_clear(kDevice);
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

    SimWorld world;
    std::string cfg_path;
    scratch::CapturePrint print;
};

}  // namespace qsxtest
