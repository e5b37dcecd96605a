// The instrument-board statements typed in-process on the simulated world's VOVE board: the board
// forms of write inst ramp (PZT power, disconnect, the three gains) and reset inst uart, which no
// typed line produces, each reaching the board with its own frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basic/host.h"
#include "basic/tree.h"
#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "console_lines.h"
#include "core/dev_events.h"
#include "core/dirs.h"
#include "instrument/ramps/ramp_records.h"
#include "support/board_world.h"
#include "support/scratch.h"
#include "support/sim_world.h"

namespace {

const char kBoardCal[] = "BorelXR 23 12 4711\nVersion None 0 VOVE\nInstrComm COM3\nCamera Type XC77CE\nLight HeNe 0.6328\n"
                    "Pifoc 12345 0.95 0.02\n";

class BoardStmts : public ConsoleLines {
protected:
    void SetUp() override
    {
        ConsoleLines::SetUp();
        // The board's answer has 10 s for its first byte: a second of real time at this speed.
        ASSERT_TRUE(world.start("time_scale = 10.0\n[instrument]\n[[devices]]\nmodel = \"QB1\"\ncom = 3\n")) << world.error();
        u_dirs_forget();
        dev_init_cntrl(0);   // the device table the board's port joins (start-up does this)
        scratch::write_file(cal, kBoardCal);
        std::string out = run("reset 0 \"" + cal + "\"\nur_initQB()\n");
        ASSERT_EQ(out.find("Error"), std::string::npos) << out;
        sim().log_clear("COM3");
    }
    void TearDown() override
    {
        run("ur_initQB()\n");   // the port is closed (and opened again) before the world goes
        u_dirs_forget();
        ConsoleLines::TearDown();
    }
    // A selected ramp for the statements that need one.
    void select_a_ramp()
    {
        sip->rampInfo = static_cast<rampInfo *>(std::calloc(1, sizeof(rampInfo)));
        sip->nRamps = 1;
        sip->rampIndex = 0;
    }

    SimWorld world;
    scratch::Dir dir;
    std::string cal = dir / "vove.cal";
};

}  // namespace

// The three gains go to the board's 16-bit registers: one beyond them is refused (error 104) and no
// gain is sent, where its low bits would have played another gain (70000 played 4464).
TEST_F(BoardStmts, TheBoardFormsOfWriteInstRamp)
{
    select_a_ramp();
    EXPECT_EQ(run("write inst ramp on\nwrite inst ramp off\nwrite inst ramp disc\nwrite inst ramp conn\n"
                  "write inst ramp conn_xr\nwrite inst ramp 1 2 70000\nwrite inst ramp 1 2 65536\n"
                  "write inst ramp 1 2 4464\n"),
              "Error:\nInteger overflow: 70000 is out of range 0 to 65535.\n"
              "Error:\nInteger overflow: 65536 is out of range 0 to 65535.\n");
    EXPECT_EQ(sim_log_lines("COM3"),
              (std::vector<std::string>{bytes("03 04 01 05"), bytes("03 04 00 04"), bytes("03 28 01 29"),
                                        bytes("03 28 00 28"), bytes("03 28 01 29"),
                                        bytes("08 03 00 01 00 02 11 70 87")}));
    EXPECT_EQ(sim_state_value("COM3", "gain2"), 0x1170) << "each gain passed as 16 bits";
}

TEST_F(BoardStmts, ResetInstUart)
{
    TreeNode *stmt = Tree(OP_RESET_INST_UART, {});
    EXPECT_EQ(ExecInstStmt(stmt), 1);
    EXPECT_EQ(sim_log_lines("COM3"), (std::vector<std::string>{bytes("02 1C 1C")}));
    EXPECT_EQ(sim_state_value("COM3", "uart_resets"), 1);

    // Off the serial boards it is refused as a wrong system type.
    sip->instrBdType = IB_DUNLIN;
    EXPECT_TRUE(raises([&] { ExecInstStmt(stmt); }, 114, wx(ERR_WRONG_SYSTEM_TYPE)));
    sip->systemType = SYSTEM_UNKNOWN;
    EXPECT_TRUE(raises([&] { ExecInstStmt(stmt); }, 113, "System type unknown"));
    FreeTree(stmt);
    sip->instrBdType = IB_VOVE;
}
