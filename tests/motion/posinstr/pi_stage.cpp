// Position instruments following the stage: the Tessil controller moves the simulated stage's Z and
// the HDX board, the Heidenhain display, the Pernix board and the HVT board's Ostrel encoder, read
// through the controller, see the move in millimetres and inches, each with its own sign.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/si_enums.h"
#include "core/err.h"
#include "hw/serial_board/ur_protocol.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/motion_world.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"
#include "posinstr_world.h"

namespace {

using motiontest::MotionWorld;

class Following : public MotionWorld {
protected:
    void TearDown() override
    {
        for (sysInfo *s : {&hdx, &heid})
            posinstr::close_port(s);
        if (pernix.posInstrHandle != SI_HANDLE_CLOSED)
            pi_pernix_close(&pernix);
        if (hvt.instrHandle != SIO_CLOSED)
            ur_closeQB(&hvt.instrHandle);
        // The texts the test gave the record are not the record's to free.
        hvt.instrDevice = nullptr;
        hvt.posInstrDevice = nullptr;
        MotionWorld::TearDown();
    }
    double read(sysInfo *s, uint32_t unit)
    {
        double v = HUGE_VAL;
        EXPECT_EQ(pi_dmiCtrl_readPos(s, unit, &v), NO_ERROR) << print.text();
        return v;
    }

    sysInfo hdx{}, heid{}, pernix{};
    // The board's replies are matched to their record among the system records.
    sysInfo &hvt = si_records[1];
    std::string pernix_file;
};

TEST_F(Following, EveryInstrumentSeesTheZMove)
{
    ready(motiontest::scenario("", "[[devices]]\nmodel = \"HDX\"\ncom = 7\n[[devices]]\nmodel = \"Heid\"\ncom = 8\n"
                                   "[[devices]]\nmodel = \"Pernix\"\nboard = 1\n"));
    pernix_file = world.dir() / "pernix.cfg";
    scratch::write_file(pernix_file, "Version 3\nChannel 1 0 0 0 0 0 0 1.0 z\n");
    posinstr::set_instrument(&hdx, 2, "COM7");
    posinstr::set_instrument(&heid, 3, "COM8");
    posinstr::set_instrument(&pernix, 4, "PERNIX1");
    pernix.posInstrConfig = const_cast<char *>(pernix_file.c_str());
    hdx.posInstrDir = 25;
    pernix.posInstrDir = 24;
    for (sysInfo *s : {&hdx, &heid, &pernix})
        s->posInstrIndex = 1.0;
    const double hdx0 = read(&hdx, PI_UNIT_MM), heid0 = read(&heid, PI_UNIT_MM), pernix0 = read(&pernix, PI_UNIT_MM);
    float z = 0;
    ASSERT_EQ(mc_get_z_pos(mci(), &z), NO_ERROR);
    ASSERT_EQ(mc_move_z_abs(mci(), z + 0.1, 1), NO_ERROR) << print.text();
    EXPECT_NEAR(read(&hdx, PI_UNIT_MM) - hdx0, 2.54, 1e-3);
    EXPECT_NEAR(read(&heid, PI_UNIT_MM) - heid0, 2.54, 1e-3);
    EXPECT_NEAR(read(&pernix, PI_UNIT_MM) - pernix0, -2.54, 1e-3) << "direction 24 turns the interferometer's sign";
    EXPECT_NEAR(read(&heid, PI_UNIT_INCH) - heid0 / 25.4, 0.1, 1e-4);
}

// The Ostrel encoder counts the stage's Z too; a count set on the board is where it goes on from.
TEST_F(Following, TheOstrelEncoderSeesTheZMove)
{
    ready(motiontest::scenario("", "[[devices]]\nmodel = \"QB2\"\ncom = 4\n"));
    si_clear(&hvt);
    hvt.instrBdType = IB_HVT;
    hvt.instrDevice = const_cast<char *>("COM4");
    hvt.systemType = SYSTEM_UNKNOWN;
    ASSERT_EQ(ur_initQB(&hvt), NO_ERROR);
    posinstr::set_instrument(&hvt, 1, "");
    hvt.posInstrDir = 25;
    hvt.posInstrIndex = 1.0;
    EXPECT_NEAR(read(&hvt, PI_UNIT_MM), 0.0, 1e-5);
    float z = 0;
    ASSERT_EQ(mc_get_z_pos(mci(), &z), NO_ERROR);
    ASSERT_EQ(mc_move_z_abs(mci(), z + 0.1, 1), NO_ERROR) << print.text();
    EXPECT_NEAR(read(&hvt, PI_UNIT_MM), 2.54, 1e-3);
    EXPECT_NEAR(read(&hvt, PI_UNIT_INCH), 0.1, 1e-4);
    // Setting the count is a jump of the encoder: the controller accumulates it, then the moves.
    const double before = sim_state_value("COM4", "ostrel_position");
    ASSERT_EQ(sim().device_set("COM4", "ostrel_position", before + 254000), SIM_OK);
    EXPECT_NEAR(read(&hvt, PI_UNIT_MM), 2.54 + 0.632991528, 1e-3);
    ASSERT_EQ(mc_move_z_abs(mci(), z - 0.1, 1), NO_ERROR) << print.text();
    EXPECT_NEAR(read(&hvt, PI_UNIT_MM), -2.54 + 0.632991528, 1e-3);
    hvt.posInstrDir = 24;
    ASSERT_EQ(mc_move_z_abs(mci(), z, 1), NO_ERROR) << print.text();
    EXPECT_NEAR(read(&hvt, PI_UNIT_MM), -5.08 + 0.632991528, 1e-3) << "direction 24 turns the sign of a move";
}

}  // namespace
