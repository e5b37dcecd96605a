// SDO access through the CAN bridge library substitute: transfers a node aborts, a bridge that is not
// connected or not there at all, forced library failures, the code mapping, the identity reads and
// the bridge firmware questions.
#include <gtest/gtest.h>

#include <string>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_brmotor.h"
#include "hw/can/can_sdo.h"
#include "support/can_world.h"
#include "support/scratch.h"

namespace {

using scratch::CapturePrint;

TEST(CanSdo, AnAbortGivesTheCallersCodeAndOneLineEndingInTheAbortCode)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    uint8_t value = 0;
    // The node has no object 0x2999: it aborts with "object does not exist".
    EXPECT_EQ(can_sdo_read2(63, 0x2999, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"), ERR_CAN_SDO_BRMOTOR_ERROR);
    EXPECT_EQ(out.text(), "can_sdo_read2 called by probe: err=ERR_CAN_SDO_BRMOTOR_ERROR, result=-1, abortcode=06020000\n");
    out.clear();
    // The wrong size: "length of service parameter does not match".
    uint8_t two[2] = {};
    EXPECT_EQ(can_sdo_read2(63, 0x2002, 0, two, 2, 1, ERR_CAN_ERROR, "probe"), ERR_CAN_ERROR);
    EXPECT_NE(out.text().find("abortcode=06070010\n"), std::string::npos) << out.text();
}

TEST(CanSdo, WriteFailuresAreStampedReports)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    const uint8_t value = 1;
    EXPECT_EQ(can_sdo_write2(63, 0x2002, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"), ERR_CAN_SDO_BRMOTOR_ERROR);
    // "<date> <time> " then the message: read-only object.
    const std::string text = out.text();
    ASSERT_GT(text.size(), 20u);
    EXPECT_EQ(text.substr(20), "can_sdo_write2 called by probe: err=ERR_CAN_SDO_BRMOTOR_ERROR, result=-1, abortcode=06010002\n");
}

TEST(CanSdo, NotConnectedGivesItsOwnCodeWhateverTheCallerAsked)
{
    CanWorld can({{"CAN_BRMOTOR", 63}}, "", 50.0, false);
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    uint8_t value = 0;
    EXPECT_EQ(can_sdo_read2(63, 0x2002, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"), ERR_CAN_NOT_CONNECTED);
    EXPECT_EQ(out.text(), "can_sdo_read2 called by probe: err=ERR_CAN_NOT_CONNECTED\n");
}

TEST(CanSdo, InjectedFaultsGiveTheirCodes)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    uint8_t value = 0;
    struct Case {
        const char *device, *kind;
        int64_t value;
        int32_t expected;
    } cases[] = {
        {"CAN", "drop", 0, ERR_CAN_TIMEOUT},
        {"CAN", "code", -4, ERR_CAN_TCP_TRANSMISSION_ERROR},
        {"CAN63", "nak", 0x08000020, ERR_CAN_SDO_BRMOTOR_ERROR},
        {"CAN", "late", 20, NO_ERROR},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(can.fault(c.device, "CAN_SDORead", c.kind, 1, 1, c.value, 0x2002));
        EXPECT_EQ(can_sdo_read2(63, 0x2002, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"), c.expected) << c.kind;
        // The fault was spent on that object: the next read goes through.
        EXPECT_EQ(can_sdo_read2(63, 0x2002, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"), NO_ERROR) << c.kind;
    }
    EXPECT_NE(out.text().find("abortcode=08000020"), std::string::npos);
    // A fault on another object leaves this one alone.
    ASSERT_TRUE(can.fault("CAN", "CAN_SDORead", "drop", 1, 1, 0, 0x2001));
    EXPECT_EQ(can_sdo_read2(63, 0x2002, 0, &value, 1, 1, ERR_CAN_ERROR, "probe"), NO_ERROR);
}

// While a polling loop's repeats scope lives, each failure line is counted apart: a line that comes
// three times, a different one that then comes twice, and a third that comes once are said in that
// order, each when the next one comes (the last at the scope's end), the first two with their own
// counts and the third as it came. A line that comes back after another is a new run of it.
TEST(CanSdo, RepeatedFailureLinesAreEachCountedApart)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    uint8_t value = 0;
    const std::string aborted = "can_sdo_read2 called by probe: err=ERR_CAN_SDO_BRMOTOR_ERROR, result=-1, abortcode=06020000";
    const std::string absent = "can_sdo_read2 called by probe: err=ERR_CAN_TIMEOUT";
    {
        can_sdo_repeats_t repeats;
        for (int i = 0; i < 3; ++i)   // the node has no object 0x2999
            EXPECT_EQ(can_sdo_read2(63, 0x2999, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"),
                      ERR_CAN_SDO_BRMOTOR_ERROR);
        EXPECT_EQ(out.text(), "") << "held while it repeats";
        for (int i = 0; i < 2; ++i)   // no node 62 on the bus
            EXPECT_EQ(can_sdo_read2(62, 0x2000, 0, &value, 1, 1, ERR_CAN_ERROR, "probe"), ERR_CAN_TIMEOUT);
        EXPECT_EQ(out.text(), aborted + " (3 times)\n");
        EXPECT_EQ(can_sdo_read2(63, 0x2999, 0, &value, 1, 1, ERR_CAN_SDO_BRMOTOR_ERROR, "probe"),
                  ERR_CAN_SDO_BRMOTOR_ERROR);
        EXPECT_EQ(out.text(), aborted + " (3 times)\n" + absent + " (2 times)\n");
    }
    EXPECT_EQ(out.text(), aborted + " (3 times)\n" + absent + " (2 times)\n" + aborted + "\n");
}

TEST(CanSdo, AnAbsentNodeTimesOut)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    CapturePrint out;
    uint8_t value = 0;
    EXPECT_EQ(can_sdo_read2(62, 0x2000, 0, &value, 1, 1, ERR_CAN_SDO_PZT_ERROR, "probe"), ERR_CAN_TIMEOUT);
    ASSERT_TRUE(can.set("CAN63", "absent", 1));
    EXPECT_EQ(can_sdo_read2(63, 0x2002, 0, &value, 1, 1, ERR_CAN_ERROR, "probe"), ERR_CAN_TIMEOUT);
}

TEST(CanSdo, LibraryCodesMapToLibraryErrors)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {1, NO_ERROR},
        {-1, ERR_CAN_ERROR},
        {-2, ERR_CAN_NOT_CONNECTED},
        {-3, ERR_CAN_TIMEOUT},
        {-4, ERR_CAN_TCP_TRANSMISSION_ERROR},
        {-5, ERR_CAN_BUFFER_TOO_SMALL},
        {-6, ERR_CAN_NO_PDO},
        {0, ERR_UNKNOWN},
        {-7, ERR_UNKNOWN},
        {2, ERR_UNKNOWN},
    };
    for (auto [code, err] : cases)
        EXPECT_EQ(can_err_to_wx_err(code), err) << code;
}

TEST(CanSdo, IdentityReadsTheNodesProductAndRevision)
{
    CanWorld can({{"CAN_BRMOTOR", 63}});
    ASSERT_TRUE(can.ok()) << can.error();
    ASSERT_TRUE(can.set("CAN63", "revision", double(0x00040003)));
    sysInfo *si = can.record();
    uint16_t major = 9, minor = 9;
    EXPECT_EQ(can_read_version(si, 63, &major, &minor), NO_ERROR);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 3);
    uint32_t product = 0;
    EXPECT_EQ(can_read_productID(si, 63, &product), NO_ERROR);
    EXPECT_EQ(product, CAN_BRMOTOR_PRODUCT_5);
    // A failed read still stores 0 and 0.
    CapturePrint out;
    EXPECT_EQ(can_read_version(si, 70, &major, &minor), ERR_CAN_TIMEOUT);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    si->instrBdType = IB_HVT;
    EXPECT_EQ(can_read_productID(si, 63, &product), ERR_WRONG_INSTR_BOARD);
}

TEST(CanSdo, BridgeFirmwareIsComparedMajorFirst)
{
    sysInfo si{};
    EXPECT_FALSE(can_bridge_fw_ge_1_12(&si));   // no canInfo
    EXPECT_FALSE(can_bridge_fw_ge_1_12(nullptr));
    canInfo info{};
    si.canInfo = &info;
    struct Case {
        uint8_t major, minor;
        bool ge_1_12, ge_6_6, ge_7_3;
    } cases[] = {
        {1, 11, false, false, false}, {1, 12, true, false, false}, {2, 0, true, false, false},
        {6, 6, true, true, false},    {7, 2, true, true, false},   {7, 3, true, true, true},
        {8, 0, true, true, true},
    };
    for (const Case &c : cases) {
        info.fwMajor = c.major;
        info.fwMinor = c.minor;
        EXPECT_EQ(can_bridge_fw_ge_1_12(&si), c.ge_1_12) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(can_bridge_fw_ge_6_6(&si), c.ge_6_6) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(can_bridge_fw_ge_7_3(&si), c.ge_7_3) << int(c.major) << "." << int(c.minor);
    }
}

TEST(CanSdo, TheLibraryVersionStaysAsItWas)
{
    int32_t major = 3, minor = 4;
    can_get_dll_version(&major, &minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 4);
}

}  // namespace
