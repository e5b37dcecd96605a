// Position instruments following the stage: the Tessil controller moves the simulated stage's Z and
// the HDX board, the Heidenhain display and the Pernix board, read through the controller, see the
// move in millimetres and inches, each with its own sign.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/err.h"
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
        MotionWorld::TearDown();
    }
    double read(sysInfo *s, uint32_t unit)
    {
        double v = HUGE_VAL;
        EXPECT_EQ(pi_dmiCtrl_readPos(s, unit, &v), NO_ERROR) << print.text();
        return v;
    }

    sysInfo hdx{}, heid{}, pernix{};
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

}  // namespace
