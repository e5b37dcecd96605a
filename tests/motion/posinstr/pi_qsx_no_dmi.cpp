// The interferometer behind a motion wrapper that lacks the interferometer group (this program runs
// beside the substitute's variant without one of its entry points): the controller's reading fails
// with the line that names the wrapper version it needs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/err.h"
#include "motion/posinstr/pi_can.h"
#include "motion/posinstr/pi_ctrl.h"
#include "motion/qsx/qsx_world.h"
#include "posinstr_world.h"

namespace {

using WrapperWithoutGroup = qsxtest::QsxWorld;

TEST_F(WrapperWithoutGroup, TheReadingFailsWithItsLine)
{
    ready();
    ASSERT_EQ(mc_qsx_dmi_group(), nullptr);
    sysInfo dmi{};
    posinstr::set_instrument(&dmi, 10, "13");
    dmi.motionCtrlInfo = mci();
    double v = 0;
    EXPECT_EQ(pi_dmiCtrl_readPos(&dmi, PI_UNIT_MM, &v), ERR_MC_NOT_SUPPORTED_IN_DLL_VERSION);
    EXPECT_EQ(v, HUGE_VAL);
    EXPECT_NE(print.text().find("Support for motion DLL controlled DMI position instrument requires v1.5.1.17780 or "
                                "later of the motion DLL\n"),
              std::string::npos)
        << print.text();
}

}  // namespace
