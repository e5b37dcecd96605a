// A PMAC board on the simulated world in the test's process: the stage of the motion tests driven by
// the board "PMAC0" through the PComm substitute beside the test program, a configuration file with
// the axes' motor numbers, controller records opened and closed directly, and the board's log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/sysinfo.h"
#include "core/err.h"
#include "motion/mc_dispatch.h"
#include "motion/mc_record.h"
#include "motion/motion_world.h"
#include "motion/pmac/mc_pmac.h"
#include "motion/pmac/pmac_lib.h"
#include "motion/pmac/pmac_vars.h"

namespace pmactest {

// The motion tests' stage on board 0 (motors 1 to 5: x, y, z, roll, pitch); `board` keys and
// `extra` (more devices, faults) after it. The board is reached by calls on the program's own thread,
// with no model thread to wait for, so its world runs faster than the serial controller's.
inline std::string board_scenario(const std::string &board = "", const std::string &extra = "")
{
    std::string s = motiontest::scenario();
    s = "time_scale = 5.0\n" + s.substr(s.find('\n') + 1, s.find("[[devices]]") - s.find('\n') - 1);
    return s + "[[devices]]\nmodel = \"PMAC\"\nboard = 0\nfirmware = [3, 2]\n"
               "config = { name = \"test\", version = [1, 0] }\n"
               "axes = [{ name = \"x\", park = true }, { name = \"y\", park = true }, { name = \"z\" }, "
               "{ name = \"roll\" }, { name = \"pitch\" }]\n" +
           board + extra;
}

// Another board's entry (its motors drive nothing).
inline std::string board_entry(int n)
{
    return "[[devices]]\nmodel = \"PMAC\"\nboard = " + std::to_string(n) + "\n";
}

// The motion tests' axes with their motor numbers (given after each COPY, which copies them too).
inline std::string config(const std::string &z_extra = "")
{
    std::string c = motiontest::config(z_extra);
    const char *names[] = {"NAME X\n", "NAME Y\n", "NAME Z\n", "NAME R\n", "NAME P\n"};
    for (int i = 0; i < 5; ++i) {
        const size_t at = c.find(names[i]) + std::string(names[i]).size();
        c.insert(at, "MOTOR_NUM " + std::to_string(i + 1) + "\n");
    }
    return c;
}

// The board's log, one call a line.
inline std::vector<std::string> board_log(const char *device = "PMAC0")
{
    return sim_log_lines(device);
}

inline bool board_logged(const std::string &entry, const char *device = "PMAC0")
{
    const std::vector<std::string> lines = board_log(device);
    return std::find(lines.begin(), lines.end(), entry) != lines.end();
}

inline size_t count_logged(const std::string &prefix, const char *device = "PMAC0")
{
    size_t n = 0;
    for (const std::string &line : board_log(device))
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

inline double state(const char *name, const char *device = "PMAC0")
{
    return sim_state_value(device, name);
}

// A controller record of the PMAC kind opened directly (no configuration): its system record names
// it; closed at the end of its scope.
struct Controller {
    sysInfo si{};
    motionCtrlInfo mci{};
    Controller()
    {
        mci.handle = MC_CLOSED;
        mci.kind = MC_KIND_PMAC;
        si.motionCtrlInfo = &mci;
    }
    ~Controller() { mc_close_comm_pmac(&si, &mci); }
    int32_t open(const char *text) { return mc_open_comm_pmac(&si, text, 1, 0); }
    int32_t close() { return mc_close_comm_pmac(&si, &mci); }
};

class PmacWorld : public motiontest::MotionWorld {
protected:
    void SetUp() override
    {
        motiontest::MotionWorld::SetUp();
        mc_pmac_reset_process_state();
    }
    void TearDown() override
    {
        motiontest::MotionWorld::TearDown();
        mc_pmac_reset_process_state();
    }
    void start_pmac(const std::string &scenario_text = board_scenario(), const std::string &config_text = config())
    {
        ASSERT_TRUE(world.start(scenario_text)) << world.error();
        scratch::write_file(world.dir() / "motion.cfg", config_text);
        si_set_text(&si().motionCtrlConfig, (world.dir() / "motion.cfg").c_str());
        si_set_text(&si().motionCtrlDevice, "pmac0");
    }
    // Starts the world and sets the controller up; the board's log starts empty after it.
    void ready_pmac(const std::string &scenario_text = board_scenario(), const std::string &config_text = config())
    {
        start_pmac(scenario_text, config_text);
        ASSERT_EQ(setup(), 0) << print.text();
        sim().log_clear("PMAC0");
        print.clear();
    }
};

}  // namespace pmactest
