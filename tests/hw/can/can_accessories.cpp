// The CAN light and motor-driver accessory nodes: the LED's level and limits, the motor drivers'
// modes, the diffuser-disk rate, the ND wheel's home search, align/view, ring/spot and the
// accessory PDO filters.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "config/sb_predicates.h"
#include "config/si_enums.h"
#include "config/si_subrec.h"
#include "core/err.h"
#include "hw/can/can_accessory.h"
#include "hw/can/can_bridge_lib.h"
#include "hw/can/can_event_codes.h"
#include "hw/can/can_hooks.h"
#include "hw/can/can_sdo.h"
#include "platform/event.h"
#include "support/can_world.h"
#include "support/scratch.h"
#include "support/stop_when.h"

namespace {

using scratch::CapturePrint;

struct Accessories : ::testing::Test {
    CanWorld can{{{"CAN_LED", 61}, {"CAN_DMD", 64}, {"CAN_DMD", 66}, {"CAN_DMD", 68}, {"CAN_DMD", 70}}};
    sysInfo *si = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(can.ok()) << can.error();
        si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        for (const char *node : {"CAN64", "CAN66", "CAN68", "CAN70"})
            ASSERT_TRUE(can.set(node, "move_ms", 300));
    }
};

TEST_F(Accessories, TheLedLevelGoesInvertedAndSetsTheWorldsLight)
{
    EXPECT_EQ(can_write_llc(si, 0x0100, 1), NO_ERROR);
    EXPECT_EQ(can.state("CAN61", "level"), 0xFEFF);
    EXPECT_NEAR(sim().light_level(), 1.0 - 0xFEFF / 65535.0, 1e-9);
    uint16_t level = 0;
    EXPECT_EQ(can_read_llc(si, &level, 1), NO_ERROR);
    EXPECT_EQ(level, 0x0100);
    // A failed read still stores its output: 0, or all ones inverted.
    ASSERT_TRUE(can.set("CAN61", "absent", 1));
    CapturePrint out;
    EXPECT_EQ(can_read_llc(si, &level, 1), ERR_CAN_TIMEOUT);
    EXPECT_EQ(level, 0xFFFF);
}

// The LED's range: -1 (any but 0 and 1) the default current limit and forward voltage, 0 and 1 the
// selected light's pair of that range; a value of 0 in the pair leaves that object as it is.
TEST_F(Accessories, TheLightRangeSetsTheLedsCurrentLimitAndForwardVoltage)
{
    si->llcSel = 1;
    si->llc[1].avgCurLimit[0] = {600, 3000};
    si->llc[1].avgCurLimit[1] = {0, 2500};
    struct Row {
        int32_t range;
        double limit, voltage;
    };
    for (const Row &r : {Row{-1, 1000, 4500}, Row{0, 600, 3000}, Row{1, 600, 2500}, Row{7, 1000, 4500}}) {
        SCOPED_TRACE(r.range);
        EXPECT_EQ(can_set_llc_range(si, r.range), NO_ERROR);
        EXPECT_EQ(can.state("CAN61", "current_limit"), r.limit);
        EXPECT_EQ(can.state("CAN61", "forward_voltage"), r.voltage);
    }
    si->instrBdType = IB_HVT;
    CapturePrint out;
    EXPECT_EQ(can_set_llc_range(si, -1), ERR_WRONG_INSTR_BOARD);
    EXPECT_EQ(out.text(), "can_set_llc_range failed: ERR_WRONG_INSTR_BOARD\n");
}

TEST_F(Accessories, LimitsAreCheckedBeforeTheTransfer)
{
    EXPECT_EQ(can_write_llc_avgcurlmt(si, 1001), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_llc_fwdvlt(si, 10001), ERR_PARAM_OUT_OF_RANGE);
    EXPECT_EQ(can_write_llc_pwmfreq(si, 1000001), ERR_PARAM_OUT_OF_RANGE);
    CapturePrint out;
    EXPECT_EQ(can_write_dmd_motor1_mode(si, 70, 5), ERR_INVALID_PARAM);
    EXPECT_EQ(out.text(), "can_write_dmd_motor1_mode: invalid mode=5\n");
    EXPECT_EQ(can_write_zoom_dd_targetVel(si, 9.0f), ERR_INVALID_PARAM);
    EXPECT_EQ(can_write_zoom_dd_targetVel(si, 51.0f), NO_ERROR);
    EXPECT_EQ(si->lastZoomDiskRate, 51.0f);
    EXPECT_EQ(can.state("CAN70", "target_velocity"), 51.0);
}

