// The QPR250 light level through the camera's manual shutter, against a shutter double put in the
// hardware layer's hooks.
#include "hw/light/llc_qpr.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/si_enums.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/light/shutter_hooks.h"
#include "support/scratch.h"

namespace {

struct ShutterDouble {
    static inline std::vector<double> set;
    static inline double value = 0.0;
    static inline int32_t status = NO_ERROR;

    static int32_t set_shutter(sysInfo *, double v)
    {
        // Logged before status is returned, so a write that is made to fail still leaves an entry.
        set.push_back(v);
        return status;
    }
    static int32_t get_shutter(sysInfo *, double *v)
    {
        *v = value;
        return status;
    }
};

class QprLight : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = hw_shutter_hooks;
        hw_shutter_hooks = {ShutterDouble::set_shutter, ShutterDouble::get_shutter};
        ShutterDouble::set.clear();
        ShutterDouble::value = 0.0;
        ShutterDouble::status = NO_ERROR;
        si.systemType = SYSTEM_OBU;
        si.cameraType = 0;
    }
    void TearDown() override { hw_shutter_hooks = saved; }

    hw_shutter_hooks_t saved{};
    sysInfo si{};
};

TEST_F(QprLight, WriteSetsTheShutterToTheRestOfTheScale)
{
    // The shutter is a camera-dependent top minus the level, held at 2 or more: 532 - 500 = 32 for
    // camera 0, and 800 - 600 = 200 for CAMERA_DGFLY1024.
    struct Case {
        int32_t camera;
        int32_t level;
        int32_t status;
        double shutter;  // -1: none set
    } cases[] = {
        {0, 1, ERR_PARAM_OUT_OF_RANGE, -1},
        {0, 2, NO_ERROR, 530},
        {0, 500, NO_ERROR, 32},
        {0, 531, NO_ERROR, 2},          // 1 would be below the lowest shutter
        {0, 532, NO_ERROR, 2},
        {0, 533, ERR_PARAM_OUT_OF_RANGE, -1},
        {CAMERA_DGFLY1024, 800, NO_ERROR, 2},
        {CAMERA_DGFLY1024, 600, NO_ERROR, 200},
        {CAMERA_DGFLY1024, 801, ERR_PARAM_OUT_OF_RANGE, -1},
    };
    for (const Case &c : cases) {
        ShutterDouble::set.clear();
        si.cameraType = c.camera;
        EXPECT_EQ(qpr_write_llc(&si, c.level), c.status) << c.camera << " " << c.level;
        if (c.shutter < 0)
            EXPECT_TRUE(ShutterDouble::set.empty()) << c.level;
        else
            EXPECT_EQ(ShutterDouble::set, std::vector<double>{c.shutter}) << c.level;
    }
}

TEST_F(QprLight, ReadRoundsTheShutterHalvesAwayFromZero)
{
    // The shutter is rounded before it is subtracted: 31.5 becomes 32 and gives 532 - 32 = 500,
    // while 31.49 becomes 31 and gives 501.
    struct Case {
        int32_t camera;
        double shutter;
        int32_t level;
    } cases[] = {
        {0, 31.5, 500},
        {0, 31.49, 501},
        {0, 2.0, 530},
        {CAMERA_DGFLY1024, 199.5, 600},
    };
    for (const Case &c : cases) {
        si.cameraType = c.camera;
        ShutterDouble::value = c.shutter;
        int32_t level = -1;
        EXPECT_EQ(qpr_read_llc(&si, &level), NO_ERROR) << c.shutter;
        EXPECT_EQ(level, c.level) << c.shutter;
    }
}

TEST_F(QprLight, RefusalsAndOtherSystems)
{
    int32_t level = 7;
    ShutterDouble::status = ERR_INVALID_PARAM;
    EXPECT_EQ(qpr_write_llc(&si, 100), ERR_HW_FAIL);
    EXPECT_EQ(qpr_read_llc(&si, &level), ERR_HW_FAIL);
    // The double fills in its value even when it reports failure, so the untouched 7 shows that a
    // failed read leaves the caller's level alone.
    EXPECT_EQ(level, 7);

    ShutterDouble::status = NO_ERROR;
    // Drops the entry left by the failed write above, so that the final check sees only calls made
    // under the wrong system type.
    ShutterDouble::set.clear();
    si.systemType = SYSTEM_MICRO_FALLOWIN;
    EXPECT_EQ(qpr_write_llc(&si, 100), ERR_WRONG_SYSTEM_TYPE);
    EXPECT_EQ(qpr_read_llc(&si, &level), ERR_WRONG_SYSTEM_TYPE);
    EXPECT_TRUE(ShutterDouble::set.empty());
}

TEST_F(QprLight, WithoutAFrameGrabberLayerTheShutterIsMissing)
{
    // Puts back the hooks found before SetUp, whose calls end in ERR_NOT_IMPLEMENTED; TearDown
    // storing them again changes nothing.
    hw_shutter_hooks = saved;
    scratch::CapturePrint print;
    int32_t level = 0;
    EXPECT_EQ(qpr_write_llc(&si, 100), ERR_HW_FAIL);
    EXPECT_EQ(qpr_read_llc(&si, &level), ERR_HW_FAIL);
    EXPECT_EQ(print.text(), "pl_set_shutter failed: ERR_NOT_IMPLEMENTED\npl_get_shutter failed: ERR_NOT_IMPLEMENTED\n");
}

}  // namespace
