// The interferometer behind the motion wrapper against the library's substitute: its two channels
// count the stage's Z, which the QSX controller moves; the controller's reading in millimetres and
// inches, a count in millimetres, the reset flag, the conditions and the wrapper's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/err.h"
#include "motion/mc_moves.h"
#include "motion/mc_position.h"
#include "motion/posinstr/pi_can.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/posinstr/pi_drivers.h"
#include "motion/posinstr/pi_hdx501.h"
#include "motion/qsx/qsx_world.h"
#include "posinstr_world.h"

namespace {

using qsxtest::calls_of;

// The interferometer shares the motion controller's connection: dmi borrows the controller record
// from the base fixture, and a stage move made through that record shows up in the next reading.
// The base must therefore be set up and ready before dmi is filled in.
class QsxInterferometer : public qsxtest::QsxWorld {
protected:
    void SetUp() override
    {
        QsxWorld::SetUp();
        ready();
        posinstr::set_instrument(&dmi, 10, "13");
        dmi.posInstrIndex = 1.0;
        dmi.posInstrDir = 25;
        dmi.motionCtrlInfo = mci();
    }
    void TearDown() override
    {
        // The borrowed pointer is dropped before the base takes the controller down, so dmi never
        // refers to a record that is gone.
        dmi.motionCtrlInfo = nullptr;
        QsxWorld::TearDown();
    }
    // The move is relative, built from the current Z and an absolute move, in inches. A failed
    // ASSERT leaves just this helper, not the calling test.
    void move_z_by(double inches)
    {
        float z = 0;
        ASSERT_EQ(mc_get_z_pos(mci(), &z), NO_ERROR);
        ASSERT_EQ(mc_move_z_abs(mci(), z + inches, 1), NO_ERROR) << print.text();
    }
    // EXPECT is used because ASSERT cannot return from a function with a value. Starting from
    // HUGE_VAL keeps an unwritten result from passing as a position near zero.
    double read(uint32_t unit)
    {
        double v = HUGE_VAL;
        EXPECT_EQ(pi_dmiCtrl_readPos(&dmi, unit, &v), NO_ERROR) << print.text();
        return v;
    }

