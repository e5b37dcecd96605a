// Register access: the request block each wrapper sends, widths, closed handles, failures of the
// device and of the host's driver.
#include "core/rtio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "core/err.h"
#include "core/rtio_devices.h"
#include "support/scratch.h"

namespace {

// A device that records every request and answers reads with a fixed value, or fails.
struct RecordingDevice {
    std::vector<rtioRequest> requests;
    std::vector<uint32_t> codes;
    uint32_t answer = 0;
    int error = 0;

    // Static, so that it can be registered as a plain function; the context pointer brings the
    // object back.
    static int handle(void *context, uint32_t code, rtioRequest *request)
    {
        auto *self = static_cast<RecordingDevice *>(context);
        self->codes.push_back(code);
        // Copied before the answer is filled in, so a recorded read shows the value the wrapper
        // sent, and a request that is about to fail is recorded too.
        self->requests.push_back(*request);
        if (self->error != 0)
            return self->error;
        // Relies on the read operations being numbered up to RTIO_OP_READ32 and the writes above
        // it.
        if (request->operation <= RTIO_OP_READ32)
            request->value = self->answer;
        return 0;
    }
};

constexpr int32_t kBoard = 7;
// A board number with neither an in-process device nor a device node.
constexpr int32_t kAbsentBoard = 917;

class RtioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registration has to precede the open, which fails for a board without a device.
        rtio_register_device(kBoard, &RecordingDevice::handle, &device);
        ASSERT_EQ(rtio_open(kBoard, &handle), NO_ERROR);
        ASSERT_NE(handle, RTIO_CLOSED);
    }
    // The registration holds the address of the member `device`, so it must end before the fixture
    // is destroyed.
    void TearDown() override { rtio_unregister_device(kBoard); }

    RecordingDevice device;
    int64_t handle = RTIO_CLOSED;
    // Collects the printed messages, so that the tests can check both the wording on failure and
    // the silence on success.
    scratch::CapturePrint print;
};

TEST_F(RtioTest, EachWrapperSendsItsOperationWithTheControlCode)
{
    // All four bytes differ, so the results show which part a narrow read keeps: 0xE1 for 8 bits,
    // 0xB2E1 for 16.
    device.answer = 0xA5C3B2E1u;
    uint8_t v8 = 0;
    uint16_t v16 = 0;
    uint32_t v32 = 0;
    EXPECT_EQ(rtio_write8(handle, 12, 0xAB), NO_ERROR);
    EXPECT_EQ(rtio_write16(handle, 14, 0xBEEF), NO_ERROR);
    EXPECT_EQ(rtio_write32(handle, 0x40, 0x12345678u), NO_ERROR);
    EXPECT_EQ(rtio_read8(handle, 13, &v8), NO_ERROR);
    EXPECT_EQ(rtio_read16(handle, 4, &v16), NO_ERROR);
    EXPECT_EQ(rtio_read32(handle, 0x44, &v32), NO_ERROR);

    struct Expected {
        uint32_t operation, address, value;
    } expected[] = {
        {RTIO_OP_WRITE8, 12, 0xAB},         {RTIO_OP_WRITE16, 14, 0xBEEF}, {RTIO_OP_WRITE32, 0x40, 0x12345678u},
        {RTIO_OP_READ8, 13, 0},             {RTIO_OP_READ16, 4, 0},        {RTIO_OP_READ32, 0x44, 0},
    };
    ASSERT_EQ(device.requests.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // The control code is the same for every access; only the operation field tells reads,
        // writes and widths apart.
        EXPECT_EQ(device.codes[i], 0x9C4A2800u) << i;
        EXPECT_EQ(device.requests[i].operation, expected[i].operation) << i;
        EXPECT_EQ(device.requests[i].address, expected[i].address) << i;
        EXPECT_EQ(device.requests[i].value, expected[i].value) << i;
    }
    // The narrow reads keep only the low bits of what the device answered.
    EXPECT_EQ(v8, 0xE1);
    EXPECT_EQ(v16, 0xB2E1);
    EXPECT_EQ(v32, 0xA5C3B2E1u);
    EXPECT_EQ(print.text(), "");
}

