// The ramp-playing CAN nodes: the bridge's ramp node (127) and the PZT nodes (62, 52): tables, rates,
// trigger frames (and their refusal before any conversion), gains, and a CAN ramp start that drives
// the simulated PZT.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "config/ramp_records.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/can/can_bridge.h"
#include "hw/can/can_cmds.h"
#include "hw/can/can_hooks.h"
#include "hw/can/can_ramps.h"
#include "support/can_world.h"
#include "support/scratch.h"

namespace {

using scratch::CapturePrint;

// A ramp entry whose trigger frame is trig x rate / (clock x 1000), rounded.
rampInfo entry_with(double trig, double rate, double clock)
{
    rampInfo e{};
    e.rh.trigStartAddr = int32_t(trig);
    e.rh.cameraRate = float(rate);
    e.rh.sampleClkFreq = float(clock);
    return e;
}

struct RampNodes : ::testing::Test {
    CanWorld can{{{"CAN_RAMP", 127}, {"CAN_PZT", 62}}};
    sysInfo *si = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->rampMux = 0;
    }
};

TEST_F(RampNodes, RateIsSentTimesAThousandUpTo200)
{
    EXPECT_EQ(can_write_ramp_rate(si, 1, 200.0f), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "rate1"), 200000.0);
    for (float bad : {200.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(can_write_ramp_rate(si, 1, bad), ERR_PARAM_OUT_OF_RANGE) << bad;
    EXPECT_EQ(can_write_ramp_rate(si, 4, 10.0f), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can.state("CAN127", "rate1"), 200000.0);
}

TEST_F(RampNodes, BridgeTriggerFrameBelow256)
{
    rampInfo e = entry_with(255, 1000, 1);   // 255 x 1000 / 1000
    EXPECT_EQ(can_write_ramp_trigger(si, 2, &e), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "trigger2"), 255);
    e = entry_with(256, 1000, 1);
    CapturePrint out;
    EXPECT_EQ(can_write_ramp_trigger(si, 2, &e), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(out.text(), "can_write_ramp_trigger: calculated frameNumber=256 outside of valid range\n");
}

TEST_F(RampNodes, ArdenPztTriggerIsDoubledPlusOne)
{
    si->systemType = SYSTEM_ARDEN_PH;
    rampInfo e = entry_with(8191, 1000, 1);
    EXPECT_EQ(can_write_pztramp_trigger(si, 0, &e), NO_ERROR);
    EXPECT_EQ(can.state("CAN62", "trigger0"), 16383);
    e = entry_with(8192, 1000, 1);
    CapturePrint out;
    EXPECT_EQ(can_write_pztramp_trigger(si, 0, &e), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(out.text(), "can_write_pztramp_trigger: calculated frameNumber=16385 outside of valid range [0,16383]\n");
    // A frame far beyond the range is refused too, not wrapped into it.
    e = entry_with(40000, 1000, 1);
    EXPECT_EQ(can_write_pztramp_trigger(si, 0, &e), ERR_PARAM_OUT_OF_RANGE);
}

TEST_F(RampNodes, ATriggerThatIsNoNumberOrNegativeIsRefusedBeforeAnyTransfer)
{
    const rampInfo cases[] = {
        entry_with(100, 30, 0),                                          // divided by zero: infinite
        entry_with(0, 30, 0),                                            // 0 / 0: not a number
        entry_with(-3000, 30, 1),                                        // negative
        entry_with(100, std::numeric_limits<double>::infinity(), 1),
    };
    can.forget("CAN127");
    can.forget("CAN62");
    CapturePrint out;
    for (const rampInfo &e : cases) {
        EXPECT_EQ(can_write_ramp_trigger(si, 0, &e), ERR_PARAM_OUT_OF_RANGE);
        EXPECT_EQ(can_write_pztramp_trigger(si, 0, &e), ERR_PARAM_OUT_OF_RANGE);
    }
    EXPECT_TRUE(can.log("CAN127").empty());
    EXPECT_TRUE(can.log("CAN62").empty());
    EXPECT_NE(out.text().find("can_write_ramp_trigger: calculated frameNumber=inf outside of valid range\n"),
              std::string::npos)
        << out.text();
}

TEST_F(RampNodes, GainsAreCheckedGainFirst)
{
    EXPECT_EQ(can_write_pztramp_gain(si, 3, 2, 16383), NO_ERROR);
    EXPECT_EQ(can.state("CAN62", "gain32"), 16383);
    EXPECT_EQ(can_write_pztramp_gain(si, 3, 4, 16384), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_pztramp_gain(si, 4, 1, 10), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_pztramp_gain(si, 0, 0, 10), ERR_PARAM_OUT_OF_RANGE);
}

TEST_F(RampNodes, ThePztNodeMustHaveBeenFound)
{
    CapturePrint out;
    si->canNodeFound[CAN_FOUND_TRIPLE_PZT] = 0;
    uint8_t status = 0;
    EXPECT_EQ(can_read_pztramp_status(si, &status), ERR_CAN_NODE_NOT_AVAIL);
    si->rampMux = 1;
    EXPECT_EQ(can_read_pztramp_status(si, &status), ERR_CAN_NODE_NOT_AVAIL);
    si->rampMux = 5;
    EXPECT_EQ(can_read_pztramp_status(si, &status), ERR_INVALID_PARAM);
    EXPECT_EQ(out.text(), "The triple PZT node is not available\nThe large aperture PZT power node is not available\n"
                          "Invalid parameter si->rampMux=5\n");
}

TEST_F(RampNodes, PztDataCountsFrom1To16384)
{
    std::vector<uint16_t> points(CAN_RAMP_POINTS, 100);
    EXPECT_EQ(can_write_pztramp_data(si, 0, points.data(), 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_pztramp_data(si, 0, points.data(), CAN_RAMP_POINTS + 1), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_pztramp_data(si, 0, points.data(), CAN_RAMP_POINTS), NO_ERROR);
    uint8_t valid = 0;
    EXPECT_EQ(can_read_pztramp_valid(si, 0, &valid), NO_ERROR);
    EXPECT_EQ(valid, 1);
    ASSERT_TRUE(can.set("CAN62", "errchk", double(0xA5000000u)));
    uint8_t errchk = 0;
    EXPECT_EQ(can_read_pztramp_errchk(si, &errchk), NO_ERROR);
    EXPECT_EQ(errchk, 0xA5);
}

// A ramp list of one entry in table 1, whose points climb to the top of the PZT's range.
struct StartRamp : RampNodes {
    std::vector<rampInfo> list = std::vector<rampInfo>(1);
    std::vector<uint16_t> points = std::vector<uint16_t>(CAN_RAMP_POINTS);
    void SetUp() override
    {
        RampNodes::SetUp();
        si->systemType = SYSTEM_CRESTA_7000;
        si->rampInfo = list.data();
        si->nRamps = 1;
        list[0].slot = 1;
        for (int32_t i = 0; i < CAN_RAMP_POINTS; ++i)
            points[size_t(i)] = uint16_t(i * 16383 / (CAN_RAMP_POINTS - 1));
        points[100] |= 0x8000;   // the trigger point
    }
    void TearDown() override { si->rampInfo = nullptr; }
};

TEST_F(StartRamp, ANeverWrittenTableIsNoRamp)
{
    EXPECT_EQ(can_start_ramp(si, 0), ERR_INVALID_RAMP_INDEX);
    EXPECT_EQ(can_start_ramp(si, 1), ERR_INVALID_RAMP_INDEX);
}

TEST_F(StartRamp, TheRampNodePlaysIntoTheWorldsPzt)
{
    ASSERT_EQ(can_write_ramp_data(si, 1, points.data()), NO_ERROR);
    // The whole ramp in 82 s of library time (under two seconds at the world's pace), so that it
    // surely still plays when the test looks, however loaded the machine.
    ASSERT_EQ(can_write_ramp_rate(si, 1, 0.2f), NO_ERROR);
    EXPECT_EQ(can_start_ramp(si, 0), NO_ERROR);
    EXPECT_NE(list[0].lastUsed, 0);
    EXPECT_EQ(can.state("CAN127", "select"), 1);
    EXPECT_EQ(can.state("CAN127", "busy"), 1);
    // Busy while it plays: a second start is refused.
    CapturePrint out;
    EXPECT_EQ(can_start_ramp(si, 0), ERR_RAMP_BUSY);
    EXPECT_EQ(out.text(), "can_start_ramp/pztramp: cannot start ramp, status = 1\n");
    const double trigger = sim().trigger_us();
    EXPECT_GE(trigger, 0);
    // The PZT climbs while it plays and stays at the top once it has ended.
    const double early = sim().pzt_nm_at(int64_t(trigger));
    const double late = sim().pzt_nm_at(int64_t(trigger) + 73000000);
    EXPECT_LT(early, late);
    uint8_t status = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (status != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(can_read_ramp_status(si, &status), NO_ERROR);
    }
    EXPECT_EQ(status, 0);
}

// With a PI scanner on a bridge of firmware 7.3 or later, a ramp's first start has the scanner's ramp
// checked: a refusal sets the bridge's PI flag (0x2000) and starts nothing; once a ramp has been
// used it is not checked again.
int32_t pi_check_status = NO_ERROR;
int32_t pi_checks = 0;
int32_t check_pi_ramp(sysInfo *, rampInfo *)
{
    ++pi_checks;
    return pi_check_status;
}

TEST_F(StartRamp, APiScannerRampIsCheckedAtItsFirstStart)
{
    pifocInfo pifoc{};
    pifoc.pifocType = 2;
    si->pifocInfo = &pifoc;
    si->canInfo->fwMajor = 7;
    si->canInfo->fwMinor = 3;
    auto saved = can_check_pi_ramp_hook;
    can_check_pi_ramp_hook = check_pi_ramp;
    ASSERT_EQ(can_write_ramp_data(si, 1, points.data()), NO_ERROR);
    ASSERT_EQ(can_write_ramp_rate(si, 1, 0.2f), NO_ERROR);
    const int32_t word = int32_t(can.state("CAN127", "config"));
    ASSERT_EQ(word & 0x2000, 0);

    // The scanner's ramp starts with a write of 0x2041 sub 6.
    auto starts = [&] {
        int32_t n = 0;
        for (const std::string &line : can.log("CAN"))
            n += line.find("CAN_SDOWrite node=127 index=0x2041 sub=6") != std::string::npos;
        return n;
    };
    pi_check_status = ERR_MISMATCHED_PI_DIG_RAMP_PARAMS;
    pi_checks = 0;
    EXPECT_EQ(can_start_ramp(si, 0), ERR_MISMATCHED_PI_DIG_RAMP_PARAMS);
    EXPECT_EQ(pi_checks, 1);
    EXPECT_EQ(can.state("CAN127", "config"), word | 0x2000);
    EXPECT_EQ(starts(), 0);
    EXPECT_EQ(list[0].lastUsed, 0);

    pi_check_status = NO_ERROR;
    EXPECT_EQ(can_start_ramp(si, 0), NO_ERROR);
    EXPECT_EQ(pi_checks, 2);
    EXPECT_EQ(starts(), 1);
    EXPECT_NE(list[0].lastUsed, 0);
    // Used once: the next start asks no check.
    pi_check_status = ERR_MISMATCHED_PI_DIG_RAMP_PARAMS;
    EXPECT_EQ(can_start_ramp(si, 0), NO_ERROR);
    EXPECT_EQ(pi_checks, 2);
    EXPECT_EQ(starts(), 2);

    can_check_pi_ramp_hook = saved;
    si->pifocInfo = nullptr;
}

TEST_F(StartRamp, WithoutARampNodeItGoesToThePztNode)
{
    si->systemType = SYSTEM_HVT_CAN;
    ASSERT_EQ(can_write_pztramp_data(si, 1, points.data(), 1000), NO_ERROR);
    // At 10 points a second the ramp plays 100 s of the world's time, still playing when it is read
    // however long a busy machine takes to read it.
    ASSERT_EQ(can_write_pztramp_rate(si, 1, 0.01f), NO_ERROR);
    EXPECT_EQ(can_start_ramp(si, 0), NO_ERROR);
    EXPECT_EQ(can.state("CAN62", "busy"), 1);
    EXPECT_EQ(can.state("CAN127", "busy"), 0);
}

TEST_F(RampNodes, BridgeObjects)
{
    EXPECT_EQ(can_write_syncgen(si, 30.0f), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "syncgen"), 30.0);
    EXPECT_EQ(can_write_syncgen(si, 100001.0f), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_fg_trigger(si, 0x1234), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "fg_trigger"), 0x1234);
    si->canInfo->fwMajor = 1;
    si->canInfo->fwMinor = 11;   // older firmware takes the low byte
    EXPECT_EQ(can_write_fg_trigger(si, 0x1234), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "fg_trigger"), 0x34);
    uint8_t status = 0;
    EXPECT_EQ(can_read_bridge_status(si, &status), NO_ERROR);
    EXPECT_EQ(status, 8);
    // The alignment diode: bit 0 of the digital outputs, low for on.
    EXPECT_EQ(can_bridge_write_digitalout(si, 0x0F), NO_ERROR);
    EXPECT_EQ(can_set_align_illumination_diode(si, 1), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "digitalout"), 0x0E);
    si->canInfo->fwMajor = 10;
    si->canInfo->fwMinor = 9;
    EXPECT_EQ(can_set_align_illumination_diode(si, 1), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "diode"), 1);
    EXPECT_EQ(can_write_pifoc_offset(si, 65536, 0), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_pifoc_offset(si, 1234, 0), NO_ERROR);
    EXPECT_EQ(can.state("CAN127", "pifoc_offset"), 1234);
}

