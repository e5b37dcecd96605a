// Fixture of console tests typed in-process on the simulated world's Dunlin board: the world started,
// a calibration file and a ramps folder of the test's own, the console reset on that calibration; at
// the end the instrument is switched off and the board released.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/sysinfo.h"
#include "console_lines.h"
#include "core/dirs.h"
#include "hw/dunlin/dunlin_api.h"
#include "instrument/power/inst_power.h"
#include "support/scratch.h"
#include "support/sim_world.h"

class DunlinLines : public ConsoleLines {
protected:
    // Fills the calibration file (and the ramps folder when the test needs ramps) before the reset.
    virtual void prepare() = 0;

    void SetUp() override
    {
        ConsoleLines::SetUp();
        ASSERT_TRUE(world.start("time_scale = 100.0\n[instrument]\nfamily = \"Dunlin\"\nboard = \"Dunlin\"\n"))
            << world.error();
        u_dirs_forget();
        prepare();
        std::string out = run("reset 0 \"" + cal + "\"\n");
        ASSERT_EQ(out.find("Error"), std::string::npos) << out;
    }
    void TearDown() override
    {
        if (sip != nullptr && sip->instrumentOn)
            sb_inst_off(sip);
        if (sip != nullptr && sip->instrHandle != SI_HANDLE_CLOSED)
            dunlin_power_down(sip);
        u_dirs_forget();
        ConsoleLines::TearDown();
    }

    SimWorld world;
    scratch::Dir dir;
    std::string cal = dir / "dunlin.cal";
    scratch::Dir ramps;
    scratch::Env ramps_env{"WX_RAMPS_DIR", ramps.path()};
};