    sysInfo dmi{};
};

TEST_F(QsxInterferometer, FollowsTheStageZ)
{
    EXPECT_NEAR(read(PI_UNIT_MM), 0.0, 1e-5);
    // The first reading opened the instrument on the motion controller's own handle.
    EXPECT_EQ(dmi.posInstrHandle, mci()->handle);
    EXPECT_TRUE(calls_of("DmiReset_BHW").empty()) << "a good status needs no reset";
    EXPECT_EQ(calls_of("SetDmiPreset_BHW").size(), 2u);
    move_z_by(0.1);
    EXPECT_NEAR(read(PI_UNIT_MM), 2.54, 1e-4);
    EXPECT_NEAR(read(PI_UNIT_INCH), 0.1, 1e-5);
    // From +0.1 inch the stage goes to -0.1 inch, which is -2.54 mm. The direction change below
    // then turns the sign without a move or a new initialisation.
    move_z_by(-0.2);
    EXPECT_NEAR(read(PI_UNIT_MM), -2.54, 1e-4);
    dmi.posInstrDir = 24;
    EXPECT_NEAR(read(PI_UNIT_MM), 2.54, 1e-4) << "direction 24 turns the sign";
}

TEST_F(QsxInterferometer, CountsInMillimetres)
{
    ASSERT_EQ(pi_qsx_hdx501_open(&dmi), NO_ERROR);
    const mc_qsx_dmi_t *group = mc_qsx_dmi_group();
    ASSERT_NE(group, nullptr);
    // The preset places a known count without moving the stage: at 256 counts a wavelength, 256000
    // counts are 1000 wavelengths, or 0.632992 mm.
    ASSERT_EQ(group->SetDmiPreset(dmi.posInstrHandle, 1, 256000), 0);
    double mm = 0;
    ASSERT_EQ(pi_qsx_hdx501_read_pos(&dmi, 1.0, &mm), NO_ERROR) << print.text();
    EXPECT_NEAR(mm, 0.632992, 1e-9);
    // The first digit of the device text picks the channel, and it is looked at on each reading,
    // so no reopening is needed to change from channel 1 to 2.
    dmi.posInstrDevice = const_cast<char *>("23");
    ASSERT_EQ(pi_qsx_hdx501_read_pos(&dmi, 1.0, &mm), NO_ERROR);
    EXPECT_NEAR(mm, 0.0, 1e-9) << "channel 2 keeps its own preset";
}

TEST_F(QsxInterferometer, ResetFlagOneResetsAndRefreshesTheHomeStates)
{
    ASSERT_EQ(pi_qsx_hdx501_open(&dmi), NO_ERROR);
    sim().log_clear(qsxtest::kDevice);
    // Flag 1 forces the reset although the status is good. The log was cleared after opening, so
    // the calls counted below belong to this initialisation.
    ASSERT_EQ(pi_qsx_hdx501_init(&dmi, 1), NO_ERROR) << print.text();
    EXPECT_EQ(calls_of("DmiReset_BHW").size(), 1u);
    EXPECT_FALSE(calls_of("GetHomeState_BHW").empty());
    EXPECT_EQ(calls_of("SetDmiPreset_BHW").size(), 2u);
}

TEST_F(QsxInterferometer, ConditionsFailTheReading)
{
    // A good reading first gets opening and initialisation out of the way, so the bad status set
    // next is met by the reading itself.
    EXPECT_NEAR(read(PI_UNIT_MM), 0.0, 1e-5);
    ASSERT_EQ(sim().device_set(qsxtest::kDevice, "dmi_status", 1 | 2 | ((4 | 8 | 64) << 6) | 4), SIM_OK);
    print.clear();
    double v = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&dmi, PI_UNIT_MM, &v), ERR_POS_INSTR_READ);
    const std::string text = print.text();
    EXPECT_NE(text.find(" QSX HDX501 channel 1 errors:\n\t\tQuadrature velocity error\n\t\tPosition overflow error\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("No reference signal present"), std::string::npos) << text;
    EXPECT_NE(text.find("pi_dmiCtrl::readPosQsxHdx501 - Error calling pi_qsx_hdx501_read_pos: ERR_POS_INSTR_READ\n"),
              std::string::npos)
        << text;
}

TEST_F(QsxInterferometer, TheWrappersNumbersAreMapped)
{
    EXPECT_NEAR(read(PI_UNIT_MM), 0.0, 1e-5);
    ASSERT_EQ(sim().fault_call(qsxtest::kDevice, "GetDmiPosition_BHW", "code", 1, 1, 256, -1), SIM_OK);
    print.clear();
    double v = 0;
    // The expected error comes from the wrapper's own mapping, so the test follows that table. The
    // check below makes sure that 256 maps to a failure, since otherwise a reading that ignored
    // the fault would pass.
    const int32_t expected = mc_qsx_map_error(256);
    ASSERT_NE(expected, NO_ERROR);
    EXPECT_EQ(pi_dmiCtrl_readPos(&dmi, PI_UNIT_MM, &v), expected);
    EXPECT_NE(print.text().find("pi_dmiCtrl::readPosQsxHdx501 - Error calling pi_qsx_hdx501_read_pos: " +
                                std::string(err_name(expected)) + "\n"),
              std::string::npos)
        << print.text();
    EXPECT_NEAR(read(PI_UNIT_MM), 0.0, 1e-5) << "the fault was spent";
}

// The substitute's channels read the stage as every position instrument does: with a spread.
TEST_F(QsxInterferometer, NoiseSpreadsTheReadings)
{
    ASSERT_EQ(sim().device_set(qsxtest::kDevice, "dmi_noise", 0.01), SIM_OK);
    // The limits start far outside the readings, so the first one replaces both.
    double low = 1e9, high = -1e9;
    for (int i = 0; i < 20; ++i) {
        const double v = read(PI_UNIT_MM);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_GT(high - low, 1e-4);
    EXPECT_LT(high - low, 0.2);
    // A negative spread is refused by the simulated device.
    EXPECT_NE(sim().device_set(qsxtest::kDevice, "dmi_noise", -1), SIM_OK);
}

}  // namespace
