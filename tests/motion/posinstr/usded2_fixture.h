// The USDED2 encoder of the simulated world: the serial encoder interface's encoder reading the
// stage's Z, a system record naming it, and the library unloaded after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/err.h"
#include "posinstr_world.h"

namespace posinstr {

class Usded2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.ok()) << world.error();
        set_instrument(&si, 7, "USB3");
    }
    void TearDown() override
    {
        pi_usded2_close(&si);
        usded2_unload_lib();
    }
    std::vector<std::string> calls() { return sim_log_lines("SEIDrv32"); }

    SimWorld world{"time_scale = 20.0\n[instrument]\n[stage]\n[[stage.axes]]\nname = \"z\"\nposition = 1.5\n"
                   "[[devices]]\nmodel = \"SEIDrv32\"\n"};
    scratch::CapturePrint print;
    sysInfo si{};
};

}  // namespace posinstr
