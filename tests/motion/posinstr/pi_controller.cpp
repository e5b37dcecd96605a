// The position-instrument controller over the simulated serial instruments and a scripted motion
// controller: the zero of the absolute kinds in every unit, the direction of the counted kinds, the
// HDX overflow at both ends, the refusals, the Z encoder in millimetres, a retried first
// initialisation and smart Z homing from the instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/si_enums.h"
#include "core/err.h"
#include "motion/mc_setup.h"
#include "motion/mc_status.h"
#include "motion/scripted_backend.h"
#include "posinstr_world.h"
#include "support/world_speed.h"

namespace {

using posinstr::SerialWorld;
using posinstr::set_instrument;

constexpr double kWaveMm = 632.991528e-6;

class Controller : public SerialWorld {};

TEST_F(Controller, TheFirstReadingOfAnAbsoluteDisplayIsZeroInEveryUnit)
{
    struct Case {
        int32_t kind;
        const char *device;
    };
    for (const Case &c : {Case{3, "COM8"}, Case{9, "COM9"}}) {
        set_instrument(&si, c.kind, c.device);
        for (uint32_t unit : {uint32_t(PI_UNIT_MM), uint32_t(PI_UNIT_INCH), 11u, 17u}) {
            // Starts away from zero, so a reading that never wrote its output would not pass as
            // the expected 0.
            double reading = -1;
            ASSERT_EQ(pi_dmiCtrl_readPos(&si, unit, &reading), NO_ERROR) << print.text();
            EXPECT_NEAR(reading, 0.0, 1e-9) << c.kind << " unit " << unit;
            EXPECT_EQ(si.posInstrInit, 1);
            // Clearing the flag and closing the port makes the next unit start with a first
            // reading of its own. Without this the zero taken for the previous unit would still
            // hold.
            si.posInstrInit = 0;
            posinstr::close_port(&si);
        }
        // The stage a millimetre higher to the display: one millimetre, 1/25.4 inch.
        double mm = 0, inch = 0;
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
        // Lowering the display's zero by 1 raises its reading by 1 mm. The zero taken by the
        // controller just before stays in force for both units read afterwards.
        ASSERT_TRUE(set(c.device, "zero", -1.0));
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_INCH, &inch), NO_ERROR);
        EXPECT_NEAR(mm, 1.0, 1e-6);
        EXPECT_NEAR(inch, 1.0 / 25.4, 1e-6);
        posinstr::close_port(&si);
    }
}

TEST_F(Controller, HdxCountsTakeTheDirection)
{
    for (uint8_t dir : {uint8_t(24), uint8_t(25)}) {
        set_instrument(&si, 2, "COM7");
        si.posInstrDir = dir;
        si.posInstrIndex = 1.0;
        // The counter is put to 0 before the first reading, which initialises the instrument, so
        // the later 100 counts are the whole travel.
        ASSERT_TRUE(set("COM7", "offset", 0));
        double mm = 1;
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
        EXPECT_EQ(mm, 0.0);
        ASSERT_TRUE(set("COM7", "offset", 100));
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
        // posInstrPos carries the direction's sign, while posInstrRaw keeps the counter's value as
        // read. Later steps are worked out from the raw value, so it must not be turned.
        EXPECT_EQ(si.posInstrPos, dir == 24 ? -100.0 : 100.0);
        EXPECT_EQ(si.posInstrRaw, 100);
        // The wavelength depends on the direction too. Over 100 counts the two differ by about
        // 1e-11 mm, which is still ten times the tolerance below, so a wrong choice is caught.
        const double wave = dir == 24 ? 632.991528e-6 : 632.991501e-6;
        EXPECT_NEAR(mm, si.posInstrPos * wave / 256, 1e-12);
        posinstr::close_port(&si);
    }
}

// A counter past either end restarts from 0: the step across the end is the short one.
TEST_F(Controller, HdxOverflowAtBothEnds)
{
    struct Case {
        int32_t before, after;
        double step;
    };
    // From 2147483600 it is 47 counts to the upper end and 53 more from 0, together 100. From
    // -2147483600 it is 48 down and then 52, giving -100. From -5 the way down to the end is
    // -2147483643, and adding 2147483600 leaves -43.
    for (const Case &c : {Case{2147483600, 53, 100.0}, Case{-2147483600, -52, -100.0}, Case{-5, 2147483600, -43.0}}) {
        set_instrument(&si, 2, "COM7");
        si.posInstrDir = 25;
        ASSERT_TRUE(set("COM7", "offset", 0));
        ASSERT_TRUE(set("COM7", "status", 0x300));
        double mm = 0;
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
        ASSERT_TRUE(set("COM7", "offset", c.before));
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
        // The position already contains the large count reached before the overflow, so only the
        // difference across the end is compared. Whole counts of this size are exact in a double,
        // hence the exact comparison.
        const double at = si.posInstrPos;
        ASSERT_TRUE(set("COM7", "offset", c.after));
        // The overflow bit is set together with the new count and before the next reading, which
        // therefore has to deal with both at once.
        ASSERT_TRUE(set("COM7", "status", 0x40));
        ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
        EXPECT_EQ(si.posInstrPos - at, c.step) << c.before << " -> " << c.after;
        EXPECT_EQ(si.posInstrRaw, c.after);
        posinstr::close_port(&si);
    }
}

