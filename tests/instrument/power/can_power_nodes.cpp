// The CAN power-on's waits and node flags, in a simulated CAN world of this process: the bridge
// searched three times with two 2-second pauses on the library clock, a node that never becomes
// operational read ten times 200 ms apart, the found flags the HVT-CAN bring-up leaves, the gain
// control a failed power-on lets go of, and the user's stop during the HVT-CAN bring-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "config/sysinfo.h"
#include "core/err.h"
#include "hw/can/can_accessory.h"
#include "instrument/acquire/ac_llc.h"
#include "instrument/acquire/can_agc.h"
#include "instrument/power/inst_can.h"
#include "instrument/power/inst_families.h"
#include "platform/clock.h"
#include "support/can_world.h"
#include "support/real_span.h"
#include "support/scratch.h"
#include "support/stop_when.h"

namespace {

size_t lines_starting(const std::vector<std::string> &lines, const std::string &prefix)
{
    size_t n = 0;
    for (const std::string &l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(CanFindBridge, ThreeSearchesTwoSecondsApart)
{
    // A slower clock than elsewhere: the bounds hold under a loaded machine's real delays.
    CanWorld can({{"CAN_RAMP", 127}}, "", 20.0, false);
    ASSERT_TRUE(can.ok()) << can.error();
    scratch::CapturePrint print;
    canInfo *ci = can.record()->canInfo;
    const uint8_t other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::copy(other, other + 6, ci->mac);
    const RealSpan real;
    const int64_t start = pl_clock_ms();
    EXPECT_EQ(find_bridge(ci), ERR_CAN_MACADDRESS_ERROR);
    const int64_t elapsed = pl_clock_ms() - start;
    EXPECT_GE(elapsed, 4000);
    EXPECT_LE(elapsed, real.library_ms_bound());
    EXPECT_EQ(lines_starting(can.log("CAN"), "CAN_EnumerateBridges"), 3u);
    EXPECT_EQ(ci->ip[0], 255);
    EXPECT_NE(print.text().find("CAN bridge with MAC address 00 11 22 33 44 55 not found on network\n"),
              std::string::npos)
        << print.text();
}

// The user's stop ends the search between its rounds, not after the third.
TEST(CanFindBridge, TheUsersStopEndsTheSearchBetweenItsRounds)
{
    CanWorld can({{"CAN_RAMP", 127}}, "", 100.0, false);
    ASSERT_TRUE(can.ok()) << can.error();
    scratch::CapturePrint print;
    canInfo *ci = can.record()->canInfo;
    const uint8_t other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::copy(other, other + 6, ci->mac);
    StopWhen stop([&] { return lines_starting(can.log("CAN"), "CAN_EnumerateBridges") >= 1; });
    EXPECT_EQ(find_bridge(ci), ERR_WEXHAVEN_ABORTED);
    EXPECT_EQ(lines_starting(can.log("CAN"), "CAN_EnumerateBridges"), 1u);
}

TEST(CanFindBridge, TheBridgeOfItsAddressGivesItsIp)
{
    CanWorld can({{"CAN_RAMP", 127}}, "", 100.0, false);
    ASSERT_TRUE(can.ok()) << can.error();
    scratch::CapturePrint print;
    canInfo *ci = can.record()->canInfo;
    const uint8_t mac[6] = {0x00, 0x50, 0xC2, 0x8F, 0x10, 0x01};   // the world's default bridge
    std::copy(mac, mac + 6, ci->mac);
    EXPECT_EQ(find_bridge(ci), NO_ERROR);
    EXPECT_EQ(print.text(), "Found CAN bridge\nMAC address: 00 50 C2 8F 10 01\nIP  address: 192.168.10.40\n");
    EXPECT_EQ(lines_starting(can.log("CAN"), "CAN_EnumerateBridges"), 1u);
}

TEST(CanNodes, ANodeNeverOperationalIsReadTenTimes)
{
    CanWorld can({{"CAN_LED", 61}}, "", 20.0);
    ASSERT_TRUE(can.ok()) << can.error();
    ASSERT_TRUE(can.set("CAN61", "operational", 0));
    scratch::CapturePrint print;
    can.forget("CAN");
    const RealSpan real;
    const int64_t start = pl_clock_ms();
    EXPECT_FALSE(wait_for_node_operational(61, "CAN_NODE_ID_LED"));
    const int64_t elapsed = pl_clock_ms() - start;
    EXPECT_GE(elapsed, 2000);
    EXPECT_LE(elapsed, real.library_ms_bound());
    EXPECT_EQ(lines_starting(can.log("CAN"), "CAN_GetNodeState 61"), 10u);
    // Still on the bus: found, not operational.
    EXPECT_TRUE(find_node(61, "CAN_NODE_ID_LED"));
    EXPECT_FALSE(find_node(62, "CAN_NODE_ID_TRIPLEPZT"));
    EXPECT_NE(print.text().find("find_node: Error finding node CAN_NODE_ID_TRIPLEPZT: CAN_FindNode status = 0\n"),
              std::string::npos)
        << print.text();
}

// An HvtCan record as its calibration sets it: ring/spot, no large aperture.
void hvt_can_record(sysInfo *si)
{
    si->systemType = SYSTEM_HVT_CAN;
    si->ringSpot = 1;
    si->pztEnable = si->zoomEnable = si->focusNdwEnable = 1;
    si->lapsEnable = 0;
    si->diffDiskRate = 64.0f;   // the record has no camera whose rate would give it
}

TEST(CanHvtOn, AWandThatDoesNotComeUpOnlyLosesItsFlag)
{
    CanWorld can({{"CAN_RAMP", 127}, {"CAN_PZT", 62}, {"CAN_DMD", 64}, {"CAN_DMD", 68}, {"CAN_DMD", 70},
                  {"CAN_WAND", 72}, {"CAN_WAND", 73}},
                 "", 100.0);
    ASSERT_TRUE(can.ok()) << can.error();
    ASSERT_TRUE(can.set("CAN73", "operational", 0));
    sysInfo *si = can.record();
    hvt_can_record(si);
    scratch::CapturePrint print;
    ASSERT_EQ(can_hvt_on(si, si->canInfo), NO_ERROR) << print.text();
    EXPECT_EQ(si->canNodeFound[CAN_FOUND_PRIMARY_WAND], 1);
    EXPECT_EQ(si->canNodeFound[CAN_FOUND_SECONDARY_WAND], 0);
    EXPECT_EQ(si->canNodeFound[CAN_FOUND_TRIPLE_PZT], 1);
    EXPECT_EQ(si->pztPwr, -1);
    // The disks enabled and their keys, the focus keys: bit values 2, 2 and 1 set and remembered.
    EXPECT_EQ(si->canInfo->keypressMode[CAN_KEYPRESS_ZOOM_DD] & 2, 2);
    EXPECT_EQ(si->canInfo->keypressMode[CAN_KEYPRESS_RS_DD] & 2, 2);
    EXPECT_EQ(si->canInfo->keypressMode[CAN_KEYPRESS_FOCUS_NDW] & 1, 1);
    EXPECT_EQ(can.state("CAN70", "motor1_control"), 1.0);
    EXPECT_EQ(can.state("CAN68", "motor1_mode"), 1.0);
}

TEST(CanHvtOn, AFailureSwitchesTheDiffuserDisksOff)
{
    CanWorld can({{"CAN_RAMP", 127}, {"CAN_PZT", 62}, {"CAN_DMD", 64}, {"CAN_DMD", 68}, {"CAN_DMD", 70}}, "", 100.0);
    ASSERT_TRUE(can.ok()) << can.error();
    ASSERT_TRUE(can.set("CAN64", "home_fails", 1));
    sysInfo *si = can.record();
    hvt_can_record(si);
    scratch::CapturePrint print;
    EXPECT_EQ(can_hvt_on(si, si->canInfo), ERR_CAN_NDW_HOME_ERROR);
    EXPECT_NE(print.text().find("can_hvt_on: Error homing the ND wheel\n"), std::string::npos) << print.text();
    EXPECT_EQ(can.state("CAN70", "motor1_control"), 0.0);
    EXPECT_EQ(can.state("CAN68", "motor1_control"), 0.0);
}

// The focus & ND wheel node stops answering once its home search has started: every status read of
// the search fails, and the failure is said once with its count before the search's time-out and
// "Error homing the ND wheel", not once a read.
TEST(CanHvtOn, AWheelNodeThatStopsAnsweringDuringTheHomingIsSaidOnce)
{
    CanWorld can({{"CAN_RAMP", 127}, {"CAN_PZT", 62}, {"CAN_DMD", 64}, {"CAN_DMD", 68}, {"CAN_DMD", 70}}, "", 100.0);
    ASSERT_TRUE(can.ok()) << can.error();
    ASSERT_TRUE(can.fault("CAN64", "CAN_SDORead", "drop", 1, 0, 0, 0x2021));
    sysInfo *si = can.record();
    hvt_can_record(si);
    scratch::CapturePrint print;
    EXPECT_EQ(can_hvt_on(si, si->canInfo), ERR_CAN_NDW_HOME_ERROR);
    const std::string text = print.text();
    const std::string failure = "can_sdo_read2 called by can_read_dmd_motor2_status: err=";
    const size_t first = text.find(failure);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(failure, first + 1), std::string::npos) << "said more than once: " << text;
    const size_t end = text.find('\n', first);
    EXPECT_EQ(text.substr(end - 7, 7), " times)") << text;
    const size_t timeout = text.find("can_home_ndw: timeout waiting for home search", end);
    EXPECT_NE(timeout, std::string::npos) << text;
    EXPECT_NE(text.find("can_hvt_on: Error homing the ND wheel\n", timeout), std::string::npos) << text;
}

// A power-on that fails after it has suspended the gain control for its bring-up lets go of it: an
// automatic light mode asked afterwards, with live video on, starts the regulation.
TEST(CanPowerOn, AFailedPowerOnLetsGoOfTheGainControl)
{
    CanWorld can({{"CAN_DMD", 64}}, "", 5.0);   // the stop gives the thread 5 s of library time: 1 s of real time
    ASSERT_TRUE(can.ok()) << can.error();
    sysInfo *si = can.record();
    hvt_can_record(si);
    si->primaryactive = 1;   // view, not align
    si->grabLive = 1;
    scratch::CapturePrint print;
    si->canInfo->mac[0] = 255;   // no bridge address: the power-on fails at once, after the suspend
    EXPECT_EQ(can_inst_on(si), ERR_CAN_MACADDRESS_ERROR);
    ASSERT_EQ(can_agc_start(si, LLC_AUTO), NO_ERROR) << print.text();
    // A suspend left behind would have kept the thread from starting. Its mode is not asserted: with
    // no bridge the thread fails on its own, which clears the mode, and on a busy machine it may have
    // done so before the mode is read.
    EXPECT_TRUE(can_agc_thread_running());
    EXPECT_EQ(can_agc_stop(si), NO_ERROR);
    EXPECT_FALSE(can_agc_thread_running());
}

// The user's stop (a Ctrl-C) during the HVT-CAN bring-up, after any of its bridge calls: the bring-up
// makes at most the calls left of the step under way (a node found, its state and product read; the
// ND wheel's home search stops between its reads), then only its failure path's four, which switch the
// diffuser disks off; the rest of the bring-up never comes.
TEST(CanHvtOn, AStopDuringTheBringUpEndsItAtTheStepUnderWay)
{
    const std::vector<CanNodeEntry> nodes = {{"CAN_RAMP", 127}, {"CAN_PZT", 62},  {"CAN_DMD", 64}, {"CAN_DMD", 68},
                                             {"CAN_DMD", 70},   {"CAN_WAND", 72}, {"CAN_WAND", 73}};
    for (size_t after = 1;; ++after) {
        SCOPED_TRACE(after);
        CanWorld can(nodes, "", 100.0);
        ASSERT_TRUE(can.ok()) << can.error();
        sysInfo *si = can.record();
        hvt_can_record(si);
        scratch::CapturePrint print;
        can.forget("CAN");
        size_t at_stop = 0;
        bool stopped = false;
        int32_t status = NO_ERROR;
        {
            StopWhen stop([&] { return (at_stop = can.log("CAN").size()) >= after; });
            status = can_hvt_on(si, si->canInfo);
            stopped = stop.stopped();
        }
        if (!stopped) {
            // The bring-up ended before its after-th call: the stop came too late to be asked.
            EXPECT_EQ(status, NO_ERROR) << print.text();
            EXPECT_GT(after, 30u);
            break;
        }
        EXPECT_EQ(status, ERR_WEXHAVEN_ABORTED) << print.text();
        EXPECT_LE(at_stop, after + 2);
        EXPECT_EQ(can.log("CAN").size(), at_stop + 4);
        EXPECT_EQ(can.state("CAN70", "motor1_control"), 0.0);
        EXPECT_EQ(can.state("CAN68", "motor1_control"), 0.0);
    }
}

}  // namespace