TEST_F(RtioTest, InOutZeroExtendsNarrowWritesAndRefusesOtherWidths)
{
    // The upper half is set on purpose: a 2-byte write has to send 0x1234, with nothing of the
    // 0xFFFF above it.
    uint32_t value = 0xFFFF1234u;
    EXPECT_EQ(rtio_in_out(RTIO_WRITE, handle, 2, &value, 2), NO_ERROR);
    ASSERT_EQ(device.requests.size(), 1u);
    EXPECT_EQ(device.requests[0].value, 0x1234u);

    for (uint32_t width : {0u, 3u, 5u, 8u})
        EXPECT_EQ(rtio_in_out(RTIO_READ, handle, 2, &value, width), ERR_INVALID_PARAM) << width;
    // The direction is checked as well: 2 is refused even with a valid width.
    EXPECT_EQ(rtio_in_out(2, handle, 2, &value, 1), ERR_INVALID_PARAM);
    EXPECT_EQ(rtio_in_out(RTIO_READ, RTIO_CLOSED, 2, &value, 1), ERR_INVALID_PARAM);
    EXPECT_EQ(device.requests.size(), 1u) << "a refused access sends nothing";
}

TEST_F(RtioTest, CloseTwiceRefusesTheSecond)
{
    // Close takes the address of the handle and resets it to RTIO_CLOSED, which is how the second
    // close and the later read are recognised without reaching the device.
    EXPECT_EQ(rtio_close(&handle), NO_ERROR);
    EXPECT_EQ(handle, RTIO_CLOSED);
    EXPECT_EQ(rtio_close(&handle), ERR_INVALID_PARAM);
    uint8_t v = 0;
    EXPECT_EQ(rtio_read8(handle, 0, &v), ERR_INVALID_PARAM);
    EXPECT_TRUE(device.requests.empty());
}

TEST_F(RtioTest, DeviceFailureIsReportedWithItsNumber)
{
    // The caller sees only ERR_RTIO; the device's own number appears in the printed line, where
    // EIO is 5 on Linux. Each failed access prints once.
    device.error = EIO;
    uint8_t v = 0;
    EXPECT_EQ(rtio_read8(handle, 1, &v), ERR_RTIO);
    EXPECT_EQ(rtio_write8(handle, 1, 3), ERR_RTIO);
    EXPECT_EQ(print.text(), "rtio_in_out failed: win_err = 5\nrtio_in_out failed: win_err = 5\n");
}

TEST_F(RtioTest, DeviceGoneAfterOpenFailsTheAccess)
{
    // An open handle does not keep the device available: the access fails with 19, ENODEV on
    // Linux. TearDown unregisters the board again, so removing an absent one has to be harmless.
    rtio_unregister_device(kBoard);
    uint16_t v = 0;
    EXPECT_EQ(rtio_read16(handle, 1, &v), ERR_RTIO);
    EXPECT_EQ(print.text(), "rtio_in_out failed: win_err = 19\n");
}

TEST(Rtio, OpenWithoutAnyDeviceFails)
{
    scratch::CapturePrint print;
    // Starts at a value other than RTIO_CLOSED, so the check below proves that the failed open
    // reset it.
    int64_t handle = 55;
    EXPECT_EQ(rtio_open(kAbsentBoard, &handle), ERR_CANT_OPEN_FILE);
    EXPECT_EQ(handle, RTIO_CLOSED);
    EXPECT_EQ(print.text(), "rtio_open failed: win_err = 2\n");
}

TEST(Rtio, BoardsAreKeptApart)
{
    RecordingDevice first, second;
    rtio_register_device(1, &RecordingDevice::handle, &first);
    rtio_register_device(2, &RecordingDevice::handle, &second);
    int64_t h1 = RTIO_CLOSED, h2 = RTIO_CLOSED;
    ASSERT_EQ(rtio_open(1, &h1), NO_ERROR);
    ASSERT_EQ(rtio_open(2, &h2), NO_ERROR);
    EXPECT_NE(h1, h2);
    // Only the second board is written to, so a lookup that ignored the board number would show up
    // in the first one's list.
    EXPECT_EQ(rtio_write8(h2, 9, 1), NO_ERROR);
    EXPECT_TRUE(first.requests.empty());
    EXPECT_EQ(second.requests.size(), 1u);
    // Both devices are locals, so they are unregistered before they go out of scope.
    rtio_unregister_device(1);
    rtio_unregister_device(2);
}

}  // namespace