TEST_F(Controller, HdxConditionsFailTheReading)
{
    set_instrument(&si, 2, "COM7");
    double mm = 0;
    // A good first reading initialises the instrument, so the condition set next meets the reading
    // path and not the initialisation.
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
    ASSERT_TRUE(set("COM7", "status", 0x20));
    print.clear();
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_POS_INSTR_READ);
    EXPECT_EQ(mm, HUGE_VAL);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::readPosHdx - pi_hdx_pos status: 4\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_READ\n"
                            "pi_dmiCtrl_readPos: ERR_POS_INSTR_READ\n");
}

TEST_F(Controller, RefusalsReadNothing)
{
    double mm = 0;
    set_instrument(&si, 5, "COM7");
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_NO_ACTIVE_DMI_FOR_INSTR);
    EXPECT_EQ(pi_dmiCtrl_readPosDispatch(&si), ERR_NO_ACTIVE_DMI_FOR_INSTR);
    set_instrument(&si, 13, "COM7");
    EXPECT_EQ(pi_dmiCtrl_initDmi(&si, 0), ERR_NO_ACTIVE_DMI_FOR_INSTR);
    set_instrument(&si, 0, "COM7");
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_NO_ACTIVE_DMI_FOR_INSTR);
    EXPECT_EQ(mm, HUGE_VAL);
    // The conversion has no status to return, so HUGE_VAL is its only sign that the record has no
    // usable instrument.
    EXPECT_EQ(pi_dmiCtrl_convert(&si, PI_UNIT_MM), HUGE_VAL);
    EXPECT_EQ(pi_dmiCtrl_readPos(nullptr, PI_UNIT_MM, &mm), ERR_NO_ACTIVE_DMI_FOR_INSTR);
    // Back to a kind that works, so that only the null output can be the reason for the refusal.
    // It has to come before the port is opened, which the closed handle and the empty log show.
    set_instrument(&si, 2, "COM7");
    sim().log_clear("COM7");
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, nullptr), ERR_BAD_PARAM);
    EXPECT_EQ(si.posInstrHandle, SI_HANDLE_CLOSED);
    EXPECT_EQ(sim_log_text("COM7"), "");
}

TEST_F(Controller, AFailedFirstInitialisationIsTriedAgain)
{
    set_instrument(&si, 3, "COM55");
    double mm = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_POS_INSTR_COMM);
    EXPECT_NE(print.text().find("pi_dmiCtrl::initHeid - Error calling pi_heid_open: ERR_POS_INSTR_COMM\n"
                                "pi_dmiCtrl_initDmi: ERR_POS_INSTR_COMM\n"),
              std::string::npos)
        << print.text();
    // The flag is set only by a successful initialisation. Left at 0, it makes the next call try
    // again, so correcting the device text is enough to recover.
    EXPECT_EQ(si.posInstrInit, 0);
    si.posInstrDevice = const_cast<char *>("COM8");
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
    EXPECT_EQ(si.posInstrInit, 1);
}

// A display that does not answer at initialisation reports its status through the controller.
TEST_F(Controller, ASilentDisplayAtInitialisation)
{
    const WorldSpeed wait_out(100.0);   // the display's silence is waited out
    ASSERT_EQ(sim().fault("COM8", "drop", 1, 1, 0, -1), SIM_OK);
    set_instrument(&si, 3, "COM8");
    double mm = 0;
    // Here the port opens but the display stays silent, so the error is a failed reading and not
    // the ERR_POS_INSTR_COMM of a port that cannot be opened.
    EXPECT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), ERR_POS_INSTR_READ);
    EXPECT_NE(print.text().find("pi_dmiCtrl::initHeid - pi_heid_init status: 1\n"), std::string::npos) << print.text();
}

// ---- the Z encoder through the motion controller's 'A' axis ----

class ZEncoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The axis letters set the order of the axes, so 'A' is index 3, the one used for
        // script.counts and expected in the homing call.
        scripted::make_record(&mci, "XYZA");
        scripted::install(&script);
        set_instrument(&si, 6, "");
        si.motionCtrlInfo = &mci;
    }
    void TearDown() override
    {
        mc_release_record(&mci);
        mc_reset_backend(nullptr, nullptr);
    }

    motionCtrlInfo mci{};
    scripted::Script script;
    scratch::CapturePrint print;
    sysInfo si{};
};

TEST_F(ZEncoder, HalfAnInchIsTwelvePointSevenMillimetres)
{
    script.counts[3] = 500;
    ASSERT_EQ(pi_dmiCtrl_readPosZEncoder(&si), NO_ERROR);
    // The direct reading gives the encoder's absolute position: 500 counts are 0.5 inch, or 12.7
    // mm. The controller's reading below subtracts its first value, so the same count becomes 0.
    EXPECT_NEAR(si.posInstrPos, 12.7, 1e-5);
    double mm = 1;
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR);
    EXPECT_EQ(mm, 0.0) << "the first reading is the zero";
    // Another 500 counts above the zero taken at 500 give 0.5 inch, not the 1.0 inch of the
    // absolute position.
    script.counts[3] = 1000;
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_INCH, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 0.5, 1e-6);
}