TEST_F(Accessories, AMissingNodeIsReportedWithTheCallersName)
{
    si->canNodeFound[CAN_FOUND_ZOOM_DIFF_DISK] = 0;
    CapturePrint out;
    uint8_t control = 0;
    EXPECT_EQ(can_read_zoom_dd_control(si, &control), ERR_CAN_NODE_NOT_AVAIL);
    EXPECT_NE(out.text().find(" can_read_zoom_dd_control: CAN Zoom and Diffuser Disk node is not available\n"),
              std::string::npos)
        << out.text();
    EXPECT_FALSE(can_ndw_available(nullptr, nullptr));
    EXPECT_TRUE(can_ndw_available(si, nullptr));
}

TEST_F(Accessories, RefusedTransfersTakeTheNodesCode)
{
    CapturePrint out;
    ASSERT_TRUE(can.fault("CAN68", "CAN_SDORead", "nak", 1, 1, 0x08000000));
    uint8_t position = 0;
    EXPECT_EQ(can_read_rs_position(si, &position), ERR_CAN_SDO_ROF_ERROR);
    ASSERT_TRUE(can.fault("CAN64", "CAN_SDORead", "nak", 1, 1, 0x08000000));
    uint8_t keys = 0;
    EXPECT_EQ(can_read_focus_keypress_mode(si, &keys), ERR_CAN_SDO_FZM_ERROR);
    ASSERT_TRUE(can.fault("CAN64", "CAN_SDOWrite", "nak", 1, 1, 0x08000000));
    EXPECT_EQ(can_write_ndw_llcLevel(si, 100, 0), ERR_CAN_SDO_NDW_ERROR);
}