TEST_F(RampNodes, ResettingTheBridgeDropsTheConnection)
{
    EXPECT_EQ(can_reset_bridge(si), NO_ERROR);
    CapturePrint out;
    EXPECT_EQ(can_reset_bridge(si), ERR_HW_FAIL);
    EXPECT_EQ(out.text(), "CAN_ResetBridge canErr -2\n");
}

}  // namespace

namespace {

// The PZT node plays its points at the table's channel A gain (16384 the whole size) and triggers the
// grab at the table's trigger frame, counted in camera frames from the start, when no point carries
// the trigger flag.
TEST(PztNodePlay, ThePointsAreScaledByTheGainAndTheGrabWaitsForTheTriggerFrame)
{
    CanWorld can{{{"CAN_PZT", 62}}, "[pzt]\ngain = 1.0\nnonlinearity = 0.0\n"};
    ASSERT_TRUE(can.ok()) << can.error();
    sysInfo *si = can.record();
    si->rampMux = 0;
    si->systemType = SYSTEM_HVT_CAN;
    std::vector<rampInfo> list(1);
    list[0] = entry_with(300, 30, 1.0);   // frame 9 of a 30 Hz camera: point 300 at 1 kHz
    list[0].slot = 1;
    si->rampInfo = list.data();
    si->nRamps = 1;
    std::vector<uint16_t> points(1000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = uint16_t(i);
    ASSERT_EQ(can_write_pztramp_data(si, 1, points.data(), 1000), NO_ERROR);
    ASSERT_EQ(can_write_pztramp_rate(si, 1, 1.0f), NO_ERROR);
    ASSERT_EQ(can_write_pztramp_trigger(si, 1, &list[0]), NO_ERROR);
    EXPECT_EQ(can.state("CAN62", "trigger1"), 9);
    ASSERT_EQ(can_write_pztramp_gain(si, 1, 1, 8192), NO_ERROR);
    ASSERT_EQ(can_start_ramp(si, 0), NO_ERROR);
    const int64_t trigger = int64_t(sim().trigger_us());
    ASSERT_GE(trigger, 0);
    EXPECT_NEAR(sim().pzt_nm_at(trigger), 150.0, 1.0);            // point 300 at half size
    EXPECT_NEAR(sim().pzt_nm_at(trigger + 300000), 300.0, 1.0);   // point 600
    si->rampInfo = nullptr;
}

}  // namespace
