// The displacement-measuring interferometer on the CAN bus: positions and presets, status and the
// home-required bit, the capture buffer's byte order and size limit, and the reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/err.h"
#include "hw/can/can_dmi.h"
#include "support/can_world.h"
#include "support/scratch.h"

namespace {

using scratch::CapturePrint;

// Each test gets a simulated bus of its own with one interferometer node at address 48, reached as
// "CAN48". A test plants the node's values with can.set, calls the can_dmi functions, and checks
// both what they return and what can.state or can.log shows at the node. The assertion in SetUp
// keeps a test body from running on a world that failed to start.
struct Dmi : ::testing::Test {
    CanWorld can{{{"CAN_DMI", 48}}};
    void SetUp() override { ASSERT_TRUE(can.ok()) << can.error(); }
};

TEST_F(Dmi, PositionsAndPresets)
{
    ASSERT_TRUE(can.set("CAN48", "position2", -1234));
    int32_t position = 7;
    EXPECT_EQ(can_dmi_read_pos(2, &position), NO_ERROR);
    EXPECT_EQ(position, -1234);
    EXPECT_EQ(can_dmi_preset_pos(1, 555), NO_ERROR);
    EXPECT_EQ(can.state("CAN48", "preset1"), 555);
    EXPECT_EQ(can_dmi_read_pos(1, &position), NO_ERROR);
    EXPECT_EQ(position, 555);
}

TEST_F(Dmi, HomeRequiredIsStatusBit22)
{
    // Bits 0 and 2 are set beside bit 22, 0x400005 in all, so that the last read can show the
    // reset clears bit 22 alone and leaves 5.
    ASSERT_TRUE(can.set("CAN48", "status", double(1u << 22 | 5)));
    uint8_t required = 0;
    EXPECT_EQ(can_dmi_read_home_required(&required), NO_ERROR);
    // The flag comes back as 1, not as the masked word: 0x400000 cut to a uint8_t would be 0.
    EXPECT_EQ(required, 1);
    EXPECT_EQ(can_dmi_reset_home_required(), NO_ERROR);
    EXPECT_EQ(can.state("CAN48", "command"), 64);
    EXPECT_EQ(can_dmi_read_home_required(&required), NO_ERROR);
    EXPECT_EQ(required, 0);
    uint32_t status = 0;
    EXPECT_EQ(can_dmi_read_all_status(&status), NO_ERROR);
    EXPECT_EQ(status, 5u);
}

TEST_F(Dmi, CaptureEntriesComeMostSignificantByteFirst)
{
    ASSERT_TRUE(can.set("CAN48", "capture", CAN_DMI_CAPTURE_MAX));
    uint32_t count = 0;
    EXPECT_EQ(can_dmi_read_capture_buffer_count(&count), NO_ERROR);
    ASSERT_EQ(count, uint32_t(CAN_DMI_CAPTURE_MAX));
    std::vector<uint32_t> entries(count);
    // Drops the count read from the log, so that the one entry checked below is the array's
    // transfer.
    can.forget("CAN48");
    EXPECT_EQ(can_dmi_read_capture_buffer_array(entries.data(), int32_t(count)), NO_ERROR);
    EXPECT_EQ(entries[0], 0x01020304u);   // the bytes 01 02 03 04
    // 65536 bytes make 16384 entries, so the last is 0x01020304 + 0x3FFF = 0x01024303.
    EXPECT_EQ(entries[count - 1], 0x01020304u + count - 1);
    // One transfer of 65536 bytes.
    EXPECT_EQ(can.log("CAN48").size(), 1u);
    EXPECT_NE(can.log("CAN48")[0].find("size=65536"), std::string::npos);
}

TEST_F(Dmi, MoreThanTheBufferHoldsIsRefusedWithNothingRead)
{
    ASSERT_TRUE(can.set("CAN48", "capture", CAN_DMI_CAPTURE_MAX + 1));
    // The 7s would show a write to the array.
    std::vector<uint32_t> entries(CAN_DMI_CAPTURE_MAX + 1, 7);
    can.forget("CAN48");
    EXPECT_EQ(can_dmi_read_capture_buffer_array(entries.data(), CAN_DMI_CAPTURE_MAX + 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_TRUE(can.log("CAN48").empty());
    EXPECT_EQ(entries[0], 7u);
}

TEST_F(Dmi, ResetWaitsForTheNode)
{
    EXPECT_EQ(can_dmi_reset(), NO_ERROR);
    EXPECT_EQ(can.state("CAN48", "command"), 0x8000);
}

TEST_F(Dmi, AResetThatNeverEndsFailsAfter10Reads)
{
    ASSERT_TRUE(can.set("CAN48", "reset_stuck", 1));
    CapturePrint out;
    EXPECT_EQ(can_dmi_reset(), ERR_HW_FAIL);
    const std::string text = out.text();
    // substr throws when its start lies past the end, so a short text must stop the test here.
    ASSERT_GT(text.size(), 20u);
    EXPECT_EQ(text.substr(20), "can_dmi_reset: not ready after 11 iterations\n");
}

TEST(DmiAbsent, FailsWithTheWrappersCodes)
{
    CanWorld can({}, "", 50.0, false);
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    // Starts at 9 so that the 0 below proves a failed read still stores its output.
    int32_t position = 9;
    EXPECT_EQ(can_dmi_read_pos(1, &position), ERR_CAN_NOT_CONNECTED);
    EXPECT_EQ(position, 0);
}

}  // namespace