TEST_F(Accessories, TheNdWheelLevelSetsTheLightAndItsStoppedEvent)
{
    bool created = false;
    PlEvent *stopped = pl_event_open_named(CAN_NDWHEEL_STOPPED, true, true, &created);
    ASSERT_NE(stopped, nullptr);
    pl_event_set(stopped);
    EXPECT_EQ(can_write_ndw_llcLevel(si, 0x4000, 0), NO_ERROR);
    EXPECT_FALSE(pl_event_is_set(stopped));
    EXPECT_EQ(can.state("CAN64", "level"), 0x4000);
    // The wheel's level is the part of the light it lets through, once it has turned there.
    for (int i = 0; i < 20000 && (int(can.state("CAN64", "status")) & 2) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NEAR(sim().light_level(), 0x4000 / 65535.0, 1e-9);
    uint16_t level = 0;
    EXPECT_EQ(can_read_ndw_llcLevel(si, &level, 0), NO_ERROR);
    EXPECT_EQ(level, 0x4000);
    // A write that fails sets the event again: nobody waits for a wheel that never moved.
    ASSERT_TRUE(can.set("CAN64", "absent", 1));
    CapturePrint out;
    EXPECT_EQ(can_write_ndw_llcLevel(si, 0x5000, 0), ERR_CAN_TIMEOUT);
    EXPECT_TRUE(pl_event_is_set(stopped));
}

// The ND wheel stands where it lets the world's light through before anything turns it, and where
// a scenario puts it: the level the program reads and the light the camera sees agree.
TEST(NdWheelStart, TheLevelReadAndTheLightAgree)
{
    struct Row {
        double world_light;   // the scenario's light level
        int32_t put;          // the wheel's level object set at the start; -1 none
        double light;         // the light the world then applies
    };
    for (const Row &r : {Row{1.0, -1, 1.0}, Row{0.3, -1, 0.3}, Row{1.0, 0x4000, 0x4000 / 65535.0}}) {
        SCOPED_TRACE(r.world_light);
        CanWorld can({{"CAN_DMD", 64}}, "[light]\nlevel = " + std::to_string(r.world_light) + "\n");
        ASSERT_TRUE(can.ok()) << can.error();
        sysInfo *si = can.record();
        si->systemType = SYSTEM_HVT_CAN;
        if (r.put >= 0) {
            ASSERT_TRUE(can.set("CAN64", "level", r.put));
        }
        EXPECT_NEAR(sim().light_level(), r.light, 1e-9);
        uint16_t level = 0;
        EXPECT_EQ(can_read_ndw_llcLevel(si, &level, 1), NO_ERROR);
        // The program's level counts the attenuation.
        EXPECT_NEAR(1.0 - level / 65535.0, r.light, 1.0 / 65535);
    }
}

// The status PDOs of node 64 as the bridge library delivers them, on its own thread.
std::mutex ndw_pdo_lock;
std::vector<uint8_t> ndw_pdo_status;

void take_ndw_pdos(int32_t count, int32_t)
{
    for (int32_t i = 0; i < count; ++i) {
        can_pdo_rec_t pdo{};
        if (CAN_GetPDO(&pdo) != CAN_OK)
            return;
        std::lock_guard<std::mutex> hold(ndw_pdo_lock);
        if (pdo.cobId == 0x280 + 64)
            ndw_pdo_status.push_back(pdo.data[0]);
    }
}

TEST_F(Accessories, TheNdWheelTurnsToItsLevelInItsMoveTimeAndSaysWhenItStops)
{
    // A turn long enough (2 s of real time at the world's speed) to be seen under way on a busy machine.
    ASSERT_TRUE(can.set("CAN64", "move_ms", 100000));
    can_pdo_rec_t reg{};
    reg.cobId = 0x280 + 64;
    ASSERT_EQ(CAN_RegisterPDO(&reg), CAN_OK);
    ASSERT_EQ(CAN_RegisterEvents(take_ndw_pdos, nullptr), CAN_OK);
    const double before = sim().light_level();
    ASSERT_EQ(can_write_ndw_llcLevel(si, 0xC000, 0), NO_ERROR);
    // On its way: moving, and the light not yet where the level puts it.
    EXPECT_EQ(int(can.state("CAN64", "status")) & 2, 2);
    const double early = sim().light_level();
    EXPECT_GT(early, 0xC000 / 65535.0 + 0.05);
    EXPECT_LE(early, before);
    for (int i = 0; i < 20000 && (int(can.state("CAN64", "status")) & 2) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(int(can.state("CAN64", "status")) & 2, 0);
    EXPECT_NEAR(sim().light_level(), 0xC000 / 65535.0, 1e-9);
    for (int i = 0; i < 20000; ++i) {
        {
            std::lock_guard<std::mutex> hold(ndw_pdo_lock);
            if (ndw_pdo_status.size() >= 2)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    CAN_RegisterEvents(nullptr, nullptr);
    std::lock_guard<std::mutex> hold(ndw_pdo_lock);
    ASSERT_EQ(ndw_pdo_status.size(), 2u);
    EXPECT_EQ(ndw_pdo_status[0] & 2, 2);   // started
    EXPECT_EQ(ndw_pdo_status[1] & 2, 0);   // stopped
}

TEST_F(Accessories, HomeSearchByPolling)
{
    EXPECT_EQ(can_home_ndw(si, 1, 5000), NO_ERROR);
}

TEST_F(Accessories, AFailedHomeSearchReportsItsState)
{
    ASSERT_TRUE(can.set("CAN64", "home_fails", 1));
    CapturePrint out;
    EXPECT_EQ(can_home_ndw(si, 1, 5000), ERR_CAN_NDW_HOME_ERROR);
    EXPECT_EQ(out.text(), "can_home_ndw: llcHomeStatus=16\n");
}

TEST_F(Accessories, AHomeSearchThatNeverEndsTimesOut)
{
    ASSERT_TRUE(can.set("CAN64", "home_stuck", 1));
    CapturePrint out;
    EXPECT_EQ(can_home_ndw(si, 1, 0), ERR_CAN_NDW_HOME_ERROR);
    EXPECT_EQ(out.text(), "can_home_ndw: timeout waiting for home search, time=0 ms\n");
    out.clear();
    EXPECT_EQ(can_home_ndw(si, 1, 300), ERR_CAN_NDW_HOME_ERROR);
    EXPECT_EQ(out.text(), "can_home_ndw: timeout waiting for home search, time=300 ms\n");
}

// A wheel node that stops answering during the home search fails every status read of it: the
// failure is said once with its count (then the time-out), and the same when the node answers again
// after a few reads and the search ends well. A failure after the search is said at once again.
TEST_F(Accessories, ANodeThatStopsAnsweringDuringTheHomeSearchIsSaidOnceWithItsCount)
{
    const std::string failure = "can_sdo_read2 called by can_read_dmd_motor2_status: err=";
    const struct {
        const char *what;
        int64_t failed_reads;   // 0: every read from the first
        int32_t timeout_ms;
        int32_t status;
    } cases[] = {
        {"the node never answers again", 0, 1000, ERR_CAN_NDW_HOME_ERROR},
        {"the node answers again after three reads", 3, 5000, NO_ERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(can.fault("CAN64", "CAN_SDORead", "drop", 1, c.failed_reads, 0, 0x2021));
        CapturePrint out;
        EXPECT_EQ(can_home_ndw(si, 1, c.timeout_ms), c.status);
        const std::string text = out.text();
        const size_t first = text.find(failure);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(failure, first + 1), std::string::npos) << "said more than once: " << text;
        const size_t end = text.find('\n', first);
        const std::string line = text.substr(first, end - first);
        const size_t open = line.rfind(" (");
        ASSERT_NE(open, std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 7), " times)") << line;
        const int said = std::atoi(line.c_str() + open + 2);
        if (c.failed_reads > 0) {
            EXPECT_EQ(said, c.failed_reads) << line;
        } else {
            EXPECT_GE(said, 2) << line;
        }
        if (c.status != NO_ERROR) {
            EXPECT_NE(text.find("can_home_ndw: timeout waiting for home search", end), std::string::npos) << text;
        }
        sim().fault_clear("CAN64");
    }
    ASSERT_TRUE(can.fault("CAN64", "CAN_SDORead", "drop", 1, 1, 0, 0x2021));
    CapturePrint out;
    uint8_t status = 0;
    EXPECT_NE(can_read_dmd_motor2_status(si, 64, &status), NO_ERROR);
    EXPECT_EQ(out.text().find(failure), 0u) << out.text();
    EXPECT_EQ(out.text().find(" times)"), std::string::npos) << out.text();
}

TEST_F(Accessories, RingSpotMovesWithItsKeyDisabled)
{
    si->ringSpot = 1;
    si->instrBdType = IB_CAN;
    uint8_t mode = 0;
    EXPECT_EQ(can_get_ring_spot(si, &mode), NO_ERROR);
    EXPECT_EQ(mode, 0);   // position 1
    ASSERT_TRUE(sb_inst_ring_spot_settable(si));
    EXPECT_EQ(can_set_ring_spot(si, 1, 1), NO_ERROR);
    EXPECT_EQ(can.state("CAN68", "position"), 2);
    EXPECT_EQ(can.state("CAN68", "current"), -500);
    EXPECT_EQ(can.state("CAN68", "keypress"), 3);   // restored after the move
    EXPECT_EQ(can_get_ring_spot(si, &mode), NO_ERROR);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(can_set_ring_spot(si, 2, 1), ERR_INVALID_PARAM);
}

TEST_F(Accessories, AlignViewOnTheAuxiliaryMotor)
{
    si->systemType = SYSTEM_RDX_CAN;
    EXPECT_EQ(can_set_av_mode(si, 1), NO_ERROR);
    uint8_t mode = 0;
    EXPECT_EQ(can_get_av_mode(si, &mode), NO_ERROR);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(can_set_av_mode(si, 0), NO_ERROR);
    EXPECT_EQ(can_get_av_mode(si, &mode), NO_ERROR);
    EXPECT_EQ(mode, 0);
    si->systemType = SYSTEM_HVT_CAN;
    si->primaryactive = 0;
    EXPECT_EQ(can_get_av_mode(si, &mode), NO_ERROR);
    EXPECT_EQ(mode, 1);
}

// A motor that never stops: the align/view switch gives up after 21 status reads a quarter second
// apart, the ring/spot move after its 501st wait, the disk's key given back all the same.
TEST_F(Accessories, AMotorThatNeverStopsTimesOut)
{
    auto status_reads = [&](const char *node) {
        int32_t n = 0;
        for (const std::string &line : can.log(node))
            n += line.find("CAN_SDORead") != std::string::npos && line.find("index=0x2021") != std::string::npos;
        return n;
    };
    si->systemType = SYSTEM_RDX_CAN;
    ASSERT_TRUE(can.set("CAN66", "move_ms", 1e9));
    can.forget("CAN66");
    EXPECT_EQ(can_set_av_mode(si, 1), ERR_AV_TIMEOUT);
    EXPECT_EQ(status_reads("CAN66"), 21);

    si->systemType = SYSTEM_HVT_CAN;
    si->ringSpot = 1;
    ASSERT_TRUE(can.set("CAN68", "move_ms", 1e9));
    can.forget("CAN68");
    EXPECT_EQ(can_set_ring_spot(si, 1, 1), ERR_RS_TIMEOUT);
    EXPECT_EQ(status_reads("CAN68"), 501);
    EXPECT_EQ(can.state("CAN68", "keypress"), 3);   // given back after the time-out

    // The user's stop ends the ring/spot wait at its next quarter second, the key given back too.
    can.forget("CAN68");
    ASSERT_EQ(can_set_ring_spot(si, 0, 0), NO_ERROR);   // the disk driven back, not waited for
    can.forget("CAN68");
    {
        StopWhen stop([&] { return status_reads("CAN68") >= 3; });
        EXPECT_EQ(can_set_ring_spot(si, 1, 1), ERR_WEXHAVEN_ABORTED);
    }
    EXPECT_EQ(status_reads("CAN68"), 3);
    EXPECT_EQ(can.state("CAN68", "keypress"), 3);
}

// The sleep watch restarts its timer on every transfer, except the gain control's own wheel
// writes: a regulation running by itself does not keep the instrument awake.
int sleep_resets = 0;
void count_sleep_reset() { ++sleep_resets; }
bool agc_running = false;
bool agc_running_now() { return agc_running; }

TEST_F(Accessories, TheGainControlsWheelWritesLeaveTheSleepTimer)
{
    auto saved_reset = can_sleep_reset_hook.load();
    auto saved_running = can_agc_running_hook;
    can_sleep_reset_hook = count_sleep_reset;
    can_agc_running_hook = agc_running_now;
    for (bool running : {false, true}) {
        agc_running = running;
        sleep_resets = 0;
        EXPECT_EQ(can_write_ndw_llcLevel(si, running ? 0x3000 : 0x2000, 1), NO_ERROR);
        EXPECT_EQ(sleep_resets, running ? 0 : 1) << (running ? "gain control running" : "by hand");
        uint16_t level = 0;
        sleep_resets = 0;
        EXPECT_EQ(can_read_ndw_llcLevel(si, &level, 1), NO_ERROR);
        EXPECT_EQ(sleep_resets, 1) << "a read restarts it";
    }
    can_sleep_reset_hook = saved_reset;
    can_agc_running_hook = saved_running;
}

TEST_F(Accessories, DiffuserDisksSwitchBit0)
{
    si->ringSpot = 1;
    ASSERT_TRUE(can.set("CAN70", "status", 0));
    can_set_diff_disks(si, 1);
    EXPECT_EQ(can.state("CAN70", "motor1_control"), 1);
    EXPECT_EQ(can.state("CAN68", "motor1_control"), 1);
    can_set_diff_disks(si, 0);
    EXPECT_EQ(can.state("CAN70", "motor1_control"), 0);
}

TEST(DiffuserRate, FromTheGrabCamerasFrameRate)
{
    sysInfo si{};
    si.diffDiskRate = -1;
    si.diffDiskFraction = 0.85f;
    si.maxCameraSel = 0;
    si.grabCameraSel = 0;
    for (auto [rate, expected] : {std::pair{60.0, 51.0}, {25.0, 25.0 / 0.85}, {100.0, 64.0}, {75.0, 63.75}}) {
        si.cameraRates[0] = rate;
        EXPECT_NEAR(can_get_diff_disk_rate(&si), expected, 1e-4) << rate;
    }
    si.grabCameraSel = 1;   // no such camera mode
    EXPECT_EQ(can_get_diff_disk_rate(&si), 64.0f);
    si.diffDiskRate = 12.5f;
    EXPECT_EQ(can_get_diff_disk_rate(&si), 12.5f);
}

can_pdo_rec_t pdo_of(uint32_t cob_id, std::vector<uint8_t> data)
{
    can_pdo_rec_t p{};
    p.cobId = cob_id;
    for (size_t i = 0; i < data.size() && i < 8; ++i)
        p.data[i] = data[i];
    return p;
}

TEST(AccessoryPdos, WandKeysAndRingSpotPositions)
{
    struct Case {
        void (*filter)(sysInfo *, const can_pdo_rec_t *, int32_t *, int32_t *);
        can_pdo_rec_t pdo;
        std::vector<int32_t> events;
    } cases[] = {
        {can_wand_pdo_filter, pdo_of(0x1C9, {2}), {CAN_EVENT_WAND_KEY2}},
        {can_wand_pdo_filter, pdo_of(0x1C8, {1}), {CAN_EVENT_WAND_KEY1}},
        {can_wand_pdo_filter, pdo_of(0x1C8, {3}), {CAN_EVENT_WAND_KEY3}},
        {can_wand_pdo_filter, pdo_of(0x1C8, {4}), {}},
        {can_wand_pdo_filter, pdo_of(0x2C8, {1}), {}},
        {can_rs_pdo_filter, pdo_of(0x2C4, {0, 0, 1}), {CAN_EVENT_RS_POSITION1}},
        {can_rs_pdo_filter, pdo_of(0x2C4, {0, 0, 2}), {CAN_EVENT_RS_POSITION2}},
        {can_rs_pdo_filter, pdo_of(0x2C4, {2, 0, 2}), {}},   // still moving
        {can_rs_pdo_filter, pdo_of(0x1C4, {0, 0, 1}), {}},
        {can_ndw_pdo_handler, pdo_of(0x2C0, {0x0A}), {}},
    };
    for (const Case &c : cases) {
        int32_t events[CAN_MAX_PDO_EVENTS], count = 99;
        c.filter(nullptr, &c.pdo, events, &count);
        EXPECT_EQ(std::vector<int32_t>(events, events + count), c.events) << std::hex << c.pdo.cobId;
    }
}

TEST(AccessoryPdos, TheNdWheelsStatusSetsItsMemoryAndStoppedEvent)
{
    bool created = false;
    PlEvent *stopped = pl_event_open_named(CAN_NDWHEEL_STOPPED, true, true, &created);
    pl_event_reset(stopped);
    int32_t events[CAN_MAX_PDO_EVENTS], count = 0;
    can_pdo_rec_t moving = pdo_of(0x2C0, {0x0A});
    can_ndw_pdo_handler(nullptr, &moving, events, &count);
    EXPECT_EQ(can_ndw_memory.home_state, 8);
    EXPECT_FALSE(pl_event_is_set(stopped));
    can_pdo_rec_t still = pdo_of(0x2C0, {0x00});
    can_ndw_pdo_handler(nullptr, &still, events, &count);
    EXPECT_EQ(can_ndw_memory.home_state, 0);
    EXPECT_TRUE(pl_event_is_set(stopped));
}

}  // namespace