TEST_F(ZEncoder, AnEmptyCountIsNoPosition)
{
    // This value marks a missing count. It must become an error, since converting it would yield a
    // position that looks real.
    script.counts[3] = MC_EMPTY_STEPS;
    EXPECT_EQ(pi_dmiCtrl_readPosZEncoder(&si), ERR_MC_GET_POS);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::readPosZEncoder - Error calling mc_get_ipos: ERR_MC_GET_POS\n");
}

TEST_F(ZEncoder, MissingControllerOrAxis)
{
    si.motionCtrlInfo = nullptr;
    EXPECT_EQ(pi_dmiCtrl_initZEncoder(&si, 0), ERR_MC_NOT_AVAIL);
    // The controller is put back before the axis is removed, so the second refusal is due to the
    // axis alone. Both messages are compared together at the end.
    si.motionCtrlInfo = &mci;
    mci.axis[mci.A_axis].exists = 0;
    EXPECT_EQ(pi_dmiCtrl_readPosZEncoder(&si), ERR_MC_NO_ACTIVE_ZENCODER);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::initZEncoder - No active motion controller\n"
                            "pi_dmiCtrl::readPosZEncoder - No Z axis\n");
}

TEST_F(ZEncoder, AnAxisHomedByTheInstrumentIsHomedFirst)
{
    mci.axis[mci.A_axis].home_type = MC_HOME_BY_POS_INSTR;
    // Set after scripted::install, so this entry is the one in force when the axis is homed.
    mc_dispatch.find_home = [](motionCtrlInfo *, uint16_t axis) { return scripted::record("find_home", "%d", axis); };
    ASSERT_EQ(pi_dmiCtrl_initZEncoder(&si, 0), NO_ERROR);
    EXPECT_NE(scripted::take(script).find("find_home 3"), std::string::npos);
    script.fail["find_home"] = ERR_MC_NO_HOME;
    // The caller sees ERR_POS_INSTR_INIT; the motion controller's own ERR_MC_NO_HOME appears only
    // in the printout.
    EXPECT_EQ(pi_dmiCtrl_initZEncoder(&si, 0), ERR_POS_INSTR_INIT);
    EXPECT_EQ(print.text(), "pi_dmiCtrl::initZEncoder - Error calling mc_find_home: ERR_MC_NO_HOME\n");
}

// ---- smart Z homing takes the focus zero from the instrument ----

class SmartZ : public SerialWorld {
protected:
    void SetUp() override
    {
        SerialWorld::SetUp();
        scripted::make_record(&mci, "XYZ");
        scripted::install(&script);
        mci.axis[mci.z_axis].home_type = MC_HOME_BY_POS_INSTR;
        script.counts[mci.z_axis] = 0;
        si.systemType = SYSTEM_DUNLIN;
        si.systemSerial = 999999;
        set_instrument(&si, 3, "COM8");
    }
    void TearDown() override
    {
        SerialWorld::TearDown();
        mc_release_record(&mci);
        mc_reset_backend(nullptr, nullptr);
    }

    motionCtrlInfo mci{};
    scripted::Script script;
};

TEST_F(SmartZ, TheZUserZeroIsMinusTheReadingInInches)
{
    double mm = 0;
    // Takes the display's zero before it is shifted. Had the homing made the first reading, the
    // shifted height would have become zero and the user zero 0 instead of -0.1.
    ASSERT_EQ(pi_dmiCtrl_readPos(&si, PI_UNIT_MM, &mm), NO_ERROR) << print.text();
    ASSERT_TRUE(set("COM8", "zero", -2.54));   // the stage 0.1 inch higher to the display
    si.encRadiusScale.enabled = 0;
    ASSERT_EQ(mc_smart_z_home(&si, &mci), NO_ERROR) << print.text();
    EXPECT_EQ(mci.axis[mci.z_axis].user_zero, 0.0f) << "without the radius scale the instrument is not read";
    si.encRadiusScale.enabled = 1;
    ASSERT_EQ(mc_smart_z_home(&si, &mci), NO_ERROR) << print.text();
    // The reading is 2.54 mm, which is 0.1 inch, and the user zero is its negative.
    EXPECT_NEAR(mci.axis[mci.z_axis].user_zero, -0.1f, 1e-5);
    EXPECT_EQ(mci.axis[mci.z_axis].user_zero_set, 1);
}

TEST_F(SmartZ, AFailingInstrumentFailsTheHoming)
{
    si.encRadiusScale.enabled = 1;
    // No reading was made before, so the homing itself has to open the instrument. Its error is
    // returned unchanged.
    si.posInstrDevice = const_cast<char *>("COM56");
    EXPECT_EQ(mc_smart_z_home(&si, &mci), ERR_POS_INSTR_COMM);
    EXPECT_NE(print.text().find("mc_smart_z_home failed: ERR_POS_INSTR_COMM\n"), std::string::npos) << print.text();
}

}  // namespace
